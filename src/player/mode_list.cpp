/*
 * Builds the setup dialog's resolution entries and picks the default index while the list grows.
 * Windowed play gets fixed sizes. Full screen filters the display's modes by depth and size, then
 * labels each one.
 */
#include "player/mode_list.h"

#include <cmath>
#include <cstdio>

namespace Player {

namespace {

// Single precision on purpose: ties between equally shaped modes must
// compare equal, as they always have.
float distance_from_16_9(int width, int height) {
  // 0 for 1920 x 1080 and about 0.444 for 1024 x 768.
  return std::fabs(static_cast<float>(width) / static_cast<float>(height) - 16.0f / 9.0f);
}

}  // namespace

ModeListS fill_mode_list(const std::vector<Platform::DisplayModeS>& modes, bool fullscreen) {
  ModeListS list;
  char text[64];
  if (!fullscreen) {
    // i = 1..4 gives 640 x 360 up to 2560 x 1440; the default index stays 0.
    for (int i = 1; i <= 4; ++i) {
      ModeEntryS entry;
      entry.width = i * 640;
      entry.height = i * 360;
      std::snprintf(text, sizeof text, "%d x %d", entry.width, entry.height);
      entry.label = text;
      list.entries.push_back(std::move(entry));
    }
    return list;
  }
  int& d = list.default_index;
  for (const Platform::DisplayModeS& mode : modes) {
    // Skipped modes take no index, so k counts only listed entries.
    if (mode.bits_per_pixel < 24 || mode.width <= 0 || mode.height <= 0) continue;
    const int k = static_cast<int>(list.entries.size());
    // A later mode can still replace this one: 2560 x 1440 after it is wider and just as close to
    // 16:9.
    if (mode.width == 1920 && mode.height == 1080) {
      d = k;
    } else if (k > 0) {
      const ModeEntryS& current = list.entries[static_cast<std::size_t>(d)];
      // Compares against the current default, not the previous entry: 1024 x 768 then 1280 x 720
      // moves the default to 1, since 1280 is wider and 0 <= 0.444.
      if (mode.width > current.width &&
          distance_from_16_9(mode.width, mode.height) <= distance_from_16_9(current.width, current.height))
        d = k;
    }
    ModeEntryS entry;
    entry.width = mode.width;
    entry.height = mode.height;
    entry.bits_per_pixel = mode.bits_per_pixel;
    entry.refresh_rate = mode.refresh_rate;
    // A display that does not say its rate reports 0: no rate is shown then.
    if (mode.refresh_rate > 0)
      std::snprintf(text, sizeof text, "%d x %d x %d @ %dhz", mode.width, mode.height, mode.bits_per_pixel,
                    mode.refresh_rate);
    else
      std::snprintf(text, sizeof text, "%d x %d x %d", mode.width, mode.height, mode.bits_per_pixel);
    entry.label = text;
    list.entries.push_back(std::move(entry));
  }
  return list;
}

}  // namespace Player
