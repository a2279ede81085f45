#include "plugins/png/png_decoder.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

namespace PNGPlugin {

namespace {

constexpr std::size_t SIGNATURE_SIZE = 8;

// Shared by the read callback and the error handler; plain data only,
// because libpng leaves through longjmp.
struct ReadContextS {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t position;
  char message[160];
};

void read_bytes(png_structp png, png_bytep out, std::size_t count) {
  auto* context = static_cast<ReadContextS*>(png_get_io_ptr(png));
  // The stored size is all we may touch: a truncated file must end in a
  // libpng error, not in a read past the buffer.
  if (count > context->size - context->position) {
    png_error(png, "file is truncated");
  }
  std::memcpy(out, context->data + context->position, count);
  context->position += count;
}

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
  auto* context = static_cast<ReadContextS*>(png_get_error_ptr(png));
  if (context != nullptr) {
    std::snprintf(context->message, sizeof context->message, "%s", message != nullptr ? message : "libpng error");
  }
  png_longjmp(png, 1);
}

// Damaged ancillary chunks are dropped by libpng and only warned about; the
// picture itself is still good, so the warning is not worth a message.
void on_warning(png_structp, png_const_charp) {}

std::uint32_t read_be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// libpng allocates every row as soon as it has read the header, before it
// looks at any image data; a tiny file claiming a huge picture would cost
// gigabytes, so the header is checked here first. IHDR must be the first
// chunk, right after the signature.
const char* check_header_size(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t header_end = SIGNATURE_SIZE + 8 + 8;  // length, type, width, height
  if (bytes.size() < header_end) {
    return nullptr;  // too short to claim anything; libpng reports the truncation
  }
  const std::uint8_t* chunk = bytes.data() + SIGNATURE_SIZE;
  if (read_be32(chunk) != 13 || std::memcmp(chunk + 4, "IHDR", 4) != 0) {
    return "first chunk is not a valid IHDR";
  }
  const std::uint32_t width = read_be32(chunk + 8);
  const std::uint32_t height = read_be32(chunk + 12);
  if (width == 0 || height == 0) {
    return "image has zero width or height";
  }
  if (width > PNGDecoderC::MAX_DIMENSION || height > PNGDecoderC::MAX_DIMENSION ||
      std::uint64_t{width} * height > PNGDecoderC::MAX_PIXELS) {
    return "image dimensions are too large";
  }
  return nullptr;
}

// Everything that can longjmp runs inside this frame. It owns no object with
// a destructor, so leaving it through longjmp skips no clean-up.
bool run_libpng(png_structp png, png_infop info, ReadContextS* context) {
  if (setjmp(png_jmpbuf(png))) {
    return false;
  }
  png_set_user_limits(png, PNGDecoderC::MAX_DIMENSION, PNGDecoderC::MAX_DIMENSION);
  png_set_read_fn(png, context, read_bytes);
  png_set_sig_bytes(png, static_cast<int>(SIGNATURE_SIZE));
  png_read_png(png, info, PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_EXPAND, nullptr);
  return true;
}

// Copies libpng's rows into the bottom-up layout; rows[0] is the top.
bool convert_rows(png_structp png, png_infop info, PNGDecoderC::ImageS& image, std::string& error) {
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int channels = png_get_channels(png, info);
  png_bytepp rows = png_get_rows(png, info);
  if (rows == nullptr || width == 0 || height == 0) {
    error = "no image rows were decoded";
    return false;
  }
  if (png_get_bit_depth(png, info) != 8) {
    error = "unexpected sample depth after expansion";
    return false;
  }
  int bpp = 0;
  switch (channels) {
    case 1: bpp = 8; break;
    case 2:  // grey + alpha is widened so the upload needs only RGBA
    case 4: bpp = 32; break;
    case 3: bpp = 24; break;
    default: error = "unexpected channel count " + std::to_string(channels); return false;
  }
  const std::size_t pitch = std::size_t{width} * static_cast<std::size_t>(bpp / 8);
  try {
    image.pixels.resize(pitch * height);
  } catch (const std::bad_alloc&) {
    error = "out of memory for the decoded image";
    return false;
  }
  for (png_uint_32 y = 0; y < height; ++y) {
    const std::uint8_t* src = rows[height - 1 - y];
    std::uint8_t* dst = image.pixels.data() + pitch * y;
    if (channels == 2) {
      for (png_uint_32 x = 0; x < width; ++x) {
        const std::uint8_t grey = src[2 * x];
        dst[4 * x + 0] = grey;
        dst[4 * x + 1] = grey;
        dst[4 * x + 2] = grey;
        dst[4 * x + 3] = src[2 * x + 1];
      }
    } else {
      std::memcpy(dst, src, pitch);
    }
  }
  image.width = static_cast<std::int32_t>(width);
  image.height = static_cast<std::int32_t>(height);
  image.bpp = bpp;
  image.pitch = static_cast<std::int32_t>(pitch);
  return true;
}

}  // namespace

bool PNGDecoderC::has_signature(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= SIGNATURE_SIZE && png_sig_cmp(bytes.data(), 0, SIGNATURE_SIZE) == 0;
}

PNGDecoderC::ResultS PNGDecoderC::decode(std::span<const std::uint8_t> bytes) {
  ResultS result;
  if (!has_signature(bytes)) {
    result.error = "not a PNG file (signature missing)";
    return result;
  }
  if (const char* refusal = check_header_size(bytes)) {
    result.error = refusal;
    return result;
  }

  ReadContextS context{bytes.data(), bytes.size(), SIGNATURE_SIZE, {}};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, on_error, on_warning);
  if (png == nullptr) {
    result.error = "cannot create the PNG reader";
    return result;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    result.error = "cannot create the PNG reader";
    return result;
  }

  if (run_libpng(png, info, &context)) {
    result.ok = convert_rows(png, info, result.image, result.error);
  } else {
    result.error = context.message[0] != '\0' ? context.message : "libpng error";
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (!result.ok) {
    result.image = ImageS{};
    if (result.error.empty()) {
      result.error = "PNG decoding failed";
    }
  }
  return result;
}

}  // namespace PNGPlugin
