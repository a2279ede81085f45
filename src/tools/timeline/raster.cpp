/*
 * Keeps the picture as packed RGB, three bytes a pixel, row after row, filled with the background
 * at construction. at() reads one pixel, fill() blends a colour over a clipped rectangle, and
 * pixel() is a one-pixel fill.
 */
#include "tools/timeline/raster.h"

#include <algorithm>
#include <cmath>

namespace Tools {

// Negative sizes become 0, giving an empty picture on which every fill clips away.
RasterC::RasterC(int width, int height, RgbS background) : width_(std::max(width, 0)), height_(std::max(height, 0)) {
  pixels_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3u);
  for (std::size_t i = 0; i < pixels_.size(); i += 3) {
    pixels_[i] = background.r;
    pixels_[i + 1] = background.g;
    pixels_[i + 2] = background.b;
  }
}

RgbS RasterC::at(int x, int y) const {
  // Outside the picture, at() returns black.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  const std::size_t i =
      (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 3u;
  return {pixels_[i], pixels_[i + 1], pixels_[i + 2]};
}

void RasterC::fill(int x0, int y0, int x1, int y1, RgbS colour, float alpha) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, width_);
  y1 = std::min(y1, height_);
  // Empty rectangles return here; the negated test on alpha also catches NaN.
  if (x0 >= x1 || y0 >= y1 || !(alpha > 0.0f)) return;
  const float a = std::min(alpha, 1.0f);
  // A rounded linear blend: under 0, over 255 and alpha 0.5 give floor(0 + 127.5 + 0.5) = 128.
  const auto mix = [a](std::uint8_t under, std::uint8_t over) {
    return static_cast<std::uint8_t>(
        std::floor(static_cast<float>(under) + (static_cast<float>(over) - under) * a + 0.5f));
  };
  for (int y = y0; y < y1; ++y) {
    std::uint8_t* p =
        pixels_.data() +
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x0)) * 3u;
    for (int x = x0; x < x1; ++x, p += 3) {
      p[0] = mix(p[0], colour.r);
      p[1] = mix(p[1], colour.g);
      p[2] = mix(p[2], colour.b);
    }
  }
}

void RasterC::pixel(int x, int y, RgbS colour, float alpha) { fill(x, y, x + 1, y + 1, colour, alpha); }

}  // namespace Tools
