#pragma once
// What `kelvanto check` reports: the graphics device's information text and
// whether every extension group the effects rely on is usable.
#include <string>

namespace Tools {

class DeviceCheckC {
public:
  // Starts the window system, makes an off-screen device and fills `report`
  // with the driver name, the information text (lines ending in "\n") and one
  // line per extension group, closing with a plain verdict. Returns 0 when
  // every group is present, 1 when one is missing or no context could be
  // made (the reason is in the report).
  static int run(std::string& report);
};

}  // namespace Tools
