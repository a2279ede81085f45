#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Writes test PNG files of any colour type and bit depth straight through
// libpng, independently of the encoder under test. Rows are given top-down,
// already packed as the PNG stores them (sub-byte samples leftmost in the
// high bits, 16-bit samples big-endian).
struct PngTestSpecS {
  int width = 0;
  int height = 0;
  int colour_type = 0;  // PNG_COLOR_TYPE_*
  int bit_depth = 8;
  bool interlaced = false;
  std::vector<std::uint8_t> palette;  // r, g, b triples
  std::vector<std::uint8_t> alphas;   // palette transparency, one per entry
  std::vector<std::uint16_t> key;     // grey or RGB transparent colour
  std::vector<std::vector<std::uint8_t>> rows;
};

std::vector<std::uint8_t> write_test_png(const PngTestSpecS& spec);

// Recomputes the CRC of the chunk whose length field is at `chunk_start`.
void fix_chunk_crc(std::vector<std::uint8_t>& png, std::size_t chunk_start);

// Byte offset of the first chunk with this four-letter type, or npos.
std::size_t find_chunk(const std::vector<std::uint8_t>& png, const char* type);
