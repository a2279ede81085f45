/*
 * Implements the GL-free helpers behind texture upload. Power-of-two rounding and clamping decide
 * the upload size, resample_bilinear scales pixels to that size in 16.16 fixed point, and
 * mipmap_chain builds every smaller level by repeated 2 x 2 averaging. Every function takes sizes
 * and tightly packed 8-bit pixel spans and returns a value or a new vector. Arguments a function
 * rejects give an empty vector.
 */
#include "plugins/png/texture_resize.h"

#include <algorithm>
#include <cstring>

namespace PNGPlugin {

std::int32_t TextureResizeC::round_to_power_of_two(std::int32_t n) {
  if (n < 1) return n;
  const std::uint32_t value = static_cast<std::uint32_t>(n);
  // Doubling from the lowest set bit reaches the smallest power of two not
  // below n; 64 bits keep the doubling from wrapping for n above 2^31 / 2.
  std::uint64_t upper = value & (~value + 1u);
  while (upper < value) upper <<= 1;
  const std::uint64_t lower = upper / 2;
  // Example: 600 has lowest set bit 8, doubled up to upper 1024, so lower is 512; 600 - 512 = 88
  // is below (1024 - 600) / 2 = 212, so 512 is chosen. For 700, 188 >= 162 picks 1024. A power of
  // two makes upper equal n, and its difference of 0 always passes the test, so n itself is
  // chosen.
  const std::uint64_t chosen = (value - lower >= (upper - value) / 2) ? upper : lower;
  // 2^31 does not fit an int32_t, so a dimension that would round above 2^30 comes back as 2^30.
  return chosen > 0x40000000u ? 0x40000000 : static_cast<std::int32_t>(chosen);
}

TextureResizeC::SizeS TextureResizeC::target_size(std::int32_t width, std::int32_t height, bool any_size_allowed,
                                                  std::int32_t max_size) {
  SizeS size{width, height};
  // Rounding comes before clamping. Example: 600 x 700 without non-power-of-two support and
  // max_size 512 becomes 512 x 1024, then 512 x 512.
  if (!any_size_allowed) {
    size.width = round_to_power_of_two(width);
    size.height = round_to_power_of_two(height);
  }
  if (max_size >= 1) {
    size.width = std::min(size.width, max_size);
    size.height = std::min(size.height, max_size);
  }
  return size;
}

bool TextureResizeC::extension_listed(const char* extensions, const char* name) {
  return extensions && name && std::strstr(extensions, name) != nullptr;
}

std::vector<std::uint8_t> TextureResizeC::resample_bilinear(std::span<const std::uint8_t> source, std::int32_t width,
                                                            std::int32_t height, int channels,
                                                            std::int32_t target_width, std::int32_t target_height) {
  if (width < 1 || height < 1 || target_width < 1 || target_height < 1 || channels < 1 || channels > 4) return {};
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t h = static_cast<std::size_t>(height);
  const std::size_t c = static_cast<std::size_t>(channels);
  if (source.size() < w * h * c) return {};
  const std::size_t tw = static_cast<std::size_t>(target_width);
  const std::size_t th = static_cast<std::size_t>(target_height);

  // The step maps the first target column onto source column 0 and the last onto column w - 1,
  // floored. A single target column gets step 0 and samples only column 0. Example: w = 3, tw = 5
  // gives step 0x8000, so column 1 samples halfway between source 0 and 1, and column 4 lands on
  // source 2 with fx = 0.
  const std::uint64_t step_x = tw > 1 ? (static_cast<std::uint64_t>(w - 1) << 16) / (tw - 1) : 0;
  const std::uint64_t step_y = th > 1 ? (static_cast<std::uint64_t>(h - 1) << 16) / (th - 1) : 0;
  std::vector<std::uint8_t> out(tw * th * c);
  const auto at = [&](std::size_t x, std::size_t y, std::size_t k) -> std::uint64_t {
    return source[(y * w + x) * c + k];
  };
  for (std::size_t r = 0; r < th; ++r) {
    const std::uint64_t v = r * step_y;
    const std::size_t y0 = static_cast<std::size_t>(v >> 16);
    // The neighbour row is clamped to h - 1, so sampling never reads past the last source row.
    const std::size_t y1 = std::min(y0 + 1, h - 1);
    const std::uint64_t fy = v & 0xFFFF;
    for (std::size_t col = 0; col < tw; ++col) {
      const std::uint64_t u = col * step_x;
      const std::size_t x0 = static_cast<std::size_t>(u >> 16);
      const std::size_t x1 = std::min(x0 + 1, w - 1);
      const std::uint64_t fx = u & 0xFFFF;
      for (std::size_t k = 0; k < c; ++k) {
        // Each pass scales by 0xFFFF / 0x10000. Full 255 becomes (255 * 0xFFFF) >> 16 = 254
        // horizontally, then 253 after the vertical pass.
        const std::uint64_t top = (at(x0, y0, k) * (0xFFFF - fx) + at(x1, y0, k) * fx) >> 16;
        const std::uint64_t bottom = (at(x0, y1, k) * (0xFFFF - fx) + at(x1, y1, k) * fx) >> 16;
        out[(r * tw + col) * c + k] = static_cast<std::uint8_t>((top * (0xFFFF - fy) + bottom * fy) >> 16);
      }
    }
  }
  return out;
}

// Level 0 returns the size unchanged. Example: 5 x 2 at level 2 goes to 2 x 1, then to 1 x 1.
TextureResizeC::SizeS TextureResizeC::mipmap_size(std::int32_t width, std::int32_t height, int level) {
  for (int i = 0; i < level; ++i) {
    width = std::max(1, width / 2);
    height = std::max(1, height / 2);
  }
  return {width, height};
}

// Counts halvings until both sides reach 1, so the longer side decides: 256 x 64 gives 8 levels,
// and 1 x 1 gives none.
int TextureResizeC::mipmap_levels(std::int32_t width, std::int32_t height) {
  int levels = 0;
  while (width > 1 || height > 1) {
    width = std::max(1, width / 2);
    height = std::max(1, height / 2);
    ++levels;
  }
  return levels;
}

namespace {

// One level from the one above; C bytes per pixel.
template <int C>
void halve(const std::uint8_t* source, std::size_t w, std::size_t h, std::uint8_t* target, std::size_t tw,
           std::size_t th) {
  for (std::size_t y = 0; y < th; ++y) {
    const std::uint8_t* row0 = source + std::min(2 * y, h - 1) * w * C;
    const std::uint8_t* row1 = source + std::min(2 * y + 1, h - 1) * w * C;
    std::uint8_t* out = target + y * tw * C;
    for (std::size_t x = 0; x < tw; ++x) {
      const std::size_t x0 = std::min(2 * x, w - 1) * C, x1 = std::min(2 * x + 1, w - 1) * C;
      for (int c = 0; c < C; ++c) {
        const unsigned sum = unsigned{row0[x0 + c]} + row0[x1 + c] + row1[x0 + c] + row1[x1 + c];
        // Adding 2 before the division by 4 rounds to nearest, with halves going up. Example: 1,
        // 2, 2, 2 sum to 7 and give 2; 1, 1, 1, 2 sum to 5 and give 1.
        out[x * C + c] = static_cast<std::uint8_t>((sum + 2) >> 2);
      }
    }
  }
}

}  // namespace

std::vector<std::uint8_t> TextureResizeC::mipmap_chain(std::span<const std::uint8_t> source, std::int32_t width,
                                                       std::int32_t height, int channels) {
  if (width < 1 || height < 1 || channels < 1 || channels > 4) return {};
  const auto bytes = [&](SizeS s) {
    return static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height) * channels;
  };
  if (source.size() < bytes({width, height})) return {};
  // A 1 x 1 picture has no levels, so total stays 0 and the returned chain is empty.
  const int levels = mipmap_levels(width, height);
  std::size_t total = 0;
  // The whole chain is sized and allocated once. Example: 4 x 2 RGBA has levels 2 x 1 and 1 x 1,
  // for 8 + 4 = 12 bytes.
  for (int level = 1; level <= levels; ++level) total += bytes(mipmap_size(width, height, level));
  std::vector<std::uint8_t> chain(total);
  const std::uint8_t* above = source.data();
  SizeS size{width, height};
  std::uint8_t* out = chain.data();
  for (int level = 1; level <= levels; ++level) {
    const SizeS next = mipmap_size(width, height, level);
    const auto w = static_cast<std::size_t>(size.width), h = static_cast<std::size_t>(size.height);
    const auto tw = static_cast<std::size_t>(next.width), th = static_cast<std::size_t>(next.height);
    switch (channels) {
      case 1: halve<1>(above, w, h, out, tw, th); break;
      case 2: halve<2>(above, w, h, out, tw, th); break;
      case 3: halve<3>(above, w, h, out, tw, th); break;
      // Channels were already checked to lie between 1 and 4, so the default case handles exactly
      // 4.
      default: halve<4>(above, w, h, out, tw, th); break;
    }
    // Each level is read from the level just written into the chain, so only level 1 reads the
    // caller's source.
    above = out;
    out += bytes(next);
    size = next;
  }
  return chain;
}

}  // namespace PNGPlugin
