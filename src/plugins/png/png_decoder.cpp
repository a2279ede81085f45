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

// Everything that can longjmp runs inside these two frames. They own no
// object with a destructor, so leaving them through longjmp skips no
// clean-up; the pixels and row pointers belong to the caller.
//
// The header and the transforms: 16-bit samples cut to 8, palettes and
// small greys expanded (a transparency chunk becoming alpha), and grey with
// alpha widened to RGB with alpha, so that every picture comes out as
// grey, RGB or RGBA.
bool read_header(png_structp png, png_infop info, ReadContextS* context) {
  if (setjmp(png_jmpbuf(png))) {
    return false;
  }
  png_set_user_limits(png, PNGDecoderC::MAX_DIMENSION, PNGDecoderC::MAX_DIMENSION);
  png_set_read_fn(png, context, read_bytes);
  png_set_sig_bytes(png, static_cast<int>(SIGNATURE_SIZE));
  png_read_info(png, info);
  png_set_strip_16(png);
  png_set_expand(png);
  const png_byte type = png_get_color_type(png, info);
  if (type == PNG_COLOR_TYPE_GRAY_ALPHA || (type == PNG_COLOR_TYPE_GRAY && png_get_valid(png, info, PNG_INFO_tRNS))) {
    png_set_gray_to_rgb(png);
  }
  (void)png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return true;
}

// The rows go straight into their final places (bottom row first), so the
// pixels are written once.
bool read_rows(png_structp png, png_infop info, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) {
    return false;
  }
  png_read_image(png, rows);
  png_read_end(png, info);
  return true;
}

// Sizes the result for what read_header() set up; false with the reason
// when the layout is not one the importer keeps.
bool prepare(png_structp png, png_infop info, PNGDecoderC::ImageS& image, std::vector<png_bytep>& rows,
             std::string& error) {
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int channels = png_get_channels(png, info);
  if (width == 0 || height == 0) {
    error = "no image rows were decoded";
    return false;
  }
  if (png_get_bit_depth(png, info) != 8) {
    error = "unexpected sample depth after expansion";
    return false;
  }
  if (channels != 1 && channels != 3 && channels != 4) {
    error = "unexpected channel count " + std::to_string(channels);
    return false;
  }
  const std::size_t pitch = std::size_t{width} * static_cast<std::size_t>(channels);
  if (png_get_rowbytes(png, info) != pitch) {
    error = "unexpected row size after expansion";
    return false;
  }
  try {
    image.pixels.resize(pitch * height);
    rows.resize(height);
  } catch (const std::bad_alloc&) {
    error = "out of memory for the decoded image";
    return false;
  }
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = image.pixels.data() + pitch * (height - 1 - y);
  image.width = static_cast<std::int32_t>(width);
  image.height = static_cast<std::int32_t>(height);
  image.bpp = channels * 8;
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

  std::vector<png_bytep> rows;
  if (!read_header(png, info, &context)) {
    result.error = context.message[0] != '\0' ? context.message : "libpng error";
  } else if (prepare(png, info, result.image, rows, result.error)) {
    if (read_rows(png, info, rows.data())) {
      result.ok = true;
    } else {
      result.error = context.message[0] != '\0' ? context.message : "libpng error";
    }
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
