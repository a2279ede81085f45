#pragma once
// The resolution list of the setup dialog and its default entry.
//
// Full screen lists every display mode of at least 24 bits per pixel in the
// order the display reports them, as "W x H x BPP @ Rhz". The default is a
// 1920 x 1080 mode when there is one (the last such in the list); otherwise
// each mode that is wider than the current default and at least as close to
// 16:9 takes over as the list grows. A display with only shallower modes
// gives an empty list.
//
// Windowed offers four 16:9 sizes, 640 x 360 to 2560 x 1440, as "W x H",
// with the desktop's colour depth (bits per pixel -1) and the smallest one
// as the default.
//
// Pure: no window system involved. Cost: linear in the number of modes.
#include <string>
#include <vector>

#include "platform/video/display_mode.h"

namespace Player {

struct ModeEntryS {
  int width = 0;
  int height = 0;
  int bits_per_pixel = -1;  // -1: keep the desktop's depth
  int refresh_rate = 0;
  std::string label;
};

struct ModeListS {
  std::vector<ModeEntryS> entries;
  int default_index = 0;  // 0 also when the list is empty
};

ModeListS fill_mode_list(const std::vector<Platform::DisplayModeS>& modes, bool fullscreen);

}  // namespace Player
