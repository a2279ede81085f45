// The image importer without a GL context: texture sizing, storage round
// trips, damaged data, information texts, frame selection and file import.
#include "plugins/png/png_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "composition/tiva_system/demo_interface.h"
#include "composition/tiva_system/time_context.h"
#include "fileio/decode_budget.h"
#include "fileio/load.h"
#include "fileio/lzo_codec.h"
#include "fileio/save.h"
#include "foundation/worker_pool.h"
#include "plugins/png/png_decoder.h"
#include "plugins/png/png_encoder.h"
#include "plugins/png/png_import_desc.h"
#include "plugins/png/texture_resize.h"
#include "support/wrapped_chunks.h"

namespace {

using TestSupport::load_wrapped;
using TestSupport::save_wrapped;
using TestSupport::wrap;

using Bytes = std::vector<std::uint8_t>;
using PNGPlugin::PNGImportC;
using PNGPlugin::TextureResizeC;

// A PNG of `channels` channels whose pixel (x, y) (y from the top) has
// channel c = x * 40 + y * 7 + c.
Bytes make_png(int width, int height, int channels) {
  Bytes pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c) pixels.push_back(static_cast<std::uint8_t>(x * 40 + y * 7 + c));
  PNGPlugin::PNGEncoderC::SourceS source;
  source.width = width;
  source.height = height;
  source.channels = channels;
  source.pixels = pixels;
  auto result = PNGPlugin::PNGEncoderC::encode(source);
  EXPECT_TRUE(result.ok) << result.error;
  return result.bytes;
}

// One chunk of importer content, written by hand.
class ChunkWriter {
public:
  ChunkWriter& begin(std::uint32_t id, std::uint32_t version = 1) {
    save_.begin_chunk(id, version);
    return *this;
  }
  template <typename T>
  ChunkWriter& value(T v) {
    save_.write_value(v);
    return *this;
  }
  ChunkWriter& bytes(const Bytes& b) {
    save_.write(b.data(), static_cast<std::uint32_t>(b.size()));
    return *this;
  }
  ChunkWriter& end() {
    save_.end_chunk();
    return *this;
  }
  Bytes take() { return save_.take(); }

private:
  FileIO::SaveC save_;
};

Bytes lzo(const Bytes& raw) { return *FileIO::LzoCodecC::compress(raw); }

// --- texture sizing -------------------------------------------------------

TEST(TextureResize, RoundsEachDimensionToTheNearerPowerOfTwo) {
  const struct {
    std::int32_t in, out;
  } cases[] = {{600, 512}, {640, 512}, {700, 1024},    {800, 1024},    {512, 512},     {1, 1},
               {2, 2},     {3, 4},     {5, 8},         {9, 8},         {40, 32},       {47, 64},
               {0, 0},     {-3, -3},   {16384, 16384}, {16385, 16384}, {21844, 16384}, {21845, 32768}};
  for (const auto& c : cases) EXPECT_EQ(TextureResizeC::round_to_power_of_two(c.in), c.out) << c.in;
}

TEST(TextureResize, TargetSizeKeepsAnySizeWithTheExtensionAndClampsToTheLimit) {
  using S = TextureResizeC::SizeS;
  EXPECT_EQ(TextureResizeC::target_size(640, 480, false, 4096), (S{512, 512}));
  EXPECT_EQ(TextureResizeC::target_size(640, 480, true, 4096), (S{640, 480}));
  EXPECT_EQ(TextureResizeC::target_size(640, 480, true, 256), (S{256, 256}));
  EXPECT_EQ(TextureResizeC::target_size(3000, 10, false, 2048), (S{2048, 8}));
  EXPECT_EQ(TextureResizeC::target_size(7, 9, false, 0), (S{8, 8}));

  EXPECT_TRUE(
      TextureResizeC::extension_listed("GL_A GL_ARB_texture_non_power_of_two GL_B", "GL_ARB_texture_non_power_of_two"));
  EXPECT_FALSE(TextureResizeC::extension_listed("GL_ARB_texture_rectangle", "GL_ARB_texture_non_power_of_two"));
  EXPECT_FALSE(TextureResizeC::extension_listed(nullptr, "GL_ARB_texture_non_power_of_two"));
}

TEST(TextureResize, BilinearResamplingInFixedPoint) {
  // Full intensity loses two steps to the 0xFFFF weights.
  const Bytes white(4 * 3, 255);
  for (std::uint8_t v : TextureResizeC::resample_bilinear(white, 2, 2, 3, 4, 4)) ASSERT_EQ(v, 253);

  // A 2 x 1 ramp widened to 3. Middle: fx = 0x8000, so the row value is
  // (200 * 0x8000) >> 16 = 100, and the second (vertical) weighting with
  // fy = 0 takes it to (100 * 0xFFFF) >> 16 = 99. The end: 200 -> 199 -> 198.
  const Bytes ramp = {0, 200};
  EXPECT_EQ(TextureResizeC::resample_bilinear(ramp, 2, 1, 1, 3, 1), (Bytes{0, 99, 198}));

  // Shrinking to one pixel samples the first source pixel (step 0), weighted
  // twice: 10 -> 9 -> 8.
  const Bytes quad = {10, 20, 30, 40};
  EXPECT_EQ(TextureResizeC::resample_bilinear(quad, 2, 2, 1, 1, 1), (Bytes{8}));

  EXPECT_TRUE(TextureResizeC::resample_bilinear(quad, 3, 2, 1, 4, 4).empty()) << "source too short";
  EXPECT_TRUE(TextureResizeC::resample_bilinear(quad, 2, 2, 5, 4, 4).empty()) << "bad channel count";
  EXPECT_TRUE(TextureResizeC::resample_bilinear(quad, 2, 2, 1, 0, 4).empty()) << "empty target";
}

TEST(TextureResize, MipmapChainsAverageTwoByTwoDownToOnePixel) {
  using S = TextureResizeC::SizeS;
  EXPECT_EQ(TextureResizeC::mipmap_levels(1920, 1080), 10);
  EXPECT_EQ(TextureResizeC::mipmap_size(1920, 1080, 1), (S{960, 540}));
  EXPECT_EQ(TextureResizeC::mipmap_size(1920, 1080, 10), (S{1, 1}));
  EXPECT_EQ(TextureResizeC::mipmap_size(5, 1, 2), (S{1, 1}));
  EXPECT_EQ(TextureResizeC::mipmap_levels(1, 1), 0);

  // 4 x 2, one channel: level 1 is 2 x 1, level 2 is 1 x 1; means round to
  // nearest.
  const Bytes grey = {0, 4, 10, 11, 2, 6, 20, 21};
  EXPECT_EQ(TextureResizeC::mipmap_chain(grey, 4, 2, 1), (Bytes{3, 16, 10}));
  // Channels stay apart.
  const Bytes rgb = {0, 100, 200, 4, 100, 200, 8, 100, 200, 12, 100, 204};
  EXPECT_EQ(TextureResizeC::mipmap_chain(rgb, 2, 2, 3), (Bytes{6, 100, 201}));
  // Odd sizes repeat the edge where a pair is missing: 3 x 1 -> 1 x 1 from
  // the first two; 1 x 2 -> 1 x 1 from both rows.
  EXPECT_EQ(TextureResizeC::mipmap_chain(Bytes{10, 20, 90}, 3, 1, 1), (Bytes{15}));
  EXPECT_EQ(TextureResizeC::mipmap_chain(Bytes{10, 21}, 1, 2, 1), (Bytes{16}));
  EXPECT_TRUE(TextureResizeC::mipmap_chain(Bytes{7}, 1, 1, 1).empty()) << "nothing below 1 x 1";
  EXPECT_TRUE(TextureResizeC::mipmap_chain(Bytes{1, 2, 3}, 2, 2, 1).empty()) << "source too short";
  EXPECT_TRUE(TextureResizeC::mipmap_chain(grey, 4, 2, 0).empty()) << "bad channel count";

  // The chain's length is the sum of its levels.
  const Bytes big(37 * 21 * 4, 1);
  std::size_t expected = 0;
  for (int level = 1; level <= TextureResizeC::mipmap_levels(37, 21); ++level) {
    const S size = TextureResizeC::mipmap_size(37, 21, level);
    expected += static_cast<std::size_t>(size.width * size.height * 4);
  }
  const Bytes chain = TextureResizeC::mipmap_chain(big, 37, 21, 4);
  EXPECT_EQ(chain.size(), expected);
  EXPECT_EQ(std::count(chain.begin(), chain.end(), 1), static_cast<long>(expected)) << "a flat picture stays flat";
}

// --- storage ---------------------------------------------------------------

TEST(PNGImport, PNGFramesDecodeAtLoadAndSaveBackByteForByte) {
  const Bytes grey = make_png(3, 2, 1);
  const Bytes grey_alpha = make_png(2, 2, 2);
  const Bytes rgba = make_png(4, 4, 4);
  const Bytes content = ChunkWriter()
                            .begin(0x1000)
                            .value<std::uint16_t>(5)
                            .bytes({'a', '.', 'p', 'n', 'g'})
                            .end()
                            .begin(0x4000)
                            .value<std::uint32_t>(3)
                            .value(static_cast<std::uint32_t>(grey.size()))
                            .bytes(grey)
                            .value(static_cast<std::uint32_t>(grey_alpha.size()))
                            .bytes(grey_alpha)
                            .value(static_cast<std::uint32_t>(rgba.size()))
                            .bytes(rgba)
                            .end()
                            .take();
  const Bytes document = wrap(content);
  PNGImportC importer;
  ASSERT_EQ(load_wrapped(importer, document), FileIO::IO_OK);
  EXPECT_STREQ(importer.get_file_name(), "a.png");
  ASSERT_EQ(importer.get_frame_count(), 3);
  EXPECT_EQ(importer.get_data_width(), 3);
  EXPECT_EQ(importer.get_data_height(), 2);
  EXPECT_EQ(importer.get_data_bpp(), 8);
  // Bottom row first: memory row 0 is picture row 1 (y = 1 adds 7).
  ASSERT_NE(importer.get_data(), nullptr);
  EXPECT_EQ(importer.get_data()[0], 7);
  EXPECT_EQ(importer.get_data()[3], 0);
  EXPECT_EQ(importer.get_info_text(), "(PNG) ALPHA 3 x 2 x 8bit");
  importer.set_current_frame(1);
  EXPECT_EQ(importer.get_info_text(), "(PNG) RGBA 2 x 2 x 32bit") << "grey + alpha widens to 32 bits";
  importer.set_current_frame(2);
  EXPECT_EQ(importer.get_info_text(), "(PNG) RGBA 4 x 4 x 32bit");

  EXPECT_EQ(save_wrapped(importer), document);
}

// PNG files decode on the worker pool after load() returns. Whatever is
// asked first, and in whatever state the decode is, the answers are those
// of a decode done during the load, and nothing is held once the importers
// are gone.
TEST(PNGImport, DecodingInTheBackgroundIsInvisible) {
  const Bytes good = make_png(64, 48, 3);
  Bytes bad = good;
  bad[bad.size() / 2] ^= 0xFF;  // the image data no longer inflates
  const auto document_of = [](const std::vector<Bytes>& frames) {
    ChunkWriter writer;
    writer.begin(0x1000).value<std::uint16_t>(0).end();
    writer.begin(0x4000).value(static_cast<std::uint32_t>(frames.size()));
    for (const Bytes& f : frames) writer.value(static_cast<std::uint32_t>(f.size())).bytes(f);
    return wrap(writer.end().take());
  };
  const Bytes document = document_of({good, bad, good});

  // Asked at once, asked for every frame, saved, destroyed unasked: many
  // times over, so that some decodes are queued, some running and some
  // done when the question comes.
  for (int round = 0; round < 20; ++round) {
    std::vector<std::unique_ptr<PNGImportC>> importers;
    for (int i = 0; i < 8; ++i) {
      importers.push_back(std::make_unique<PNGImportC>());
      ASSERT_EQ(load_wrapped(*importers.back(), document), FileIO::IO_OK);
    }
    PNGImportC& first = *importers[static_cast<std::size_t>(round % 8)];
    EXPECT_EQ(first.get_info_text(), "(PNG) RGB 64 x 48 x 24bit");
    first.set_current_frame(1);
    EXPECT_EQ(first.get_info_text(), "(LZO) ERROR 0 x 0 x 0bit") << "a frame that does not decode keeps nothing";
    EXPECT_FALSE(first.has_stored_png(1));
    EXPECT_TRUE(first.has_stored_png(2));
    ASSERT_NE(first.get_data(), nullptr);
    EXPECT_EQ(first.get_data()[0], static_cast<std::uint8_t>(47 * 7)) << "bottom row first";
    if (round % 3 == 0) {
      EXPECT_EQ(save_wrapped(*importers[7]), document_of({good, {}, good}));
    }
    if (round % 2 == 0) importers.clear();  // before the others were ever asked
  }
  // Weights are given back when the pixels go; the workers are not left
  // waiting for room that never comes.
  EXPECT_EQ(Foundation::WorkerPoolC::shared().held_weight(), 0u);
}

TEST(PNGImport, RawFramesKeepTheirStoredStreamAndOldSingleImageChunksLoad) {
  // A clean stream that stops short of the stated size is accepted; saving
  // writes that stream back instead of compressing the padded pixels again.
  const Bytes half = {1, 2, 3, 4};
  const Bytes stream = lzo(half);
  const Bytes content = ChunkWriter()
                            .begin(0x1000)
                            .value<std::uint16_t>(0)
                            .end()
                            .begin(0x3000)
                            .value<std::uint32_t>(1)
                            .value<std::uint32_t>(2)
                            .value<std::uint32_t>(1)
                            .value<std::uint8_t>(32)
                            .value(static_cast<std::uint32_t>(stream.size()))
                            .bytes(stream)
                            .end()
                            .take();
  const Bytes document = wrap(content);
  PNGImportC importer;
  ASSERT_EQ(load_wrapped(importer, document), FileIO::IO_OK);
  ASSERT_NE(importer.get_data(), nullptr);
  EXPECT_EQ(Bytes(importer.get_data(), importer.get_data() + 8), (Bytes{1, 2, 3, 4, 0, 0, 0, 0}));
  EXPECT_EQ(importer.get_info_text(), "(LZO) RGBA 2 x 1 x 32bit");
  EXPECT_EQ(save_wrapped(importer), document);

  // The older chunk holds one raw image without a count; it is saved in the
  // current form.
  const Bytes rgb = {9, 8, 7, 6, 5, 4};
  const Bytes packed = lzo(rgb);
  const Bytes old = wrap(ChunkWriter()
                             .begin(0x2000)
                             .value<std::uint32_t>(1)
                             .value<std::uint32_t>(2)
                             .value<std::uint8_t>(24)
                             .value(static_cast<std::uint32_t>(packed.size()))
                             .bytes(packed)
                             .end()
                             .take());
  PNGImportC older;
  ASSERT_EQ(load_wrapped(older, old), FileIO::IO_OK);
  EXPECT_EQ(older.get_info_text(), "(LZO) RGB 1 x 2 x 24bit");
  EXPECT_EQ(Bytes(older.get_data(), older.get_data() + 6), rgb);
  PNGImportC again;
  ASSERT_EQ(load_wrapped(again, save_wrapped(older)), FileIO::IO_OK);
  EXPECT_EQ(Bytes(again.get_data(), again.get_data() + 6), rgb);
}

TEST(PNGImport, PicturesOverTheSizeLimitLeaveEmptyFramesInEitherForm) {
  // A frame over the limit comes before a good one in each form; the good
  // frame still loads, whatever the stored form.
  const Bytes rgb = {9, 8, 7, 6, 5, 4};
  const Bytes packed = lzo(rgb);
  const Bytes raw = ChunkWriter()
                        .begin(0x3000)
                        .value<std::uint32_t>(2)
                        .value<std::uint32_t>(PNGPlugin::PNGDecoderC::MAX_DIMENSION + 1)
                        .value<std::uint32_t>(1)
                        .value<std::uint8_t>(24)
                        .value(static_cast<std::uint32_t>(packed.size()))
                        .bytes(packed)
                        .value<std::uint32_t>(1)
                        .value<std::uint32_t>(2)
                        .value<std::uint8_t>(24)
                        .value(static_cast<std::uint32_t>(packed.size()))
                        .bytes(packed)
                        .end()
                        .take();
  // A PNG header is enough to be over the limit: the decoder refuses it
  // before it reads any pixel.
  Bytes huge_png = make_png(1, 1, 3);
  const std::uint32_t wide = PNGPlugin::PNGDecoderC::MAX_DIMENSION + 1;
  const auto put_be32 = [&](std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) huge_png[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  };
  put_be32(16, wide);
  // The header's CRC (over its type and data) is kept right, so it is the
  // size that is refused, not the damage.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 12; i < 29; ++i) {
    crc ^= huge_png[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  put_be32(29, ~crc);
  const Bytes good_png = make_png(1, 2, 3);
  const Bytes png = ChunkWriter()
                        .begin(0x4000)
                        .value<std::uint32_t>(2)
                        .value(static_cast<std::uint32_t>(huge_png.size()))
                        .bytes(huge_png)
                        .value(static_cast<std::uint32_t>(good_png.size()))
                        .bytes(good_png)
                        .end()
                        .take();
  for (const Bytes* content : {&raw, &png}) {
    const char* form = content == &raw ? "LZO" : "PNG";
    PNGImportC importer;
    ASSERT_EQ(load_wrapped(importer, wrap(*content)), FileIO::IO_OK) << form;
    ASSERT_EQ(importer.get_frame_count(), 2) << form;
    EXPECT_EQ(importer.get_info_text(), "(LZO) ERROR 0 x 0 x 0bit") << form;
    importer.set_current_frame(1);
    EXPECT_EQ(importer.get_info_text(), std::string("(") + form + ") RGB 1 x 2 x 24bit") << form;
  }
}

TEST(PNGImport, FramesOfTheOtherFormAreConvertedWhenSaved) {
  // First frame PNG: the raw frame is written as a PNG file.
  PNGImportC mixed;
  ASSERT_TRUE(mixed.add_png_frame(make_png(2, 2, 3)));
  const Bytes raw = {10, 20, 30, 40, 50, 60, 70, 80};
  ASSERT_TRUE(mixed.add_raw_frame(2, 1, 32, raw));
  PNGImportC loaded;
  ASSERT_EQ(load_wrapped(loaded, save_wrapped(mixed)), FileIO::IO_OK);
  ASSERT_EQ(loaded.get_frame_count(), 2);
  EXPECT_TRUE(loaded.has_stored_png(1));
  loaded.set_current_frame(1);
  EXPECT_EQ(loaded.get_info_text(), "(PNG) RGBA 2 x 1 x 32bit");

  // First frame raw: the PNG frame is written as LZO pixels.
  PNGImportC raw_first;
  ASSERT_TRUE(raw_first.add_raw_frame(2, 1, 32, raw));
  ASSERT_TRUE(raw_first.add_png_frame(make_png(3, 1, 1)));
  PNGImportC reloaded;
  ASSERT_EQ(load_wrapped(reloaded, save_wrapped(raw_first)), FileIO::IO_OK);
  ASSERT_EQ(reloaded.get_frame_count(), 2);
  EXPECT_EQ(Bytes(reloaded.get_data(), reloaded.get_data() + 8), raw);
  reloaded.set_current_frame(1);
  EXPECT_EQ(reloaded.get_info_text(), "(LZO) ALPHA 3 x 1 x 8bit");
}

// --- damaged data -------------------------------------------------------------

TEST(PNGImport, DamagedDataNeverCrashesAndFailsAsStored) {
  const Bytes png = make_png(4, 3, 3);
  const Bytes half_png(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
  const Bytes not_png = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 1, 2, 3};
  const Bytes garbage_stream = {0x11, 0x22, 0x33, 0x44, 0x55};
  const Bytes empty_stream = lzo({});

  const struct {
    const char* name;
    Bytes content;
    int result;
    int frames;  // -1: not checked
  } cases[] = {
      {"truncated PNG leaves an empty frame",
       ChunkWriter()
           .begin(0x4000)
           .value<std::uint32_t>(1)
           .value(static_cast<std::uint32_t>(half_png.size()))
           .bytes(half_png)
           .end()
           .take(),
       FileIO::IO_OK, 1},
      {"bytes that are no PNG leave an empty frame",
       ChunkWriter()
           .begin(0x4000)
           .value<std::uint32_t>(1)
           .value(static_cast<std::uint32_t>(not_png.size()))
           .bytes(not_png)
           .end()
           .take(),
       FileIO::IO_OK, 1},
      {"PNG count beyond the chunk", ChunkWriter().begin(0x4000).value<std::uint32_t>(0xFFFFFFFF).end().take(),
       FileIO::IO_READ_ERROR, -1},
      {"PNG size beyond the chunk",
       ChunkWriter().begin(0x4000).value<std::uint32_t>(1).value<std::uint32_t>(1000000000).bytes(png).end().take(),
       FileIO::IO_READ_ERROR, -1},
      {"LZO stream that does not decode",
       ChunkWriter()
           .begin(0x3000)
           .value<std::uint32_t>(1)
           .value<std::uint32_t>(2)
           .value<std::uint32_t>(2)
           .value<std::uint8_t>(32)
           .value<std::uint32_t>(5)
           .bytes(garbage_stream)
           .end()
           .take(),
       FileIO::IO_READ_ERROR, -1},
      {"stated size no stream of this length produces",
       ChunkWriter()
           .begin(0x3000)
           .value<std::uint32_t>(1)
           .value<std::uint32_t>(4096)
           .value<std::uint32_t>(4096)
           .value<std::uint8_t>(32)
           .value(static_cast<std::uint32_t>(empty_stream.size()))
           .bytes(empty_stream)
           .end()
           .take(),
       FileIO::IO_READ_ERROR, -1},
      {"LZO picture wider than the size limit leaves an empty frame",
       ChunkWriter()
           .begin(0x3000)
           .value<std::uint32_t>(1)
           .value<std::uint32_t>(0x80000000u)
           .value<std::uint32_t>(0)
           .value<std::uint8_t>(32)
           .value(static_cast<std::uint32_t>(empty_stream.size()))
           .bytes(empty_stream)
           .end()
           .take(),
       FileIO::IO_OK, 1},
      {"LZO picture of more pixels than the limit leaves an empty frame",
       ChunkWriter()
           .begin(0x3000)
           .value<std::uint32_t>(1)
           .value<std::uint32_t>(16384)
           .value<std::uint32_t>(16384)
           .value<std::uint8_t>(32)
           .value(static_cast<std::uint32_t>(garbage_stream.size()))
           .bytes(garbage_stream)
           .end()
           .take(),
       FileIO::IO_OK, 1},
      {"compressed size beyond the chunk",
       ChunkWriter()
           .begin(0x3000)
           .value<std::uint32_t>(1)
           .value<std::uint32_t>(1)
           .value<std::uint32_t>(1)
           .value<std::uint8_t>(8)
           .value<std::uint32_t>(4096)
           .bytes(garbage_stream)
           .end()
           .take(),
       FileIO::IO_READ_ERROR, -1},
      {"raw count beyond the chunk", ChunkWriter().begin(0x3000).value<std::uint32_t>(100000000).end().take(),
       FileIO::IO_READ_ERROR, -1},
      {"second raw record missing",
       ChunkWriter()
           .begin(0x3000)
           .value<std::uint32_t>(2)
           .value<std::uint32_t>(0)
           .value<std::uint32_t>(0)
           .value<std::uint8_t>(8)
           .value(static_cast<std::uint32_t>(empty_stream.size()))
           .bytes(empty_stream)
           .value<std::uint32_t>(0)
           .value<std::uint32_t>(0)
           .end()
           .take(),
       FileIO::IO_READ_ERROR, -1},
      {"unknown version is skipped", ChunkWriter().begin(0x3000, 2).value<std::uint32_t>(0xFFFFFFFF).end().take(),
       FileIO::IO_OK, 0},
  };
  for (const auto& c : cases) {
    PNGImportC importer;
    EXPECT_EQ(load_wrapped(importer, wrap(c.content)), c.result) << c.name;
    if (c.frames >= 0) {
      EXPECT_EQ(importer.get_frame_count(), c.frames) << c.name;
      if (c.frames == 1) {
        EXPECT_EQ(importer.get_data(), nullptr) << c.name;
        EXPECT_FALSE(importer.has_stored_png(0)) << c.name;
        EXPECT_EQ(importer.get_info_text(), "(LZO) ERROR 0 x 0 x 0bit") << c.name;
        // The empty frame saves and loads back as an empty frame.
        PNGImportC reloaded;
        EXPECT_EQ(load_wrapped(reloaded, save_wrapped(importer)), FileIO::IO_OK) << c.name;
        EXPECT_EQ(reloaded.get_frame_count(), 1) << c.name;
      }
    }
  }
}

// Decoded frames come out of the reader's allowance for decoded data, in
// both stored forms: frames that together would take more than the
// document may ask for end the load with a message before they are
// decoded; frames that fit load as always.
TEST(PNGImport, FramesBeyondTheDocumentsAllowanceFailTheLoad) {
  const Bytes png = make_png(16, 16, 4);  // 1024 bytes of pixels each
  Bytes raw(16 * 16 * 4, 7);
  const Bytes packed = lzo(raw);
  const auto png_frames = [&](std::uint32_t count) {
    ChunkWriter w;
    w.begin(0x4000).value(count);
    for (std::uint32_t i = 0; i < count; ++i) w.value(static_cast<std::uint32_t>(png.size())).bytes(png);
    return wrap(w.end().take());
  };
  const auto raw_frames = [&](std::uint32_t count) {
    ChunkWriter w;
    w.begin(0x3000).value(count);
    for (std::uint32_t i = 0; i < count; ++i)
      w.value(std::uint32_t{16})
          .value(std::uint32_t{16})
          .value(std::uint8_t{32})
          .value(static_cast<std::uint32_t>(packed.size()))
          .bytes(packed);
    return wrap(w.end().take());
  };
  struct CaseS {
    const char* name;
    Bytes stored;
    std::uint64_t allowance;
    int result;
  };
  const CaseS cases[] = {
      {"PNG frames that fit", png_frames(3), 3 * 1024, FileIO::IO_OK},
      {"PNG frames one too many", png_frames(4), 3 * 1024, FileIO::IO_READ_ERROR},
      {"LZO frames that fit", raw_frames(3), 3 * 1024, FileIO::IO_OK},
      {"LZO frames one too many", raw_frames(4), 3 * 1024, FileIO::IO_READ_ERROR},
  };
  for (const CaseS& c : cases) {
    SCOPED_TRACE(c.name);
    FileIO::LoadMemC load(nullptr);
    ASSERT_EQ(load.open_memory(c.stored.data(), static_cast<std::uint32_t>(c.stored.size()), "", 0), FileIO::IO_OK);
    load.set_decode_allowance(c.allowance);
    ASSERT_EQ(load.open_chunk(), FileIO::IO_OK);
    PNGImportC importer;
    EXPECT_EQ(importer.load(&load), c.result);
    if (c.result == FileIO::IO_OK) {
      EXPECT_EQ(load.get_decode_allowance(), 0u);
      EXPECT_NE(importer.get_data(), nullptr);
    } else {
      ASSERT_EQ(load.get_error_message_count(), 1);
      EXPECT_NE(std::string(load.get_error_message(0)).find("PNG Image"), std::string::npos);
    }
  }
  // Opening a reader grants the budget for a document of its size.
  FileIO::LoadMemC fresh(nullptr);
  const Bytes some(1000, 0);
  ASSERT_EQ(fresh.open_memory(some.data(), 1000, "", 0), FileIO::IO_OK);
  EXPECT_EQ(fresh.get_decode_allowance(), FileIO::DecodeBudgetC::for_document(1000));
}

// Stored PNG files decode once the whole document has loaded; a document
// refused after them decodes nothing and keeps no stored bytes for them. A
// reader nobody tells decodes on first use.
TEST(PNGImport, PicturesDecodeOnlyForADocumentThatLoaded) {
  const Bytes png = make_png(16, 16, 4);
  ChunkWriter w;
  w.begin(0x4000).value(std::uint32_t{1}).value(static_cast<std::uint32_t>(png.size())).bytes(png);
  const Bytes stored = wrap(w.end().take());
  for (const int told : {1, 0, -1}) {
    SCOPED_TRACE(told);
    FileIO::LoadMemC load(nullptr);
    ASSERT_EQ(load.open_memory(stored.data(), static_cast<std::uint32_t>(stored.size()), "", 0), FileIO::IO_OK);
    ASSERT_EQ(load.open_chunk(), FileIO::IO_OK);
    PNGImportC importer;
    ASSERT_EQ(importer.load(&load), FileIO::IO_OK);
    if (told >= 0) load.run_deferred(told == 1);
    EXPECT_EQ(importer.get_data() != nullptr, told != 0);
    EXPECT_EQ(importer.has_stored_png(0), told != 0);
  }
}

TEST(PNGImport, EveryTruncationAndByteFlipOfAValidDocumentLoadsSafely) {
  PNGImportC source;
  source.set_file_name("seq.png");
  ASSERT_TRUE(source.add_png_frame(make_png(3, 3, 4)));
  ASSERT_TRUE(source.add_png_frame(make_png(2, 2, 1)));
  const Bytes png_form = save_wrapped(source);
  PNGImportC raw_source;
  ASSERT_TRUE(raw_source.add_raw_frame(3, 2, 24, Bytes(18, 77)));
  const Bytes raw_form = save_wrapped(raw_source);

  for (const Bytes* document : {&png_form, &raw_form}) {
    // Content after the outer chunk header, cut at every length and
    // re-wrapped so that only the importer's own framing is damaged.
    const Bytes content(document->begin() + 12, document->end());
    for (std::size_t n = 0; n < content.size(); ++n) {
      PNGImportC importer;
      const int result =
          load_wrapped(importer, wrap(Bytes(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(n))));
      // A cut inside a chunk header leaves no header to read (IO_EOF).
      EXPECT_TRUE(result == FileIO::IO_OK || result == FileIO::IO_READ_ERROR || result == FileIO::IO_EOF)
          << "cut at " << n << ": " << result;
      importer.get_info_text();
    }
    for (std::size_t i = 12; i < document->size(); ++i) {
      Bytes damaged = *document;
      damaged[i] ^= 0xA5;
      PNGImportC importer;
      load_wrapped(importer, damaged);
      importer.get_info_text();
      FileIO::SaveC save;
      importer.save(&save);
    }
  }
}

// --- time ---------------------------------------------------------------------

TEST(PNGImport, SequencesSelectTheFrameAtTwentyFiveFramesPerSecond) {
  TivaSystem::TimeContextC time(120, 4, 2);  // 2048 ticks per second
  TivaSystem::DemoInterfaceC demo(nullptr, nullptr, nullptr, &time);
  PNGImportC importer;
  EXPECT_EQ(importer.get_duration(), -1) << "no demo interface";
  importer.initialise(0, &demo);
  EXPECT_EQ(importer.get_duration(), -1) << "no frames";
  EXPECT_EQ(importer.get_info_text(), "ARG!");

  // Frame i is (i + 1) x 1 pixels, so the width tells which is which.
  for (int i = 0; i < 7; ++i)
    ASSERT_TRUE(importer.add_raw_frame(i + 1, 1, 8, Bytes(static_cast<std::size_t>(i + 1), 0)));
  EXPECT_EQ(importer.get_duration(), 573) << "7 / 25 s = 573.44 ticks";
  EXPECT_EQ(importer.get_last_frame(), 6.0f);

  const struct {
    std::int32_t ticks;
    std::int32_t frame;
  } cases[] = {{0, 0},   {81, 0},   {82, 1}, {164, 2}, {491, 5}, {573, 6},
               {574, 0}, {2048, 4}, {-1, 0}, {-82, 3}, {-164, 2}};
  // 82 ticks = 1.0009 frames. Times before 0 truncate toward zero and wrap
  // as unsigned: -82 ticks is frame -1 = 0xFFFFFFFF, and 4294967295 % 7 = 3.
  for (const auto& c : cases) {
    importer.eval_state(c.ticks);
    const int expected = c.frame;
    EXPECT_EQ(importer.get_current_frame(), expected) << c.ticks;
    EXPECT_EQ(importer.get_width(), 1.0f) << "sizes always answer for the first frame";
    EXPECT_EQ(importer.get_info_text(), "(LZO) ALPHA " + std::to_string(expected + 1) + " x 1 x 8bit") << c.ticks;
  }
  importer.set_current_frame(13);
  EXPECT_EQ(importer.get_current_frame(), 6);
}

// --- files ----------------------------------------------------------------------

class TempDir {
public:
  TempDir() {
    char pattern[] = "/tmp/kelvanto_png_import_XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name, const Bytes& bytes) const {
    const std::string p = path_ + "/" + name;
    std::FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return p;
  }
  const std::string& path() const { return path_; }

private:
  std::string path_;
};

TEST(PNGImport, ImportsFilesFromDiskAndExportsThemBack) {
  TempDir dir;
  const Bytes png = make_png(5, 4, 4);
  const std::string path = dir.file("pic.png", png);

  PNGImportC importer;
  EXPECT_TRUE(importer.import_file("", nullptr)) << "nothing to read";
  EXPECT_EQ(importer.get_frame_count(), 0);
  EXPECT_FALSE(importer.import_file((dir.path() + "/missing.png").c_str(), nullptr));
  EXPECT_FALSE(importer.import_file(dir.file("bad.png", {1, 2, 3}).c_str(), nullptr));
  EXPECT_EQ(importer.get_frame_count(), 0);

  ASSERT_TRUE(importer.import_file(path.c_str(), nullptr));
  EXPECT_EQ(importer.get_file_name(), path);
  EXPECT_EQ(importer.get_info_text(), "(PNG) RGBA 5 x 4 x 32bit");
  Bytes exported;
  std::string extension;
  ASSERT_TRUE(importer.export_file(exported, extension));
  EXPECT_EQ(exported, png);
  EXPECT_EQ(extension, "png");

  // Through a demo interface: absolute paths as they are, relative ones
  // from the project folder.
  TivaSystem::DemoInterfaceC demo(nullptr, nullptr, nullptr, nullptr);
  demo.set_project_folder(dir.path().c_str());
  PNGImportC via_demo;
  ASSERT_TRUE(via_demo.import_file(path.c_str(), &demo));
  ASSERT_TRUE(via_demo.import_file("pic.png", &demo));
  EXPECT_STREQ(via_demo.get_file_name(), "pic.png");
  EXPECT_EQ(via_demo.get_frame_count(), 1) << "an import replaces the frames";

  // Raw pixels are exported as a PNG that imports to the same pixels.
  const Bytes grey = {0, 50, 100, 150, 200, 250};
  PNGImportC raw;
  ASSERT_TRUE(raw.add_raw_frame(3, 2, 8, grey));
  ASSERT_TRUE(raw.export_file(exported, extension));
  PNGImportC back;
  ASSERT_TRUE(back.import_file(dir.file("grey.png", exported).c_str(), nullptr));
  EXPECT_EQ(back.get_data_bpp(), 8);
  EXPECT_EQ(Bytes(back.get_data(), back.get_data() + 6), grey);

  // A sequence has no single file to give.
  ASSERT_TRUE(raw.add_raw_frame(3, 2, 8, grey));
  EXPECT_FALSE(raw.export_file(exported, extension));
}

TEST(PNGImport, DescriptorAndIdentity) {
  auto* desc = PNGPlugin::PNGImportDescC::instance();
  EXPECT_STREQ(desc->get_name(), "PNG Image");
  EXPECT_STREQ(desc->get_extension(0), "PNG");
  EXPECT_EQ(desc->get_extension(1), nullptr);
  EXPECT_EQ(*desc->get_required_device(0), PluginClass::CLASS_OPENGL_DEVICE);
  std::unique_ptr<Edit::DataBlockI> made(desc->create());
  auto* importer = static_cast<PNGImportC*>(made.get());
  EXPECT_EQ(importer->get_class_id(), PluginClass::CLASS_PNG_IMPORT);
  EXPECT_EQ(importer->get_super_class_id(), PluginClass::SUPERCLASS_IMAGE);
  EXPECT_EQ(importer->get_default_effect(), PluginClass::CLASS_IMAGE_EFFECT);
  const TivaTypes::BBox2C rect = importer->get_tex_rect();
  EXPECT_EQ(rect.min.x, 0.0f);
  EXPECT_EQ(rect.max.y, 1.0f);

  PNGImportC a, b, c;
  a.set_file_name("A.PNG");
  b.set_file_name("A.PNG");
  c.set_file_name("a.png");
  EXPECT_TRUE(a.equals(&b));
  EXPECT_FALSE(a.equals(&c));
}

}  // namespace
