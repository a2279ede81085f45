#pragma once
// A picture drawn on the CPU for the tools' reports (`kelvanto timeline`):
// 8-bit RGB, top row first, with filled rectangles, lines and text in the
// built-in 5 x 7 bitmap font (Foundation::BitmapFontC).
//
// A built-in font makes a report look the same on every machine (and tests
// can check its pixels), with no font files at run time and no text
// library: the reports only label things with short names. It covers
// printable ASCII; any other character (a UTF-8 sequence counts once) is
// drawn as '?'.
//
// Everything is clipped to the picture; nothing allocates after
// construction. Value type.
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/bitmap_font.h"

namespace Tools {

struct RgbS {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const RgbS& o) const { return r == o.r && g == o.g && b == o.b; }
};

class RasterC {
public:
  // One glyph cell: 5 columns and a blank one, 7 rows.
  static constexpr int GLYPH_ADVANCE = 6;
  static constexpr int GLYPH_HEIGHT = Foundation::BitmapFontC::GLYPH_HEIGHT;

  RasterC(int width, int height, RgbS background);

  int width() const { return width_; }
  int height() const { return height_; }
  RgbS at(int x, int y) const;
  // RGB bytes, top row first, no padding.
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }

  // [x0, x1) x [y0, y1), mixed over what is there with `alpha` (0 to 1).
  void fill(int x0, int y0, int x1, int y1, RgbS colour, float alpha = 1.0f);
  void pixel(int x, int y, RgbS colour, float alpha = 1.0f);

  // Draws from the top left (x, y), each glyph pixel `scale` pixels wide,
  // stopping before `clip_x1`. Returns the x after the last glyph drawn.
  int text(int x, int y, const std::string& text, RgbS colour, int scale = 1, int clip_x1 = INT_MAX);
  // Width of the text at that scale, in pixels.
  static int text_width(const std::string& text, int scale = 1);

private:
  int width_;
  int height_;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace Tools
