#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace PNGPlugin {

// Turns a complete PNG file held in memory into the pixel layout the image
// importer stores and uploads:
//  - 16-bit samples are cut to 8 bits, palettes become RGB (RGBA when the
//    file has a transparency chunk), grey below 8 bits becomes 8-bit grey,
//    and a transparency chunk on grey or RGB becomes an alpha channel;
//  - grey gives 8 bits per pixel, RGB 24, RGBA 32, and grey + alpha 32 as
//    (g, g, g, a), so every image is one of the three formats the texture
//    upload knows;
//  - rows are tightly packed and stored bottom-up (the first row in memory
//    is the bottom of the picture).
//
// Damaged, truncated or hostile input yields a failure with a message, never
// a crash and never a read outside the given bytes. Dimensions beyond the
// limits below are refused before any pixel memory is allocated; text and
// other metadata chunks are skipped unread, and any other ancillary chunk
// is limited in size and number, so no chunk can make the decoder allocate
// more than the picture itself.
//
// Stateless; safe to call from several threads at once. Cost: one pass of
// inflate straight into the result; peak memory the decoded image plus two
// rows.
class PNGDecoderC {
public:
  static constexpr std::uint32_t MAX_DIMENSION = 16384;
  static constexpr std::uint64_t MAX_PIXELS = std::uint64_t{1} << 25;  // 32 Mpixel: 128 MiB at 32 bpp

  struct ImageS {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bpp = 0;              // 8, 24 or 32
    std::int32_t pitch = 0;            // bytes per row: width * bpp / 8
    std::vector<std::uint8_t> pixels;  // pitch * height bytes, bottom row first
  };

  struct ResultS {
    bool ok = false;
    std::string error;  // empty on success
    // Failed only because the pixels would take more than max_pixel_bytes.
    bool over_allowance = false;
    ImageS image;
  };

  // True when `bytes` starts with the 8-byte PNG signature.
  static bool has_signature(std::span<const std::uint8_t> bytes);

  // Fails before allocating when the decoded pixels would take more than
  // max_pixel_bytes (what is left of a document's allowance for decoded
  // data, FileIO::LoadC).
  static ResultS decode(std::span<const std::uint8_t> bytes,
                        std::uint64_t max_pixel_bytes = std::numeric_limits<std::uint64_t>::max());
  // What decode() would allocate for the pixels, from the header and the
  // chunks before the image data alone (nothing is inflated): what a loader
  // pays from its allowance before the decode runs elsewhere. 0 when the
  // header does not read (decode() then fails too).
  // `header`, when given, gets the picture's sizes (no pixels).
  static std::uint64_t decoded_bytes(std::span<const std::uint8_t> bytes, ImageS* header = nullptr);
};

}  // namespace PNGPlugin
