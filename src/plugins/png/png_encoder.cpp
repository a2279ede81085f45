/*
 * Encodes 8-bit pixels described by a SourceS into PNG bytes in memory, or into a file. encode()
 * checks the size, channel count, stride and buffer length up front, then run_libpng drives libpng
 * inside a setjmp frame. write_bytes appends libpng's output to result.bytes. on_error saves
 * libpng's message in WriteContextS and longjmps back, so a failure returns ok false with that
 * message and no bytes. encode_to_file() only adds writing the file on top of encode().
 */
#include "plugins/png/png_encoder.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <new>

namespace PNGPlugin {

namespace {

// This is plain data because libpng leaves through longjmp. `message` is filled by on_error and
// read by encode() after a failure.
struct WriteContextS {
  std::vector<std::uint8_t>* out;
  char message[160];
};

void write_bytes(png_structp png, png_bytep data, std::size_t count) {
  auto* context = static_cast<WriteContextS*>(png_get_io_ptr(png));
  // A failed allocation is turned into a libpng error, so the encode fails with a message instead
  // of throwing through libpng.
  bool failed = false;
  try {
    context->out->insert(context->out->end(), data, data + count);
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  // Outside the handler: longjmp must not leave a live exception behind.
  if (failed) {
    png_error(png, "out of memory for the PNG file");
  }
}

// There is nothing to flush, because the output is a vector in memory.
void flush_bytes(png_structp) {}

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
  auto* context = static_cast<WriteContextS*>(png_get_error_ptr(png));
  if (context != nullptr) {
    std::snprintf(context->message, sizeof context->message, "%s", message != nullptr ? message : "libpng error");
  }
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// encode() has already refused counts outside 1 to 4, so the default case here means exactly 4.
int colour_type(std::int32_t channels) {
  switch (channels) {
    case 1: return PNG_COLOR_TYPE_GRAY;
    case 2: return PNG_COLOR_TYPE_GRAY_ALPHA;
    case 3: return PNG_COLOR_TYPE_RGB;
    default: return PNG_COLOR_TYPE_RGB_ALPHA;
  }
}

// Everything that can longjmp runs inside this frame, which owns no object
// with a destructor.
bool run_libpng(png_structp png, png_infop info, WriteContextS* context, const PNGEncoderC::SourceS* source,
                std::size_t stride) {
  if (setjmp(png_jmpbuf(png))) {
    return false;
  }
  png_set_write_fn(png, context, write_bytes, flush_bytes);
  // A level of 0 or more wins over `fast` and is capped at 9, and levels up to 3 also use the SUB
  // filter alone. With a negative level and no `fast`, libpng's defaults stand.
  if (source->level >= 0) {
    png_set_compression_level(png, std::min(source->level, 9));
    if (source->level <= 3) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  } else if (source->fast) {
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_HUFFMAN_ONLY);
  }
  // With drop_alpha the header says RGB while the source rows still hold four bytes per pixel.
  png_set_IHDR(png, info, static_cast<png_uint_32>(source->width), static_cast<png_uint_32>(source->height), 8,
               source->drop_alpha ? PNG_COLOR_TYPE_RGB : colour_type(source->channels), PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // On writing, the filler tells libpng that each input pixel carries a fourth byte after RGB to
  // strip.
  if (source->drop_alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
  const std::uint8_t* base = source->pixels.data();
  for (std::int32_t row = 0; row < source->height; ++row) {
    // For bottom-up sources the file's first row is the last one in memory: with height 3, memory
    // rows 2, 1, 0 are written.
    const std::int32_t memory_row = source->order == PNGEncoderC::RowOrderE::TOP_DOWN ? row : source->height - 1 - row;
    png_write_row(png, base + stride * static_cast<std::size_t>(memory_row));
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

PNGEncoderC::ResultS PNGEncoderC::encode(const SourceS& source) {
  ResultS result;
  if (source.width <= 0 || source.height <= 0 || source.width > static_cast<std::int32_t>(PNG_USER_WIDTH_MAX) ||
      source.height > static_cast<std::int32_t>(PNG_USER_HEIGHT_MAX)) {
    result.error = "image size is out of range";
    return result;
  }
  if (source.channels < 1 || source.channels > 4) {
    result.error = "channel count must be 1 to 4";
    return result;
  }
  if (source.drop_alpha && source.channels != 4) {
    result.error = "only four channels can drop their alpha";
    return result;
  }
  const std::size_t row_bytes = static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.channels);
  // A stride of 0 means packed rows, for example width 10 with 3 channels gives 30 bytes.
  const std::size_t stride = source.stride == 0 ? row_bytes : source.stride;
  if (stride < row_bytes) {
    result.error = "row stride is smaller than a row";
    return result;
  }
  // The last row needs only its own bytes, not a full stride: with width 10, 3 channels, stride 32
  // and height 4, that is 32 * 3 + 30 = 126 bytes.
  const std::size_t needed = stride * static_cast<std::size_t>(source.height - 1) + row_bytes;
  if (source.pixels.size() < needed) {
    result.error = "pixel buffer is smaller than the image";
    return result;
  }

  // Room for what most pictures compress to, so that the file is not
  // copied again and again as it grows.
  try {
    // This reserves half the raw size plus 1024, so 100 x 100 RGBA reserves 40000 / 2 + 1024 =
    // 21024 bytes.
    result.bytes.reserve(row_bytes * static_cast<std::size_t>(source.height) / 2 + 1024);
  } catch (const std::bad_alloc&) {
    // Growing as needed will do.
  }
  WriteContextS context{&result.bytes, {}};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, on_error, on_warning);
  if (png == nullptr) {
    result.error = "cannot create the PNG writer";
    return result;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    result.error = "cannot create the PNG writer";
    return result;
  }
  result.ok = run_libpng(png, info, &context, &source, stride);
  // Both structures are destroyed whether run_libpng succeeded or longjmped out.
  png_destroy_write_struct(&png, &info);
  if (!result.ok) {
    result.error = context.message[0] != '\0' ? context.message : "PNG encoding failed";
    // Partial output from a failed run is dropped.
    result.bytes.clear();
  }
  return result;
}

// Returns an empty string on success, otherwise a message that names the path.
std::string PNGEncoderC::encode_to_file(const SourceS& source, const std::string& path) {
  const ResultS encoded = encode(source);
  if (!encoded.ok) {
    return "cannot encode " + path + ": " + encoded.error;
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) {
    return "cannot open " + path + " for writing";
  }
  file.write(reinterpret_cast<const char*>(encoded.bytes.data()), static_cast<std::streamsize>(encoded.bytes.size()));
  file.close();
  // The stream is checked after close(), so a failure while flushing on close is reported too.
  if (!file) {
    return "cannot write " + path;
  }
  return {};
}

}  // namespace PNGPlugin
