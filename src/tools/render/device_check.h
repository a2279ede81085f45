#pragma once
// What `kelvanto check` reports: the graphics device's information text and
// whether every extension group the effects rely on is usable.
#include <string>

namespace Document {
class DocumentC;
}

namespace Tools {

class DeviceCheckC {
public:
  // Starts the window system, makes an off-screen device and fills `report`
  // with the driver name, the information text (lines ending in "\n") and one
  // line per extension group, closing with a plain verdict. Returns 0 when
  // every group is present, 1 when one is missing or no context could be
  // made (the reason is in the report).
  static int run(std::string& report);

  // Builds the GLSL program of every importable of the shader-program family
  // in `document` (loaded, with its classes registered), in file-list order,
  // on an off-screen device of the document's own OpenGL device, and stops
  // at the first that does not compile or link. Its importer has written
  // its messages to standard error (naming the file, with the file's line
  // numbers); `report` gets one line per program built and a verdict.
  // Returns 0 when every program builds, 1 at the first that does not or
  // when no context could be made.
  static int check_programs(Document::DocumentC& document, std::string& report);
};

}  // namespace Tools
