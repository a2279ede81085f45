#pragma once
// Small window-system chores of the player around its device window.
// Main thread only; harmless when the window system is not started.
#include <cstdint>
#include <string_view>

namespace Platform {

// Sets the title of the window with that event id (DeviceWindowC::id);
// nothing happens for an unknown id.
void set_window_title(std::uint32_t window_id, std::string_view title);

// Shows or hides the mouse pointer over the program's windows.
void set_cursor_visible(bool visible);

}  // namespace Platform
