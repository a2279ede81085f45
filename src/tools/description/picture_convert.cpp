/*
 * Converts picture bytes to PNG. Input that already starts with the PNG signature is copied
 * through unchanged. Anything else is first probed by stb_image for its size and refused when a
 * side exceeds MAX_SIDE. It is then decoded to 3 or 4 channels and handed to the PNG encoder
 * plugin. The decoded pixels are held by a unique_ptr that frees them through stbi_image_free on
 * every return path, including encoder failure.
 */
#include "tools/description/picture_convert.h"

#include <cstring>
#include <memory>

#include <stb/stb_image.h>

#include "plugins/png/png_encoder.h"

namespace Tools {

bool PictureConvertC::is_png(const std::vector<std::uint8_t>& bytes) {
  static const std::uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The size test comes first, so input shorter than the signature is rejected without memcmp
  // reading past its end.
  return bytes.size() >= sizeof SIGNATURE && std::memcmp(bytes.data(), SIGNATURE, sizeof SIGNATURE) == 0;
}

bool PictureConvertC::to_png(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& png,
                             std::string& error) {
  if (is_png(bytes)) {
    png = bytes;
    return true;
  }
  // stb_image takes the length as an int, so anything above INT_MAX could not be passed without
  // truncation; empty input is refused here too.
  if (bytes.empty() || bytes.size() > 0x7FFFFFFFu) {
    error = "not a picture";
    return false;
  }
  const auto* data = bytes.data();
  const int length = static_cast<int>(bytes.size());
  int width = 0, height = 0, channels = 0;
  // The size is known before anything is decoded, so a header that claims
  // a huge picture costs nothing.
  if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
    error = std::string("not a picture the decoder reads (") + stbi_failure_reason() + ")";
    return false;
  }
  if (width < 1 || height < 1 || width > MAX_SIDE || height > MAX_SIDE) {
    error = "the picture is " + std::to_string(width) + " x " + std::to_string(height) + " pixels, more than " +
            std::to_string(MAX_SIDE) + " on a side";
    return false;
  }
  // Grey with alpha (2) and RGBA (4) become 4 channels, while grey (1) and RGB (3) become 3, so
  // alpha survives only when the picture has it; a grey JPEG reporting 1 channel is expanded to
  // RGB.
  const int wanted = channels == 2 || channels == 4 ? 4 : 3;
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
      stbi_load_from_memory(data, length, &width, &height, &channels, wanted), stbi_image_free);
  if (!pixels) {
    error = std::string("the picture does not decode (") + stbi_failure_reason() + ")";
    return false;
  }
  PNGPlugin::PNGEncoderC::SourceS source;
  source.width = width;
  source.height = height;
  source.channels = wanted;
  source.order = PNGPlugin::PNGEncoderC::RowOrderE::TOP_DOWN;
  // After loading, `channels` holds the file's own count, not the requested one, so the span uses
  // `wanted`; the product is formed in size_t.
  source.pixels = {pixels.get(), static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                                     static_cast<std::size_t>(wanted)};
  PNGPlugin::PNGEncoderC::ResultS encoded = PNGPlugin::PNGEncoderC::encode(source);
  if (!encoded.ok) {
    error = "the picture cannot be written as PNG: " + encoded.error;
    return false;
  }
  png = std::move(encoded.bytes);
  return true;
}

}  // namespace Tools
