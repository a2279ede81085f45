#pragma once
// The setup dialog shown before the demo: the production's picture, a
// "Fullscreen" switch, the resolution list for the current switch state,
// "Play >" and "Exit". Enter plays and Escape exits (unless the list is
// open, which they operate instead); closing the window exits. It opens
// with "Fullscreen" checked and each list on its default entry, so pressing
// Enter at once plays with the defaults.
//
// A small window of its own with a private GL context, both gone when run()
// returns, before any device window exists. Needs the window system started
// (init_video) and a display to show it on. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

struct SetupDialogInputS {
  std::string title;
  // The production's picture as RGBA rows, top row first; empty draws the
  // title on a dark background instead.
  int picture_width = 0;
  int picture_height = 0;
  std::vector<std::uint8_t> picture_rgba;
  // The two lists and their default entries; the dialog switches between
  // them with "Fullscreen".
  std::vector<std::string> fullscreen_modes;
  int fullscreen_default = 0;
  std::vector<std::string> windowed_modes;
  int windowed_default = 0;
};

struct SetupDialogResultS {
  bool fullscreen = true;
  // Index into the list of the chosen state; -1 when that list is empty.
  int mode_index = -1;
};

enum class SetupDialogOutcomeE { PLAY, EXIT, FAILED };

class SetupDialogC {
public:
  // Shows the dialog until the viewer decides. FAILED (with the reason in
  // `error`) when the dialog cannot be shown at all.
  static SetupDialogOutcomeE run(const SetupDialogInputS& input, SetupDialogResultS& result,
                                 std::string* error = nullptr);
};

}  // namespace Platform
