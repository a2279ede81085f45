#include "plugins/png/png_decoder.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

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

// Deflate emits at most 258 bytes for a length code and a distance code of
// one bit each: no stream inflates to more than 1032 times its size.
constexpr std::uint64_t DEFLATE_MAX_RATIO = 1032;

// A picture whose image data is too short to inflate to even its bare
// samples is damage; refusing it here keeps a few kilobytes that claim a
// large picture from allocating for it. Walks the chunk headers only (no
// CRC, no inflate); a chunk list that runs past the end stops the walk and
// is left to libpng to report.
const char* check_data_can_hold(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* header = bytes.data() + SIGNATURE_SIZE + 8;
  const std::uint64_t width = read_be32(header), height = read_be32(header + 4);
  const unsigned depth = header[8];
  unsigned samples = 0;
  switch (header[9]) {
    case 0: samples = 1; break;  // grey
    case 2: samples = 3; break;  // RGB
    case 3: samples = 1; break;  // palette indexes
    case 4: samples = 2; break;  // grey + alpha
    case 6: samples = 4; break;  // RGBA
    default: return nullptr;     // libpng names the bad colour type
  }
  // Interlaced or not, the rows hold at least every pixel's bits.
  const std::uint64_t least_inflated = width * height * samples * depth / 8;
  std::uint64_t image_data = 0;
  for (std::size_t at = SIGNATURE_SIZE; bytes.size() - at >= 12;) {
    const std::uint64_t length = read_be32(bytes.data() + at);
    if (std::memcmp(bytes.data() + at + 4, "IDAT", 4) == 0) image_data += length;
    if (std::memcmp(bytes.data() + at + 4, "IEND", 4) == 0) break;
    if (length > bytes.size() - at - 12) break;
    at += 12 + static_cast<std::size_t>(length);
  }
  if (least_inflated > image_data * DEFLATE_MAX_RATIO + 1024)
    return "the image data is too short for the picture's size";
  return nullptr;
}

// Chunks this decoder never uses. libpng would otherwise keep them, inflate
// the compressed ones and let a file of a few kilobytes claim hundreds of
// megabytes of text.
constexpr png_byte IGNORED_CHUNKS[] = {'t', 'E', 'X', 't', '\0', 'z', 'T', 'X', 't', '\0', 'i', 'T', 'X', 't', '\0',
                                       's', 'P', 'L', 'T', '\0', 'i', 'C', 'C', 'P', '\0', 'e', 'X', 'I', 'f', '\0'};
// Any single ancillary chunk libpng does keep is small; so is their number.
constexpr png_alloc_size_t MAX_CHUNK_BYTES = 1u << 20;
constexpr png_uint_32 MAX_CACHED_CHUNKS = 64;

// Everything that can longjmp runs inside these two frames. They own no
// object with a destructor, so leaving them through longjmp skips no
// clean-up; the pixel memory belongs to the caller.
bool read_header(png_structp png, png_infop info, ReadContextS* context) {
  if (setjmp(png_jmpbuf(png))) {
    return false;
  }
  png_set_user_limits(png, PNGDecoderC::MAX_DIMENSION, PNGDecoderC::MAX_DIMENSION);
  png_set_chunk_malloc_max(png, MAX_CHUNK_BYTES);
  png_set_chunk_cache_max(png, MAX_CACHED_CHUNKS);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, IGNORED_CHUNKS, static_cast<int>(sizeof IGNORED_CHUNKS / 5));
  png_set_read_fn(png, context, read_bytes);
  png_set_sig_bytes(png, static_cast<int>(SIGNATURE_SIZE));
#ifdef PNG_IGNORE_ADLER32
  // Every byte of the image data is covered by its chunk's CRC, which is
  // still checked; the zlib stream's own checksum over the same data was
  // 3 to 4 % of a production's start.
  png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  png_read_info(png, info);
  // 16-bit samples to 8, palettes to RGB (RGBA with transparency), grey
  // below 8 bits to 8, transparency chunks to alpha.
  png_set_strip_16(png);
  png_set_expand(png);
  // Grey with alpha becomes (g, g, g, a) here, so that the upload needs only
  // three formats: grey, RGB and RGBA.
  const png_byte colour = png_get_color_type(png, info);
  if (colour == PNG_COLOR_TYPE_GRAY_ALPHA || (colour == PNG_COLOR_TYPE_GRAY && png_get_valid(png, info, PNG_INFO_tRNS)))
    png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return true;
}

bool read_rows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) {
    return false;
  }
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return true;
}

// Decodes straight into the result, rows bottom-up: no second copy of the
// picture is ever made.
// With `header_only`, stops once the layout is known: the image's sizes are
// set and no pixel memory is allocated.
bool decode_pixels(png_structp png, png_infop info, ReadContextS& context, std::uint64_t max_pixel_bytes,
                   bool header_only, PNGDecoderC::ResultS& result) {
  PNGDecoderC::ImageS& image = result.image;
  std::string& error = result.error;
  if (!read_header(png, info, &context)) {
    error = context.message[0] != '\0' ? context.message : "libpng error";
    return false;
  }
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int channels = png_get_channels(png, info);
  if (width == 0 || height == 0) {
    error = "image has zero width or height";
    return false;
  }
  if (png_get_bit_depth(png, info) != 8) {
    error = "unexpected sample depth after expansion";
    return false;
  }
  int bpp = 0;
  switch (channels) {
    case 1: bpp = 8; break;
    case 3: bpp = 24; break;
    case 4: bpp = 32; break;
    default: error = "unexpected channel count " + std::to_string(channels); return false;
  }
  const std::size_t pitch = std::size_t{width} * static_cast<std::size_t>(bpp / 8);
  if (png_get_rowbytes(png, info) != pitch) {
    error = "unexpected row size after expansion";
    return false;
  }
  if (header_only) {
    image.width = static_cast<std::int32_t>(width);
    image.height = static_cast<std::int32_t>(height);
    image.bpp = bpp;
    image.pitch = static_cast<std::int32_t>(pitch);
    return true;
  }
  if (std::uint64_t{pitch} * height > max_pixel_bytes) {
    error = "the picture (" + std::to_string(width) + " x " + std::to_string(height) + ") needs " +
            std::to_string(std::uint64_t{pitch} * height) + " bytes, more than the " + std::to_string(max_pixel_bytes) +
            " left for decoded data";
    result.over_allowance = true;
    return false;
  }
  std::vector<png_bytep> rows;
  try {
    image.pixels.resize(pitch * height);
    rows.resize(height);
  } catch (const std::bad_alloc&) {
    error = "out of memory for the decoded image";
    return false;
  }
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = image.pixels.data() + pitch * (height - 1 - y);
  if (!read_rows(png, rows.data())) {
    error = context.message[0] != '\0' ? context.message : "libpng error";
    return false;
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

namespace {

PNGDecoderC::ResultS run_decoder(std::span<const std::uint8_t> bytes, std::uint64_t max_pixel_bytes, bool header_only) {
  using ResultS = PNGDecoderC::ResultS;
  ResultS result;
  if (!PNGDecoderC::has_signature(bytes)) {
    result.error = "not a PNG file (signature missing)";
    return result;
  }
  if (const char* refusal = check_header_size(bytes)) {
    result.error = refusal;
    return result;
  }
  if (bytes.size() >= SIGNATURE_SIZE + 8 + 13) {
    if (const char* refusal = check_data_can_hold(bytes)) {
      result.error = refusal;
      return result;
    }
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

  result.ok = decode_pixels(png, info, context, max_pixel_bytes, header_only, result);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!result.ok) {
    result.image = PNGDecoderC::ImageS{};
    if (result.error.empty()) {
      result.error = "PNG decoding failed";
    }
  }
  return result;
}

}  // namespace

PNGDecoderC::ResultS PNGDecoderC::decode(std::span<const std::uint8_t> bytes, std::uint64_t max_pixel_bytes) {
  return run_decoder(bytes, max_pixel_bytes, false);
}

std::uint64_t PNGDecoderC::decoded_bytes(std::span<const std::uint8_t> bytes, ImageS* sizes) {
  const ResultS header = run_decoder(bytes, std::numeric_limits<std::uint64_t>::max(), true);
  if (sizes && header.ok) *sizes = header.image;
  return header.ok ? std::uint64_t(header.image.pitch) * std::uint64_t(header.image.height) : 0;
}

}  // namespace PNGPlugin
