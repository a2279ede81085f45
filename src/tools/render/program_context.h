#pragma once
// The graphics context `build` and `export` compile shader programs in: the
// window system and an OpenGL device opened off-screen (the device path
// `render` uses, so programs are compiled by the driver that will draw
// them), made on first use and kept current until destruction.
//
// Declare it before the documents built with it: their importers' programs
// must be deleted while the context lives. Rendering thread only.
#include <memory>
#include <string>

#include "runtime/video_session.h"
#include "tools/description/description_builder.h"

namespace TivaSystem {
class OpenGLDeviceC;
}

namespace Tools {

class OffscreenProgramContextC : public ProgramContextI {
public:
  OffscreenProgramContextC();
  ~OffscreenProgramContextC() override;
  OffscreenProgramContextC(const OffscreenProgramContextC&) = delete;
  OffscreenProgramContextC& operator=(const OffscreenProgramContextC&) = delete;

  // Tools::ProgramContextI
  // Starts the window system (its headless driver when there is no
  // display) and a 64 x 64 off-screen device; later calls only answer.
  bool open(std::string& error) override;
  // Builds the importable's program now and turns a failed build into the
  // driver's log with `file`'s line numbers (CompileLogC).
  bool check_program(Import::ImportableI& importable, const std::string& file, std::string& error) override;

private:
  Runtime::VideoSessionC session_;
  std::unique_ptr<TivaSystem::OpenGLDeviceC> device_;
  bool tried_ = false;
  std::string failure_;
};

// Builds a shader-family importable's program in the current context (as
// OffscreenProgramContextC::check_program does once its context is open):
// true when it compiled and linked, or has no source; otherwise false with
// the driver's log given `file`'s own line numbers (the importer's own
// report of the failure is held back, so it is said once). A file without
// its "//SPLIT" line is named as such.
bool check_built_program(Import::ImportableI& importable, const std::string& file, std::string& error);

}  // namespace Tools
