/*
 * Builds PNG files of every colour type, bit depth, transparency form and interlacing through the
 * test writer, together with the pixels the decoder should return. It checks that
 * PNGDecoderC::decode yields bottom-up rows at 8, 24 or 32 bits a pixel. Samples come from
 * formulas, so each format's expected bytes are computed rather than stored. The remaining tests
 * feed truncated, non-PNG, CRC-damaged, oversized and bit-flipped data. They require either
 * success with consistent sizes or a clean failure: ok false, a message, no pixels and width 0.
 */
#include "plugins/png/png_decoder.h"

#include "fileio/guarded_buffer.h"
#include "plugins/png/png_test_writer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using PNGPlugin::PNGDecoderC;
using Bytes = std::vector<std::uint8_t>;

// At 1 bit, 9 pixels take two bytes, the last one holding 7 padding bits.
constexpr int WIDTH = 9;  // odd, so sub-byte rows end in padding bits
constexpr int HEIGHT = 4;

struct FormatCase {
  const char* name;
  int colour_type;
  int bit_depth;
  bool transparency = false;  // tRNS: per palette entry, or a grey / RGB key colour
  bool interlaced = false;
};

// Samples stored per pixel in the file; grey and palette both store one.
int file_channels(int colour_type) {
  switch (colour_type) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
  }
}

// At 1, 2 and 4 bits every index has an entry (2, 4 and 16). At 8 bits only 200 of the 256 do, and
// sample() reduces modulo this size so that every index stays inside the palette.
int palette_size(int bit_depth) { return bit_depth == 8 ? 200 : 1 << bit_depth; }

// Raw sample of channel c at (x, y), at the file's bit depth. 16-bit values
// have a varying low byte so that keeping the wrong byte shows.
unsigned sample(const FormatCase& c, int x, int y, int channel) {
  // Example: x=1, y=0, channel 0 gives base 8. At 2 bits that is 8 % 4 = 0, and at 16 bits
  // 8*2579+1234 = 21866 (0x556A).
  const unsigned base = static_cast<unsigned>(x * 7 + y * 13 + channel * 5 + 1);
  if (c.colour_type == PNG_COLOR_TYPE_PALETTE) {
    return base % static_cast<unsigned>(palette_size(c.bit_depth));
  }
  if (c.bit_depth == 16) {
    return (base * 2579u + 1234u) & 0xFFFFu;
  }
  return base % (1u << c.bit_depth);
}

// 16-bit samples keep their high byte; smaller depths scale onto 0..255. A 2-bit 2 becomes 2*255/3
// = 170, and a 1-bit 1 becomes 255.
std::uint8_t to_8_bits(unsigned value, int bit_depth) {
  if (bit_depth == 16) {
    return static_cast<std::uint8_t>(value >> 8);
  }
  return static_cast<std::uint8_t>(value * 255u / ((1u << bit_depth) - 1u));
}

std::uint8_t palette_entry(int index, int component) {
  // The cast wraps modulo 256: index 3, green, gives 3*91+11 = 284, stored as 28.
  return static_cast<std::uint8_t>(index * (37 + 54 * component) + 11);
}
std::uint8_t palette_alpha(int index) { return static_cast<std::uint8_t>(index * 29 + 5); }
// With tRNS, alpha is set for 8 of 16 entries at 4 bits and 100 of 200 at 8 bits.
int palette_alpha_count(int bit_depth) { return palette_size(bit_depth) / 2; }  // the rest stay opaque

// The encoded file, the bits per pixel the decoder should report, and the expected decoded rows in
// top-down order.
struct Fixture {
  Bytes png;
  int bpp = 0;
  std::vector<Bytes> rows_top_down;  // expected decoded pixels
};

// Packs each row exactly as PNG stores it before filtering. At the same time it derives the
// decoded bytes the decoder should give for that pixel.
Fixture make_fixture(const FormatCase& c) {
  PngTestSpecS spec;
  spec.width = WIDTH;
  spec.height = HEIGHT;
  spec.colour_type = c.colour_type;
  spec.bit_depth = c.bit_depth;
  spec.interlaced = c.interlaced;
  const int channels = file_channels(c.colour_type);
  const bool palette = c.colour_type == PNG_COLOR_TYPE_PALETTE;
  if (palette) {
    for (int i = 0; i < palette_size(c.bit_depth); ++i) {
      for (int k = 0; k < 3; ++k) {
        spec.palette.push_back(palette_entry(i, k));
      }
    }
    if (c.transparency) {
      for (int i = 0; i < palette_alpha_count(c.bit_depth); ++i) {
        spec.alphas.push_back(palette_alpha(i));
      }
    }
  } else if (c.transparency) {
    // The key is the colour of one pixel, so at least one pixel turns clear.
    for (int k = 0; k < channels; ++k) {
      // The key is pixel (2, 1)'s own samples, one entry per channel.
      spec.key.push_back(static_cast<std::uint16_t>(sample(c, 2, 1, k)));
    }
  }

  Fixture fixture;
  for (int y = 0; y < HEIGHT; ++y) {
    // Rounds the row's bits up to whole bytes: grey 1 needs 9 bits, so 2 bytes; RGB 16 needs 432
    // bits, so 54 bytes.
    Bytes packed((WIDTH * channels * c.bit_depth + 7) / 8, 0);
    Bytes expected;
    for (int x = 0; x < WIDTH; ++x) {
      std::vector<unsigned> raw;
      for (int k = 0; k < channels; ++k) {
        const unsigned v = sample(c, x, y, k);
        raw.push_back(v);
        // Bit offset of this sample inside the packed row.
        const int bit = (x * channels + k) * c.bit_depth;
        if (c.bit_depth == 16) {
          packed[bit / 8] = static_cast<std::uint8_t>(v >> 8);
          packed[bit / 8 + 1] = static_cast<std::uint8_t>(v);
        } else {
          // Sub-byte samples fill each byte from its top bit down. For 2 bits at offset 6 the
          // shift is 8-2-6 = 0, the lowest two bits.
          packed[bit / 8] |= static_cast<std::uint8_t>(v << (8 - c.bit_depth - bit % 8));
        }
      }
      if (palette) {
        const int index = static_cast<int>(raw[0]);
        for (int k = 0; k < 3; ++k) {
          expected.push_back(palette_entry(index, k));
        }
        if (c.transparency) {
          // A palette with tRNS decodes to RGBA; indices past the alpha table stay opaque at 255.
          expected.push_back(index < palette_alpha_count(c.bit_depth) ? palette_alpha(index) : 255);
        }
        continue;
      }
      // True only when transparency is on and every channel equals the key.
      bool keyed_out = c.transparency;
      for (int k = 0; k < channels; ++k) {
        keyed_out = keyed_out && raw[static_cast<std::size_t>(k)] == spec.key[static_cast<std::size_t>(k)];
      }
      switch (c.colour_type) {
        case PNG_COLOR_TYPE_GRAY:
          // Keyed grey expands to RGB and gains an alpha below; plain grey stays one byte.
          expected.insert(expected.end(), c.transparency ? 3 : 1, to_8_bits(raw[0], c.bit_depth));
          break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
          expected.insert(expected.end(), 3, to_8_bits(raw[0], c.bit_depth));
          expected.push_back(to_8_bits(raw[1], c.bit_depth));
          break;
        default:
          for (int k = 0; k < channels; ++k) {
            expected.push_back(to_8_bits(raw[static_cast<std::size_t>(k)], c.bit_depth));
          }
      }
      if (c.transparency) {
        expected.push_back(keyed_out ? 0 : 255);
      }
    }
    spec.rows.push_back(packed);
    fixture.rows_top_down.push_back(expected);
  }
  // Derived from the expected row length: RGB 16 gives 27 bytes / 9 pixels = 3 bytes, so 24 bits.
  fixture.bpp = static_cast<int>(fixture.rows_top_down[0].size() / WIDTH * 8);
  fixture.png = write_test_png(spec);
  return fixture;
}

const FormatCase FORMATS[] = {
    {"grey 1", PNG_COLOR_TYPE_GRAY, 1},
    {"grey 2", PNG_COLOR_TYPE_GRAY, 2},
    {"grey 4", PNG_COLOR_TYPE_GRAY, 4},
    {"grey 8", PNG_COLOR_TYPE_GRAY, 8},
    {"grey 16", PNG_COLOR_TYPE_GRAY, 16},
    {"grey 2 keyed", PNG_COLOR_TYPE_GRAY, 2, true},
    {"grey 8 keyed", PNG_COLOR_TYPE_GRAY, 8, true},
    {"grey+alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
    {"grey+alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16},
    {"RGB 8", PNG_COLOR_TYPE_RGB, 8},
    {"RGB 16", PNG_COLOR_TYPE_RGB, 16},
    {"RGB 8 keyed", PNG_COLOR_TYPE_RGB, 8, true},
    {"RGB 16 keyed", PNG_COLOR_TYPE_RGB, 16, true},
    {"RGB 8 interlaced", PNG_COLOR_TYPE_RGB, 8, false, true},
    {"RGBA 8", PNG_COLOR_TYPE_RGB_ALPHA, 8},
    {"RGBA 16", PNG_COLOR_TYPE_RGB_ALPHA, 16},
    {"RGBA 8 interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, true},
    {"palette 1", PNG_COLOR_TYPE_PALETTE, 1},
    {"palette 2", PNG_COLOR_TYPE_PALETTE, 2},
    {"palette 4", PNG_COLOR_TYPE_PALETTE, 4},
    {"palette 8", PNG_COLOR_TYPE_PALETTE, 8},
    {"palette 4 with tRNS", PNG_COLOR_TYPE_PALETTE, 4, true},
    {"palette 8 with tRNS", PNG_COLOR_TYPE_PALETTE, 8, true},
};

TEST(PNGDecoder, DecodesEveryColourTypeAndDepthBottomUp) {
  for (const auto& format : FORMATS) {
    SCOPED_TRACE(format.name);
    const Fixture fixture = make_fixture(format);
    GuardedBufferC input(fixture.png);
    const auto result = PNGDecoderC::decode(input.cspan());
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(result.error.empty());
    const auto& image = result.image;
    EXPECT_EQ(image.width, WIDTH);
    EXPECT_EQ(image.height, HEIGHT);
    EXPECT_EQ(image.bpp, fixture.bpp);
    EXPECT_EQ(image.pitch, WIDTH * fixture.bpp / 8);
    ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(image.pitch) * HEIGHT);
    for (int y = 0; y < HEIGHT; ++y) {
      const auto begin = image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.pitch;
      const Bytes row(begin, begin + image.pitch);
      // Memory row y must hold image row HEIGHT-1-y: the bottom row of the picture comes first.
      EXPECT_EQ(row, fixture.rows_top_down[static_cast<std::size_t>(HEIGHT - 1 - y)]) << "memory row " << y;
    }
  }
}

TEST(PNGDecoder, OutputDepthFollowsTheColourLayout) {
  // The texture upload only knows 8, 24 and 32 bits; check the mapping by
  // colour layout explicitly, not only through the fixtures' expectations.
  struct DepthCase {
    FormatCase format;
    int bpp;
  };
  // Indices into FORMATS, so reordering that table changes what is checked here: grey 1 and 16
  // give 8, keyed grey, grey+alpha, keyed RGB, RGBA 16 and palette with tRNS give 32, and RGB 8
  // and plain palette 8 give 24.
  const DepthCase cases[] = {
      {FORMATS[0], 8},   {FORMATS[4], 8},   {FORMATS[6], 32},  {FORMATS[7], 32},  {FORMATS[9], 24},
      {FORMATS[11], 32}, {FORMATS[15], 32}, {FORMATS[20], 24}, {FORMATS[22], 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format.name);
    const auto result = PNGDecoderC::decode(make_fixture(c.format).png);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.image.bpp, c.bpp);
  }
}

// A small valid file to damage.
Bytes small_png() { return make_fixture({"RGBA 8", PNG_COLOR_TYPE_RGB_ALPHA, 8}).png; }

// The failure contract: not ok, a message, no pixels and a zero width.
void expect_clean_failure(std::span<const std::uint8_t> bytes) {
  GuardedBufferC input(bytes);
  const auto result = PNGDecoderC::decode(input.cspan());
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.error.empty());
  EXPECT_TRUE(result.image.pixels.empty());
  EXPECT_EQ(result.image.width, 0);
}

TEST(PNGDecoder, EveryTruncationFailsCleanly) {
  const Bytes png = small_png();
  // Every proper prefix, from empty through the bare signature to one byte short of the end.
  for (std::size_t length = 0; length < png.size(); ++length) {
    SCOPED_TRACE(length);
    expect_clean_failure(std::span(png).first(length));
  }
}

TEST(PNGDecoder, NonPngInputIsRejected) {
  const Bytes png = small_png();
  const std::string text = "P6\n9 4\n255\n not a PNG at all";
  Bytes swapped_signature = png;
  // Keeps the length but breaks the signature match.
  std::swap(swapped_signature[1], swapped_signature[2]);
  // has_signature needs all 8 signature bytes.
  EXPECT_FALSE(PNGDecoderC::has_signature(Bytes(png.begin(), png.begin() + 7)));
  EXPECT_TRUE(PNGDecoderC::has_signature(Bytes(png.begin(), png.begin() + 8)));
  // The third case is a correct signature with no chunks after it.
  const Bytes cases[] = {Bytes(text.begin(), text.end()), swapped_signature, Bytes(png.begin(), png.begin() + 8)};
  for (const auto& bytes : cases) {
    expect_clean_failure(bytes);
  }
}

TEST(PNGDecoder, CrcErrorsInCriticalChunksFail) {
  const Bytes png = small_png();
  for (const char* type : {"IHDR", "IDAT", "IEND"}) {
    SCOPED_TRACE(type);
    Bytes damaged = png;
    const std::size_t chunk = find_chunk(damaged, type);
    ASSERT_NE(chunk, std::string::npos);
    // The offset points at the chunk's big-endian length. Type and data follow, then 4 CRC bytes,
    // so chunk+8+length+3 is the CRC's last byte.
    const std::uint32_t length = (std::uint32_t{damaged[chunk]} << 24) | (std::uint32_t{damaged[chunk + 1]} << 16) |
                                 (std::uint32_t{damaged[chunk + 2]} << 8) | damaged[chunk + 3];
    damaged[chunk + 8 + length + 3] ^= 0x5A;
    expect_clean_failure(damaged);
  }
}

TEST(PNGDecoder, DamagedTextChunkIsIgnored) {
  // Ancillary chunks with a bad CRC are dropped; the picture still decodes.
  Bytes png = small_png();
  // 8 signature bytes plus the IHDR chunk's 12 framing bytes and 13 data bytes give 33, the first
  // byte after IHDR.
  const std::size_t after_header = 8 + 12 + 13;
  // A tEXt chunk of length 5 holding "a", a zero separator and "bcd", with a zeroed CRC to be
  // filled in.
  const Bytes text = {0, 0, 0, 5, 't', 'E', 'X', 't', 'a', 0, 'b', 'c', 'd', 0, 0, 0, 0};
  png.insert(png.begin() + after_header, text.begin(), text.end());
  fix_chunk_crc(png, after_header);
  // Offset 16 inside the inserted chunk is the last CRC byte, so the repaired CRC is broken again.
  png[after_header + 16] ^= 0xFF;
  const auto result = PNGDecoderC::decode(png);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.image.width, WIDTH);
}

TEST(PNGDecoder, HostileDimensionsAreRefused) {
  struct SizeCase {
    std::uint32_t width;
    std::uint32_t height;
  };
  const SizeCase cases[] = {
      {0, HEIGHT},
      {WIDTH, 0},
      {PNGDecoderC::MAX_DIMENSION + 1, 1},
      {1, PNGDecoderC::MAX_DIMENSION + 1},
      {PNGDecoderC::MAX_DIMENSION, PNGDecoderC::MAX_DIMENSION},  // too many pixels in all
      {0x7FFFFFFFu, 0x7FFFFFFFu},
      {0x80000000u, 1},
      {0xFFFFFFFFu, 0xFFFFFFFFu},
      {4096, 4096},  // acceptable size, but the image data is far too short
  };
  const Bytes png = small_png();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    Bytes damaged = png;
    for (int i = 0; i < 4; ++i) {
      // IHDR width sits at bytes 16 to 19 and height at 20 to 23, both big-endian.
      damaged[16 + i] = static_cast<std::uint8_t>(c.width >> (24 - 8 * i));
      damaged[20 + i] = static_cast<std::uint8_t>(c.height >> (24 - 8 * i));
    }
    // With the CRC repaired, only the dimensions can cause the refusal.
    fix_chunk_crc(damaged, 8);
    expect_clean_failure(damaged);
  }
}

// A picture is refused before its pixels are allocated when they would
// take more than the caller allows (and only then is it "over allowance").
TEST(PNGDecoder, PixelsBeyondTheAllowanceAreRefused) {
  PngTestSpecS spec;
  spec.width = 8;
  spec.height = 4;
  spec.colour_type = PNG_COLOR_TYPE_RGB_ALPHA;
  spec.rows.assign(4, std::vector<std::uint8_t>(32, 9));
  const auto png = write_test_png(spec);
  // 8 x 4 RGBA at 8 bits decodes to 128 bytes; an allowance of exactly that passes and one byte
  // less is refused.
  auto fits = PNGPlugin::PNGDecoderC::decode(png, 8 * 4 * 4);
  EXPECT_TRUE(fits.ok) << fits.error;
  auto refused = PNGPlugin::PNGDecoderC::decode(png, 8 * 4 * 4 - 1);
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.over_allowance);
  EXPECT_TRUE(refused.image.pixels.empty());
  EXPECT_NE(refused.error.find("more than"), std::string::npos) << refused.error;
  // A truncated file fails too, but over_allowance must stay false for it.
  auto damaged = PNGPlugin::PNGDecoderC::decode(std::vector<std::uint8_t>(png.begin(), png.end() - 20));
  EXPECT_FALSE(damaged.over_allowance);
}

// Deflate inflates at most 1032 bytes per byte, so image data too short for
// the picture's bare samples is damage, refused before anything is
// allocated; the densest honest picture (all zeros, one bit a pixel) passes.
TEST(PNGDecoder, ImageDataTooShortForThePictureIsRefused) {
  PngTestSpecS spec;
  // 8192 x 4096 at 1 bit is 1024 bytes a row. With tRNS it decodes to RGBA: 8192*4096*4 =
  // 134217728 bytes, the figure checked below.
  spec.width = 8192;
  spec.height = 4096;
  spec.colour_type = PNG_COLOR_TYPE_PALETTE;
  spec.bit_depth = 1;
  spec.palette = {0, 0, 0, 255, 255, 255};
  spec.alphas = {255, 128};
  spec.rows.assign(4096, std::vector<std::uint8_t>(1024, 0));
  const Bytes dense = write_test_png(spec);
  EXPECT_EQ(PNGPlugin::PNGDecoderC::decoded_bytes(dense), std::uint64_t{8192} * 4096 * 4);

  // The same picture with its image data cut to a quarter, lengths and
  // checksums repaired so that only the size tells.
  const std::size_t idat = find_chunk(dense, "IDAT");
  ASSERT_NE(idat, std::string::npos);
  const std::uint32_t length = std::uint32_t{dense[idat]} << 24 | std::uint32_t{dense[idat + 1]} << 16 |
                               std::uint32_t{dense[idat + 2]} << 8 | dense[idat + 3];
  const std::uint32_t kept = length / 4;
  // Keeps the IDAT header and the first quarter of its data; the length is rewritten below.
  Bytes cut(dense.begin(), dense.begin() + static_cast<long>(idat + 8 + kept));
  for (int i = 0; i < 4; ++i) cut[idat + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(kept >> (24 - 8 * i));
  // Four placeholder CRC bytes, which fix_chunk_crc then fills in.
  cut.insert(cut.end(), 4, 0);
  fix_chunk_crc(cut, idat);
  // The rest of the original file resumes after the old IDAT's 12 framing bytes and full data.
  cut.insert(cut.end(), dense.begin() + static_cast<long>(idat + 12 + length), dense.end());
  // decoded_bytes reports 0 for the cut file, which decode then refuses as "too short".
  EXPECT_EQ(PNGPlugin::PNGDecoderC::decoded_bytes(cut), 0u);
  const auto refused = PNGPlugin::PNGDecoderC::decode(cut);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.error.find("too short"), std::string::npos) << refused.error;
}

TEST(PNGDecoder, FlippedBytesNeverBreakTheDecoder) {
  // Once with the CRC left stale (libpng stops at the check) and once with it
  // repaired, so that the damage reaches inflate and the row filters.
  const Bytes png = small_png();
  const std::size_t idat = find_chunk(png, "IDAT");
  ASSERT_NE(idat, std::string::npos);
  int decoded = 0;
  for (const bool repair_crc : {false, true}) {
    // Starts past the signature, so every flip lands in a chunk.
    for (std::size_t position = 8; position < png.size(); ++position) {
      Bytes damaged = png;
      damaged[position] ^= 0xA5;
      if (repair_crc) {
        // When repairing, only IDAT's CRC is recomputed, so flips before its data would just break
        // another chunk's check and are skipped.
        if (position < idat + 8) {
          continue;
        }
        fix_chunk_crc(damaged, idat);
      }
      GuardedBufferC input(damaged);
      const auto result = PNGDecoderC::decode(input.cspan());
      if (result.ok) {
        ++decoded;
        // Any successful decode must still give sizes that agree with each other.
        EXPECT_EQ(result.image.pixels.size(), static_cast<std::size_t>(result.image.pitch) * result.image.height);
        EXPECT_EQ(result.image.pitch, result.image.width * result.image.bpp / 8);
      } else {
        EXPECT_FALSE(result.error.empty()) << "position " << position;
        EXPECT_TRUE(result.image.pixels.empty());
      }
    }
  }
  // The count over both passes must stay below the file size, so a good share of the flips must be
  // refused.
  EXPECT_LT(decoded, static_cast<int>(png.size()));
}

}  // namespace
