// RasterC's text: drawing with the built-in 5 x 7 font.
#include <algorithm>
#include <cstdint>

#include "tools/timeline/raster.h"

namespace Tools {

namespace {

using Foundation::BitmapFontC;

constexpr int REPLACEMENT = '?';

// The glyph of the character starting at `at`, which is moved past it (a
// whole UTF-8 sequence for anything beyond ASCII).
const std::uint8_t* next_glyph(const std::string& text, std::size_t& at) {
  const unsigned char c = static_cast<unsigned char>(text[at++]);
  if (c >= 0x80)
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  const std::uint8_t* glyph = c < 0x80 ? BitmapFontC::glyph(c) : nullptr;
  return glyph ? glyph : BitmapFontC::glyph(REPLACEMENT);
}

}  // namespace

int RasterC::text_width(const std::string& text, int scale) {
  int glyphs = 0;
  for (std::size_t at = 0; at < text.size();) {
    next_glyph(text, at);
    ++glyphs;
  }
  return glyphs * GLYPH_ADVANCE * std::max(scale, 1);
}

int RasterC::text(int x, int y, const std::string& text, RgbS colour, int scale, int clip_x1) {
  scale = std::max(scale, 1);
  const int advance = GLYPH_ADVANCE * scale;
  clip_x1 = std::min(clip_x1, width_);
  for (std::size_t at = 0; at < text.size();) {
    const std::uint8_t* glyph = next_glyph(text, at);
    if (x + BitmapFontC::GLYPH_WIDTH * scale > clip_x1) break;
    for (int column = 0; column < BitmapFontC::GLYPH_WIDTH; ++column) {
      const std::uint8_t bits = glyph[column];
      for (int row = 0; row < GLYPH_HEIGHT; ++row)
        if (bits & (1u << row))
          fill(x + column * scale, y + row * scale, x + (column + 1) * scale, y + (row + 1) * scale, colour);
    }
    x += advance;
  }
  return x;
}

}  // namespace Tools
