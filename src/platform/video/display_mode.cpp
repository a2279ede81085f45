/*
 * Reads the primary display's modes through SDL into DisplayModeS values and picks one for a
 * full-screen request. from_sdl converts every SDL mode. enumerate_display_modes and
 * desktop_display_mode return nothing until the window system is started. choose_fullscreen_mode
 * fills in a zero depth from the desktop mode, lists the modes and passes them to
 * find_fullscreen_mode, then copies the mode at the index it gets back.
 */
#include "platform/video/display_mode.h"

#include <SDL.h>

#include "platform/video/video_system.h"

namespace Platform {
namespace {

DisplayModeS from_sdl(const SDL_DisplayMode& mode) {
  DisplayModeS result;
  result.width = mode.w;
  result.height = mode.h;
  // Bytes, not significant bits: an X8R8G8B8 desktop is a 32-bit desktop to
  // anyone asking for a depth, though SDL names it 24 bits. The headless
  // driver leaves the format unknown; it renders true colour.
  const int bytes = SDL_BYTESPERPIXEL(mode.format);
  // For example, a 2-byte 5-6-5 format gives 16, a 4-byte format gives 32, and an unknown format
  // (0 bytes) also gives 32.
  result.bits_per_pixel = bytes > 0 ? bytes * 8 : 32;
  result.refresh_rate = mode.refresh_rate;
  result.native_format = mode.format;
  return result;
}

}  // namespace

std::optional<std::size_t> find_fullscreen_mode(const std::vector<DisplayModeS>& modes, int width, int height,
                                                int bits_per_pixel, int refresh_rate) {
  const auto want_w = static_cast<unsigned>(width);
  const auto want_h = static_cast<unsigned>(height);
  std::optional<std::size_t> smallest;
  std::uint64_t smallest_area = 0;
  for (std::size_t i = 0; i < modes.size(); ++i) {
    const DisplayModeS& mode = modes[i];
    const auto w = static_cast<unsigned>(mode.width);
    const auto h = static_cast<unsigned>(mode.height);
    // Example at 32 bpp with modes 1920x1080, 1280x1024 and 1280x720 and a request for 1024x768:
    // no size matches exactly, and the areas are 2073600, 1310720 and 921600, so index 2 wins.
    if (mode.bits_per_pixel != bits_per_pixel || w < want_w || h < want_h) continue;
    // An exact size with the wrong refresh rate is not returned here. It still competes below by
    // area, so it can win as the smallest.
    if (w == want_w && h == want_h && (refresh_rate == 0 || mode.refresh_rate == refresh_rate)) return i;
    // The 64-bit product keeps the area of two large unsigned sizes from wrapping.
    const std::uint64_t area = std::uint64_t{w} * h;
    // The strict less-than keeps the first of two equal areas.
    if (!smallest || area < smallest_area) {
      smallest = i;
      smallest_area = area;
    }
  }
  return smallest;
}

std::optional<DisplayModeS> desktop_display_mode() {
  if (!video_initialised()) {
    return std::nullopt;
  }
  SDL_DisplayMode mode{};
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) {
    return std::nullopt;
  }
  return from_sdl(mode);
}

std::vector<DisplayModeS> enumerate_display_modes() {
  std::vector<DisplayModeS> modes;
  if (!video_initialised()) {
    return modes;
  }
  const int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode{};
    // The headless driver lists a single 0x0 placeholder; it is no mode.
    if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.w > 0 && mode.h > 0) {
      modes.push_back(from_sdl(mode));
    }
  }
  if (modes.empty()) {
    // This is reached only when every listed mode was missing or 0x0. A 0x0 desktop leaves the
    // list empty.
    if (auto desktop = desktop_display_mode(); desktop && desktop->width > 0) {
      modes.push_back(*desktop);
    }
  }
  return modes;
}

std::optional<DisplayModeS> choose_fullscreen_mode(int width, int height, int bits_per_pixel, int refresh_rate) {
  // If the desktop mode cannot be read, the request fails here, before any mode is listed.
  if (bits_per_pixel == 0) {
    const auto desktop = desktop_display_mode();
    if (!desktop) {
      return std::nullopt;
    }
    bits_per_pixel = desktop->bits_per_pixel;
  }
  const std::vector<DisplayModeS> modes = enumerate_display_modes();
  if (const auto index = find_fullscreen_mode(modes, width, height, bits_per_pixel, refresh_rate)) {
    return modes[*index];
  }
  return std::nullopt;
}

}  // namespace Platform
