#pragma once
// The size decisions, the resampling and the mipmaps of the image
// importer's texture upload, kept free of GL so they can be checked without a driver that
// lacks non-power-of-two textures.
//
// Stateless; any thread. Costs: the size functions are constant time,
// resample_bilinear one pass over the destination, mipmap_chain one pass
// over the chain.
#include <cstdint>
#include <span>
#include <vector>

namespace PNGPlugin {

class TextureResizeC {
public:
  struct SizeS {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const SizeS&) const = default;
  };

  // The power of two a dimension becomes on drivers that need one: of the
  // two around n, the upper unless n lies in the lowest third of the range
  // between them (600 -> 512, 700 -> 1024, 5 -> 8); a power of two stays.
  // Dimensions below 1 stay as they are.
  static std::int32_t round_to_power_of_two(std::int32_t n);

  // What an image of width x height is uploaded as: rounded per dimension
  // unless the driver takes any size, then clamped to max_size (ignored
  // when below 1).
  static SizeS target_size(std::int32_t width, std::int32_t height, bool any_size_allowed, std::int32_t max_size);

  // True when `name` occurs in the extension string (null: none listed).
  static bool extension_listed(const char* extensions, const char* name);

  // Bilinear resampling in 16.16 fixed point of tightly packed 8-bit pixels
  // with 1 to 4 channels. The weights are f and 0xFFFF - f, so full
  // intensity comes out slightly darker (255 -> 253), which matches what
  // documents were authored against. Returns an empty vector when a size is
  // not positive, the channel count is out of range or `source` is shorter
  // than width x height x channels.
  static std::vector<std::uint8_t> resample_bilinear(std::span<const std::uint8_t> source, std::int32_t width,
                                                     std::int32_t height, int channels, std::int32_t target_width,
                                                     std::int32_t target_height);

  // The size of mipmap level `level` of a width x height picture: halved
  // per level (rounded down), never below 1.
  static SizeS mipmap_size(std::int32_t width, std::int32_t height, int level);
  // How many levels follow the picture itself, down to 1 x 1.
  static int mipmap_levels(std::int32_t width, std::int32_t height);
  // Levels 1 .. mipmap_levels() of tightly packed 8-bit pixels with 1 to 4
  // channels, stored one after another, each pixel the rounded mean of the
  // 2 x 2 pixels above it (edge pixels repeated where a level above is odd
  // or 1 wide): what a driver's mipmap generation makes, computed where it
  // costs no driver time. One pass over a third more than the picture.
  // Empty when the arguments make no sense or the picture is 1 x 1.
  static std::vector<std::uint8_t> mipmap_chain(std::span<const std::uint8_t> source, std::int32_t width,
                                                std::int32_t height, int channels);
};

}  // namespace PNGPlugin
