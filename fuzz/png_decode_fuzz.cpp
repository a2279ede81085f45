// libFuzzer target: the PNG decoder over arbitrary bytes. Whatever the
// bytes, decoding ends in a picture or a message, within the size limits,
// and a picture has exactly the pixels its size says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "plugins/png/png_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Budgets as a document's allowance would give: fuzz both a small one and
  // none at all.
  const std::uint64_t budget = size % 2 ? std::uint64_t{1} << 22 : std::uint64_t{64} << 20;
  const auto result = PNGPlugin::PNGDecoderC::decode(std::span<const std::uint8_t>(data, size), budget);
  if (!result.ok) {
    if (result.error.empty() || !result.image.pixels.empty()) std::abort();
    return 0;
  }
  const auto& image = result.image;
  if (image.bpp != 8 && image.bpp != 24 && image.bpp != 32) std::abort();
  if (image.pitch != image.width * image.bpp / 8) std::abort();
  if (image.pixels.size() != static_cast<std::size_t>(image.pitch) * static_cast<std::size_t>(image.height))
    std::abort();
  if (image.pixels.size() > budget) std::abort();
  return 0;
}
