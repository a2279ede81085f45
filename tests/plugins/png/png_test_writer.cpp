/*
 * Builds PNG byte streams from a PngTestSpecS by driving libpng into an in-memory vector, and
 * finds and re-signs chunks so tests can edit the bytes afterwards. write_test_png turns the
 * spec's palette and key into libpng structs, then hands over to write_all, which makes every
 * libpng call under setjmp. A failure there becomes a runtime_error once both libpng structs are
 * destroyed. find_chunk and fix_chunk_crc read the raw chunk layout: a 4-byte big-endian length, a
 * 4-byte type, the data, then a 4-byte CRC.
 */
#include "plugins/png/png_test_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// libpng's write callback: the io pointer is the vector given to png_set_write_fn, so each block
// is appended to it.
void append(png_structp png, png_bytep data, std::size_t count) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + count);
}

void no_flush(png_structp) {}

// All libpng calls live here; nothing with a destructor sits in this frame.
bool write_all(png_structp png, png_infop info, const PngTestSpecS* spec, std::vector<std::uint8_t>* out,
               png_color* palette, png_color_16* key) {
  // libpng longjmps back here on any error; returning false lets the caller free the structs and
  // throw.
  if (setjmp(png_jmpbuf(png))) {
    return false;
  }
  png_set_write_fn(png, out, append, no_flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(spec->width), static_cast<png_uint_32>(spec->height),
               spec->bit_depth, spec->colour_type, spec->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!spec->palette.empty()) {
    png_set_PLTE(png, info, palette, static_cast<int>(spec->palette.size() / 3));
  }
  if (!spec->alphas.empty()) {
    // Palette alphas win over the colour key when both are set.
    png_set_tRNS(png, info, spec->alphas.data(), static_cast<int>(spec->alphas.size()), nullptr);
  } else if (!spec->key.empty()) {
    png_set_tRNS(png, info, nullptr, 0, key);
  }
  png_write_info(png, info);
  // For Adam7 this is seven passes; each pass is fed every full row and libpng keeps that pass's
  // pixels.
  const int passes = spec->interlaced ? png_set_interlace_handling(png) : 1;
  for (int pass = 0; pass < passes; ++pass) {
    for (const auto& row : spec->rows) {
      png_write_row(png, row.data());
    }
  }
  png_write_end(png, nullptr);
  return true;
}

std::uint32_t crc32_of(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) {
      // Reflected CRC-32 polynomial used by PNG; 0u - 1 wraps to all ones, so it is XORed in only
      // when the low bit was set.
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
  }
  return crc ^ 0xFFFFFFFFu;
}

std::uint32_t read_be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

std::vector<std::uint8_t> write_test_png(const PngTestSpecS& spec) {
  std::vector<png_color> palette;
  for (std::size_t i = 0; i + 2 < spec.palette.size(); i += 3) {
    palette.push_back({spec.palette[i], spec.palette[i + 1], spec.palette[i + 2]});
  }
  png_color_16 key{};
  // One value is a grey key, three are RGB; any other size leaves the key zero.
  if (spec.key.size() == 1) {
    key.gray = spec.key[0];
  } else if (spec.key.size() == 3) {
    key.red = spec.key[0];
    key.green = spec.key[1];
    key.blue = spec.key[2];
  }
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  const bool ok = info != nullptr && write_all(png, info, &spec, &out, palette.data(), &key);
  png_destroy_write_struct(&png, &info);
  if (!ok) {
    throw std::runtime_error("test PNG could not be written");
  }
  return out;
}

void fix_chunk_crc(std::vector<std::uint8_t>& png, std::size_t chunk_start) {
  const std::uint32_t length = read_be32(&png[chunk_start]);
  // The CRC covers type plus data. For length 13 that is 17 bytes, written at chunk_start + 21.
  const std::uint32_t crc = crc32_of(&png[chunk_start + 4], length + 4);
  std::uint8_t* out = &png[chunk_start + 8 + length];
  out[0] = static_cast<std::uint8_t>(crc >> 24);
  out[1] = static_cast<std::uint8_t>(crc >> 16);
  out[2] = static_cast<std::uint8_t>(crc >> 8);
  out[3] = static_cast<std::uint8_t>(crc);
}

std::size_t find_chunk(const std::vector<std::uint8_t>& png, const char* type) {
  // Skips the 8-byte signature, then steps 12 + length per chunk.
  std::size_t position = 8;
  while (position + 8 <= png.size()) {
    if (std::memcmp(&png[position + 4], type, 4) == 0) {
      return position;
    }
    position += 12 + read_be32(&png[position]);
  }
  return std::string::npos;
}
