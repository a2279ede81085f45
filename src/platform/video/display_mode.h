#pragma once
// Display modes of the primary display and the rule that picks one for a
// full-screen request.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace Platform {

struct DisplayModeS {
  int width = 0;
  int height = 0;
  // Storage bits of one pixel: 32 for the usual 8-8-8 desktop with a padding
  // byte (which some window systems call 24), 16 for 5-6-5.
  int bits_per_pixel = 0;
  int refresh_rate = 0;  // Hz, 0 when unknown
  // The window system's own pixel format; 0 when the mode was made by hand.
  std::uint32_t native_format = 0;
};

// The mode a full-screen request takes: the listed mode of exactly that
// size and depth (and refresh rate, when `refresh_rate` is not 0) when there
// is one, otherwise the smallest mode of that depth that is at least
// `width` x `height` (the first listed among equals, so the display's own
// preference breaks ties), or nothing. Displays list their largest modes
// first, so taking the first large-enough mode would always take the
// largest. Sizes are compared as unsigned, so a negative request size
// matches only modes at least that large once wrapped, i.e. none. Pure;
// linear in the number of modes.
std::optional<std::size_t> find_fullscreen_mode(const std::vector<DisplayModeS>& modes, int width, int height,
                                                int bits_per_pixel, int refresh_rate = 0);

// The modes the primary display offers, in the window system's order
// (largest first). A display that offers no real list (the headless driver)
// reports its desktop mode alone. Empty when the window system is not
// started.
std::vector<DisplayModeS> enumerate_display_modes();

// The primary display's current desktop mode, or nothing when the window
// system is not started.
std::optional<DisplayModeS> desktop_display_mode();

// Resolves a full-screen request against the primary display with
// find_fullscreen_mode: depth 0 means the desktop's depth, refresh rate 0 any.
std::optional<DisplayModeS> choose_fullscreen_mode(int width, int height, int bits_per_pixel, int refresh_rate = 0);

}  // namespace Platform
