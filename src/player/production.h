#pragma once
// The blocks that make up one production, wherever they live: compiled into
// the player, appended to it by `kelvanto pack`, or read from files by
// `kelvanto play`. Views only; the owner keeps the bytes alive for as long as
// the production plays.
#include <cstdint>
#include <span>
#include <string_view>

namespace Player {

struct ProductionS {
  std::span<const std::uint8_t> document;
  std::span<const std::uint8_t> music;  // an MP3 stream; empty: the document's stored path
  std::string_view title;
  std::span<const std::uint8_t> picture;  // a PNG file; may be empty
};

// What the viewer chose in the setup dialog (or on the command line).
struct LaunchChoiceS {
  bool fullscreen = false;
  // The display mode (full screen) or the window size. Full screen with 0
  // uses the scene's layout size; windowed with a height of -1 as well.
  int width = 0;
  int height = -1;
  int bits_per_pixel = -1;  // -1: keep the desktop's depth
  int refresh_rate = 0;     // Hz of the chosen full-screen mode; 0: any
};

}  // namespace Player
