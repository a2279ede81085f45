/*
 * Tests the PNG encoder by sending synthetic pixels through the decoder and comparing the rows
 * that come back. Each source is also damaged one field at a time to check that it is refused with
 * a message and no bytes, and a written file is checked against in-memory encoding. make_pixels
 * places each picture row at the memory row its row order asks for, and decoded_row builds what
 * the decoder should return for one picture row. The decoder stores rows bottom-up, so picture row
 * y is read from decoded row HEIGHT - 1 - y.
 */
#include "plugins/png/png_encoder.h"

#include "plugins/png/png_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using PNGPlugin::PNGDecoderC;
using PNGPlugin::PNGEncoderC;
using Bytes = std::vector<std::uint8_t>;

constexpr int WIDTH = 7;
constexpr int HEIGHT = 5;

// The coefficients differ for x, y and channel, so a swapped row, column or channel changes the
// byte; the sum wraps modulo 256, e.g. x 6, y 4, channel 3 gives 720, stored as 208.
std::uint8_t value_at(int x, int y, int channel) {
  return static_cast<std::uint8_t>(x * 31 + y * 57 + channel * 101 + 3);
}

// Pixels in memory with `stride` bytes per row; memory row 0 is the picture's
// top or bottom as `order` says. Padding bytes hold a marker that must never
// reach the file.
Bytes make_pixels(int channels, std::size_t stride, PNGEncoderC::RowOrderE order) {
  // The buffer covers the padding after the last row too; the round-trip test trims that tail
  // before encoding.
  Bytes pixels(stride * HEIGHT, 0xEE);
  for (int y = 0; y < HEIGHT; ++y) {
    // With HEIGHT 5, bottom-up puts picture row 0 in memory row 4 and row 4 in memory row 0.
    const int memory_row = order == PNGEncoderC::RowOrderE::TOP_DOWN ? y : HEIGHT - 1 - y;
    for (int x = 0; x < WIDTH; ++x) {
      for (int k = 0; k < channels; ++k) {
        pixels[stride * static_cast<std::size_t>(memory_row) + static_cast<std::size_t>(x * channels + k)] =
            value_at(x, y, k);
      }
    }
  }
  return pixels;
}

// What the decoder gives back for picture row y (y = 0 is the top).
Bytes decoded_row(int channels, int y) {
  Bytes row;
  for (int x = 0; x < WIDTH; ++x) {
    // Grey with alpha comes back as four bytes per pixel, the grey value three times and then
    // alpha, which is why that case expects 32 bpp.
    if (channels == 2) {
      row.insert(row.end(), 3, value_at(x, y, 0));
      row.push_back(value_at(x, y, 1));
    } else {
      for (int k = 0; k < channels; ++k) {
        row.push_back(value_at(x, y, k));
      }
    }
  }
  return row;
}

TEST(PNGEncoder, RoundTripsThroughTheDecoder) {
  struct Case {
    int channels;
    // Bits per pixel the decoder should report: 8 for grey, 24 for RGB or RGBA with alpha dropped,
    // 32 for grey with alpha and RGBA.
    int bpp;
    std::size_t padding;
    PNGEncoderC::RowOrderE order;
    bool fast;
    bool drop_alpha = false;  // RGBA in memory, RGB in the file (frames as read back)
  };
  const Case cases[] = {
      {1, 8, 0, PNGEncoderC::RowOrderE::TOP_DOWN, false},
      {2, 32, 0, PNGEncoderC::RowOrderE::TOP_DOWN, false},
      {3, 24, 0, PNGEncoderC::RowOrderE::TOP_DOWN, false},
      {4, 32, 0, PNGEncoderC::RowOrderE::TOP_DOWN, false},
      {1, 8, 3, PNGEncoderC::RowOrderE::BOTTOM_UP, false},
      {3, 24, 1, PNGEncoderC::RowOrderE::BOTTOM_UP, false},
      {4, 32, 4, PNGEncoderC::RowOrderE::BOTTOM_UP, false},
      {3, 24, 0, PNGEncoderC::RowOrderE::TOP_DOWN, true},
      {4, 32, 2, PNGEncoderC::RowOrderE::BOTTOM_UP, true},
      {1, 8, 0, PNGEncoderC::RowOrderE::TOP_DOWN, true},
      {4, 24, 0, PNGEncoderC::RowOrderE::BOTTOM_UP, true, true},
      {4, 24, 4, PNGEncoderC::RowOrderE::TOP_DOWN, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, padding " << c.padding << ", bottom-up "
                                    << (c.order == PNGEncoderC::RowOrderE::BOTTOM_UP) << ", fast " << c.fast
                                    << ", alpha dropped " << c.drop_alpha);
    // Four channels with padding 4 give 7 * 4 + 4 = 32 bytes per row.
    const std::size_t stride = static_cast<std::size_t>(WIDTH * c.channels) + c.padding;
    const Bytes pixels = make_pixels(c.channels, stride, c.order);
    PNGEncoderC::SourceS source;
    source.width = WIDTH;
    source.height = HEIGHT;
    source.channels = c.channels;
    // Unpadded cases pass a stride of 0 instead of the row length, so both forms are exercised.
    source.stride = c.padding == 0 ? 0 : stride;
    source.order = c.order;
    source.fast = c.fast;
    source.drop_alpha = c.drop_alpha;
    // The last row needs no padding after it.
    source.pixels = std::span(pixels).first(pixels.size() - c.padding);
    const auto encoded = PNGEncoderC::encode(source);
    // An ASSERT inside the loop ends the whole test, so later cases are not run after a failure.
    ASSERT_TRUE(encoded.ok) << encoded.error;
    const auto decoded = PNGDecoderC::decode(encoded.bytes);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    ASSERT_EQ(decoded.image.bpp, c.bpp);
    for (int y = 0; y < HEIGHT; ++y) {
      const auto begin =
          decoded.image.pixels.begin() + static_cast<std::ptrdiff_t>(HEIGHT - 1 - y) * decoded.image.pitch;
      // The whole pitch is compared with a row of WIDTH pixels, so the decoder's pitch must equal
      // the unpadded row length.
      EXPECT_EQ(Bytes(begin, begin + decoded.image.pitch), decoded_row(c.drop_alpha ? 3 : c.channels, y))
          << "picture row " << y;
    }
  }
}

TEST(PNGEncoder, RejectsInconsistentSources) {
  // 7 x 5 x 4 = 140 bytes, exactly one tightly packed RGBA picture.
  const Bytes pixels(WIDTH * HEIGHT * 4, 0);
  auto valid = [&] {
    PNGEncoderC::SourceS source;
    source.width = WIDTH;
    source.height = HEIGHT;
    source.channels = 4;
    source.pixels = pixels;
    return source;
  };
  struct Case {
    const char* name;
    void (*damage)(PNGEncoderC::SourceS&);
  };
  // "stride overruns buffer" sets a stride of 29: the last row starts at 4 * 29 = 116 and needs 28
  // bytes, ending at 144, past 140.
  const Case cases[] = {
      {"zero width", [](PNGEncoderC::SourceS& s) { s.width = 0; }},
      {"negative height", [](PNGEncoderC::SourceS& s) { s.height = -1; }},
      {"five channels", [](PNGEncoderC::SourceS& s) { s.channels = 5; }},
      {"no channels", [](PNGEncoderC::SourceS& s) { s.channels = 0; }},
      {"stride below a row", [](PNGEncoderC::SourceS& s) { s.stride = WIDTH * 4 - 1; }},
      {"buffer too small", [](PNGEncoderC::SourceS& s) { s.pixels = s.pixels.first(s.pixels.size() - 1); }},
      {"stride overruns buffer", [](PNGEncoderC::SourceS& s) { s.stride = WIDTH * 4 + 1; }},
      {"alpha dropped from RGB",
       [](PNGEncoderC::SourceS& s) {
         s.channels = 3;
         s.drop_alpha = true;
       }},
  };
  // The undamaged source must encode, so each refusal below comes from its one damaged field.
  ASSERT_TRUE(PNGEncoderC::encode(valid()).ok);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PNGEncoderC::SourceS source = valid();
    c.damage(source);
    const auto result = PNGEncoderC::encode(source);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.empty());
    // A refused source yields no partial output.
    EXPECT_TRUE(result.bytes.empty());
  }
}

TEST(PNGEncoder, WritesFilesAndReportsUnwritablePaths) {
  const Bytes pixels = make_pixels(3, WIDTH * 3, PNGEncoderC::RowOrderE::TOP_DOWN);
  PNGEncoderC::SourceS source;
  source.width = WIDTH;
  source.height = HEIGHT;
  source.channels = 3;
  source.pixels = pixels;

  // A private subdirectory of the test temp folder, removed before the failure cases below.
  const auto directory = std::filesystem::path(testing::TempDir()) / "png_encoder_test";
  std::filesystem::create_directories(directory);
  const auto path = (directory / "out.png").string();
  // An empty string means the file was written.
  ASSERT_EQ(PNGEncoderC::encode_to_file(source, path), "");
  std::ifstream file(path, std::ios::binary);
  const Bytes written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The file must hold exactly the bytes encode gives for the same source.
  EXPECT_EQ(written, PNGEncoderC::encode(source).bytes);
  std::filesystem::remove_all(directory);

  const std::string missing = "/nonexistent-directory/out.png";
  const std::string message = PNGEncoderC::encode_to_file(source, missing);
  // The failure message has to name the path it could not write.
  EXPECT_NE(message.find(missing), std::string::npos) << message;

  // Nine channels is an invalid source, so encode_to_file must report an error for it too.
  source.channels = 9;
  EXPECT_NE(PNGEncoderC::encode_to_file(source, path), "");
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
