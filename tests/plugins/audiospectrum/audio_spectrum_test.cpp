// Storage, time lookup and registration of the audio spectrum device.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "composition/tiva_system/time_context.h"
#include "foundation/plugin_class/factory.h"
#include "plugins/audiospectrum/audio_spectrum.h"
#include "plugins/audiospectrum/band_chunks.h"
#include "plugins/builtin_classes.h"

namespace {

using AudioSpectrumPlugin::AudioSpectrumC;
using namespace BandChunks;

// Gives each band and frame its own byte so that any misplaced byte is caught; the sum wraps at
// 256, for example band 1 at frame 2 gives 2*7 + 31 = 45.
std::uint8_t ramp(int band, std::uint32_t frame) { return static_cast<std::uint8_t>((frame * 7 + band * 31) & 0xFF); }

// Overwrites four bytes at the given offset in host byte order, with no bounds check, so the
// offset plus 4 must lie inside the buffer.
void put_u32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) { std::memcpy(&bytes[at], &v, 4); }

TEST(AudioSpectrumStorage, LoadsTheStoredLayoutAndSavesItBackUnchanged) {
  const std::vector<std::uint8_t> bytes = make_chunks(8, 100, ramp);
  // The counts chunk is a 12-byte header plus two 32-bit counts, which is 20 bytes; each band
  // chunk is a 12-byte header, a 4-byte float and one byte per frame, so 20 + 8 * 116 = 948.
  ASSERT_EQ(bytes.size(), 20u + 8u * (12u + 4u + 100u));
  LoadedS loaded = load_chunks(bytes);
  // A load that reads every chunk and reaches the end of the data reports IO_END, not IO_OK.
  EXPECT_EQ(loaded.result, FileIO::IO_END);
  AudioSpectrumC& s = *loaded.spectrum;
  ASSERT_EQ(s.get_band_count(), 8);
  EXPECT_EQ(s.get_frame_count(), 100u);
  for (int b = 0; b < 8; ++b)
    for (std::uint32_t j = 0; j < 100; ++j) ASSERT_EQ(s.get_band_data(b)[j], ramp(b, j)) << b << " " << j;
  // Band indices outside 0 to band count minus 1 give a null pointer, not an error.
  EXPECT_EQ(s.get_band_data(-1), nullptr);
  EXPECT_EQ(s.get_band_data(8), nullptr);
  // Saving the loaded device gives back the same bytes, so the saver writes the header, the float
  // and the level bytes exactly as the hand-built chunks lay them out.
  EXPECT_EQ(save_chunks(s), bytes);
}

TEST(AudioSpectrumStorage, AnalysedEnvelopesRoundTrip) {
  // This is half a second at 44100 Hz, which at the device's 60 envelope frames per second gives
  // the 30 frames checked below.
  std::vector<float> samples(44100 / 2);
  // A square wave that switches between 0.8 and -0.3 every 300 samples, so the envelopes are not
  // flat.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 300) % 2 ? 0.8f : -0.3f;
  AudioSpectrumC analysed;
  ASSERT_TRUE(analysed.analyse(5, samples.data(), static_cast<std::uint32_t>(samples.size()), 44100, 7));
  const std::vector<std::uint8_t> bytes = save_chunks(analysed);
  LoadedS loaded = load_chunks(bytes);
  ASSERT_EQ(loaded.result, FileIO::IO_END);
  ASSERT_EQ(loaded.spectrum->get_band_count(), 5);
  ASSERT_EQ(loaded.spectrum->get_frame_count(), 30u);
  for (int b = 0; b < 5; ++b)
    EXPECT_EQ(0, std::memcmp(loaded.spectrum->get_band_data(b), analysed.get_band_data(b), 30)) << b;
  EXPECT_EQ(save_chunks(*loaded.spectrum), bytes);
}

// Two bands of four frames, then a second band chunk with an unknown version, a chunk with an
// unknown id, and two extra band chunks.
TEST(AudioSpectrumStorage, SkipsUnknownChunksVersionsAndSurplusBands) {
  std::vector<std::uint8_t> bytes = make_chunks(2, 4, ramp);
  // The second band's chunk gets a version this program does not know, so
  // it is skipped and the next band chunk fills band 1 instead.
  const std::size_t second_band = 20 + 12 + 4 + 4;
  // The second band chunk starts after the 20-byte counts chunk and the first band chunk (12 + 4 +
  // 4 bytes); the word four bytes into its header is overwritten with version 2.
  put_u32(bytes, second_band + 4, 2);
  FileIO::SaveC extra;
  extra.begin(nullptr, 0);
  extra.begin_chunk(0x30, 1);  // unknown id
  extra.write_value(std::uint32_t{99});
  extra.end_chunk();
  // Each extra band chunk holds a float and four bytes of the fill value, one per frame; the first
  // fill lands in band 1, and the second, a third band, is dropped because the counts chunk
  // declares two.
  for (std::uint32_t fill : {0xFFFFFFFFu, 0xEEEEEEEEu}) {  // the second is beyond the band count
    extra.begin_chunk(0x20, 1);
    extra.write_value(0.0f);
    extra.write_value(fill);
    extra.end_chunk();
  }
  const std::vector<std::uint8_t> tail = extra.take();
  bytes.insert(bytes.end(), tail.begin(), tail.end());

  LoadedS loaded = load_chunks(bytes);
  EXPECT_EQ(loaded.result, FileIO::IO_END);
  ASSERT_EQ(loaded.spectrum->get_band_count(), 2);
  for (std::uint32_t j = 0; j < 4; ++j) {
    EXPECT_EQ(loaded.spectrum->get_band_data(0)[j], ramp(0, j));
    // Band 1 reads 0xFF from the first appended chunk rather than the ramp, which shows that the
    // chunk with version 2 was skipped.
    EXPECT_EQ(loaded.spectrum->get_band_data(1)[j], 0xFF);
  }
}

TEST(AudioSpectrumStorage, EveryTruncationFailsCleanlyOrKeepsTheWholeBands) {
  // Counts chunk: 20 bytes; each band chunk: 12 + 4 + 5 = 21 bytes.
  const std::vector<std::uint8_t> whole = make_chunks(3, 5, ramp);
  // Every strict prefix of the data, from empty to one byte short, is loaded; none may report
  // IO_OK, since the data is incomplete.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    LoadedS loaded = load_chunks(cut);
    EXPECT_NE(loaded.result, FileIO::IO_OK) << n;
    if (loaded.result != FileIO::IO_END) continue;
    // A cut between chunks (or too short for another header) reads as a
    // document that stores fewer bands than it declares.
    const int whole_bands = n < 20 ? 0 : static_cast<int>((n - 20) / 21);
    ASSERT_EQ(loaded.spectrum->get_band_count(), whole_bands) << n;
    // A cut that ends quietly must fall inside a 12-byte chunk header; cuts in the counts body (12
    // to 19) or in a band body must report an error.
    EXPECT_EQ((n < 20 ? n : (n - 20) % 21) < 12, true) << n << ": only a cut header may end the data quietly";
    for (int b = 0; b < whole_bands; ++b)
      for (std::uint32_t j = 0; j < 5; ++j) EXPECT_EQ(loaded.spectrum->get_band_data(b)[j], ramp(b, j)) << n;
  }
}

TEST(AudioSpectrumStorage, KeepsTheBandsStoredWhenMoreAreDeclared) {
  struct CaseS {
    const char* what;
    std::uint32_t bands;
    std::uint32_t frames;
    int kept;
  };
  // Two bands of five frames are stored; the counts chunk claims otherwise.
  const CaseS cases[] = {
      {"one band more than stored", 3, 5, 2},
      {"four billion bands", 0xFFFFFFFF, 5, 2},
      {"many bands of one frame", 0x10000000, 1, 2},
      {"fewer bands than stored", 1, 5, 1},
  };
  // The declared band count is never trusted: even 0xFFFFFFFF or 0x10000000 bands load only the
  // stored chunks, with no message, and a smaller count drops the surplus chunk.
  for (const CaseS& c : cases) {
    std::vector<std::uint8_t> bytes = make_chunks(2, 5, ramp);
    // Offsets 12 and 16 are the band count and the frame count, just after the counts chunk's
    // header.
    put_u32(bytes, 12, c.bands);
    put_u32(bytes, 16, c.frames);
    LoadedS loaded = load_chunks(bytes);
    EXPECT_EQ(loaded.result, FileIO::IO_END) << c.what;
    ASSERT_EQ(loaded.spectrum->get_band_count(), c.kept) << c.what;
    // A declared count above the stored bands is not reported as damage.
    EXPECT_EQ(loaded.messages, 0) << c.what;
    for (int b = 0; b < c.kept; ++b)
      for (std::uint32_t j = 0; j < c.frames; ++j)
        EXPECT_EQ(loaded.spectrum->get_band_data(b)[j], ramp(b, j)) << c.what;
    // At the default tempo frame 0 is t = 0; the missing bands read 0.
    loaded.spectrum->update(0, nullptr);
    // A level is the stored byte divided by 255.
    EXPECT_FLOAT_EQ(loaded.spectrum->get_band_level(0), ramp(0, 0) / 255.0f) << c.what;
    // Band 2 reads 0 whether it is missing from the data or beyond the declared count.
    EXPECT_EQ(loaded.spectrum->get_band_level(2), 0.0f) << c.what;
  }
}

TEST(AudioSpectrumStorage, RefusesBandsShorterThanTheFrameCountBeforeAllocating) {
  struct CaseS {
    const char* what;
    std::uint32_t bands;
    std::uint32_t frames;
  };
  const CaseS cases[] = {
      {"both counts huge", 0xFFFFFFFF, 0xFFFFFFFF},
      {"one band of four billion frames", 1, 0xFFFFFFFF},
      {"one frame more than stored", 2, 6},
  };
  // If the declared frame count is larger than the five bytes a band chunk holds, the whole load
  // fails with one message and no bands kept.
  for (const CaseS& c : cases) {
    std::vector<std::uint8_t> bytes = make_chunks(2, 5, ramp);
    put_u32(bytes, 12, c.bands);
    put_u32(bytes, 16, c.frames);
    LoadedS loaded = load_chunks(bytes);
    EXPECT_EQ(loaded.result, FileIO::IO_READ_ERROR) << c.what;
    EXPECT_EQ(loaded.spectrum->get_band_count(), 0) << c.what;
    EXPECT_EQ(loaded.messages, 1) << c.what;
    // After a failed load, update must not read band data that was never filled.
    loaded.spectrum->update(0, nullptr);  // must not touch missing data
  }
}

// With zero bands there is no band chunk to check the frame count against, so even 0xFFFFFFFF
// frames loads.
TEST(AudioSpectrumStorage, ZeroBandsWithAHugeFrameCountLoadsEmpty) {
  std::vector<std::uint8_t> bytes = make_chunks(2, 5, ramp);
  bytes.resize(20);  // only the counts chunk
  put_u32(bytes, 12, 0);
  put_u32(bytes, 16, 0xFFFFFFFF);
  LoadedS loaded = load_chunks(bytes);
  EXPECT_EQ(loaded.result, FileIO::IO_END);
  EXPECT_EQ(loaded.spectrum->get_band_count(), 0);
  loaded.spectrum->update(1000, nullptr);
  EXPECT_EQ(loaded.spectrum->get_band_level(0), 0.0f);
}

// A second counts chunk clears the two bands of 50 frames and starts again with one band of 3
// frames.
TEST(AudioSpectrumStorage, ASecondCountsChunkReplacesTheBands) {
  std::vector<std::uint8_t> bytes = make_chunks(2, 50, ramp);
  const std::vector<std::uint8_t> second = make_chunks(1, 3, [](int, std::uint32_t) { return std::uint8_t{200}; });
  bytes.insert(bytes.end(), second.begin(), second.end());
  LoadedS loaded = load_chunks(bytes);
  EXPECT_EQ(loaded.result, FileIO::IO_END);
  ASSERT_EQ(loaded.spectrum->get_band_count(), 1);
  EXPECT_EQ(loaded.spectrum->get_frame_count(), 3u);
  EXPECT_EQ(loaded.spectrum->get_band_data(0)[2], 200);
}

// 225 beats per minute with one division is 960 ticks per second: 16 ticks
// per envelope frame, so frame times are whole ticks.
class AudioSpectrumUpdate : public ::testing::Test {
protected:
  // 960 ticks per second divided by 60 frames per second gives 16.
  static constexpr std::int32_t TICKS_PER_FRAME = 16;
  static constexpr std::uint32_t FRAMES = 20;
  static std::uint8_t level(int band, std::uint32_t frame) {
    // Band 2 is always 255, so its level reads 1 at any frame.
    if (band == 2) return 255;
    // The largest value is at frame 19 of band 1, 10 + 209 + 1 = 220, so no byte wraps.
    return static_cast<std::uint8_t>(10 + frame * 11 + band);
  }
  void SetUp() override {
    loaded_ = load_chunks(make_chunks(3, FRAMES, level));
    ASSERT_EQ(loaded_.result, FileIO::IO_END);
  }
  AudioSpectrumC& spectrum() { return *loaded_.spectrum; }

  TivaSystem::TimeContextC time_{225, 1, 2};
  LoadedS loaded_;
};

// Each case gives the two frames p and q and the fraction r that a tick time should blend.
TEST_F(AudioSpectrumUpdate, InterpolatesBetweenFrames) {
  struct CaseS {
    const char* what;
    std::int32_t t;
    // level = (data[q] * r + data[p] * (1 - r)) / 255
    std::uint32_t p;
    std::uint32_t q;
    double r;
  };
  const std::int32_t f = TICKS_PER_FRAME;
  const CaseS cases[] = {
      {"frame 0", 0, 0, 1, 0.0},
      {"exactly frame 10", 10 * f, 10, 11, 0.0},
      {"halfway between 10 and 11", 10 * f + f / 2, 10, 11, 0.5},
      {"a quarter past 3", 3 * f + f / 4, 3, 4, 0.25},
      {"the last frame, clamped onto itself", (FRAMES - 1) * f + f / 2, FRAMES - 1, FRAMES - 1, 0.5},
      {"just before 0 extrapolates from frame 0", -f / 2, 0, 1, -0.5},
  };
  for (const CaseS& c : cases) {
    spectrum().update(c.t, &time_);
    for (int b = 0; b < 3; ++b) {
      const double expected = (level(b, c.q) * c.r + level(b, c.p) * (1.0 - c.r)) / 255.0;
      EXPECT_FLOAT_EQ(spectrum().get_band_level(b), static_cast<float>(expected)) << c.what << ", band " << b;
    }
  }
  // Exact frame and halfway, spelled out.
  spectrum().update(10 * f, &time_);
  EXPECT_FLOAT_EQ(spectrum().get_band_level(0), level(0, 10) / 255.0f);
  spectrum().update(10 * f + f / 2, &time_);
  // Dividing the sum by 510 is the mean of the two frames divided by 255.
  EXPECT_FLOAT_EQ(spectrum().get_band_level(1), (level(1, 10) + level(1, 11)) / 510.0f);
  // A full band stays at 1 wherever it is read.
  EXPECT_EQ(spectrum().get_band_level(2), 1.0f);
}

TEST_F(AudioSpectrumUpdate, TimesOutsideTheEnvelopeGiveZero) {
  const std::int32_t f = TICKS_PER_FRAME;
  // Times one frame or more before 0, at or after frame 20, and the extreme 32-bit values all give
  // 0; the extremes check that the conversion from ticks to frames does not overflow into range.
  for (std::int32_t t : {-f, -10 * f, static_cast<std::int32_t>(FRAMES) * f, 2147483647, -2147483647 - 1}) {
    // Frame 5 is read first so that each zero is a real change from a nonzero level.
    spectrum().update(5 * f, &time_);
    ASSERT_GT(spectrum().get_band_level(0), 0.0f);
    spectrum().update(t, &time_);
    for (int b = 0; b < 3; ++b) EXPECT_EQ(spectrum().get_band_level(b), 0.0f) << "t " << t << " band " << b;
  }
}

TEST_F(AudioSpectrumUpdate, ReadsAreRepeatableAndOddArgumentsAreHarmless) {
  spectrum().update(7 * TICKS_PER_FRAME + 3, &time_);
  const float first = spectrum().get_band_level(1);
  spectrum().update(7 * TICKS_PER_FRAME + 3, &time_);
  EXPECT_EQ(spectrum().get_band_level(1), first);
  // Band indices out of range read 0 rather than failing.
  EXPECT_EQ(spectrum().get_band_level(3), 0.0f);
  EXPECT_EQ(spectrum().get_band_level(-1), 0.0f);
  // A damaged document's zero tempo gives no envelope position at all.
  TivaSystem::TimeContextC no_tempo(0, 4, 2);
  spectrum().update(0, &no_tempo);
  EXPECT_EQ(spectrum().get_band_level(0), 0.0f);
  spectrum().update(100, &no_tempo);
  EXPECT_EQ(spectrum().get_band_level(0), 0.0f);
}

// The audio spectrum must be the last class registered by the built-in registration.
TEST(AudioSpectrumClass, IsTheLastBuiltInClassAndCreatesTheDevice) {
  PluginClass::FactoryC factory;
  Plugins::register_builtin_classes(factory);
  ASSERT_GT(factory.get_class_count(), 0);
  PluginClass::ClassDescC* desc = factory.get_class(factory.get_class_count() - 1);
  EXPECT_TRUE(desc->get_class_id() == PluginClass::CLASS_AUDIO_SPECTRUM);
  EXPECT_TRUE(desc->get_super_class_id() == PluginClass::SUPERCLASS_DEVICEDRIVER);
  EXPECT_STREQ(desc->get_name(), "Audio Spectrum");
  EXPECT_STREQ(desc->get_description(), "Audio Spectrum");
  EXPECT_STREQ(desc->get_help_name(), "help://create_scene.html");
  EXPECT_EQ(desc->get_class_type(), PluginClass::CLASS_TYPE_OTHER);

  auto* device = static_cast<TivaSystem::DeviceInterfaceI*>(
      factory.create_if(PluginClass::CLASS_AUDIO_SPECTRUM, PluginClass::is_device_family));
  ASSERT_NE(device, nullptr);
  EXPECT_TRUE(device->get_class_id() == PluginClass::CLASS_AUDIO_SPECTRUM);
  EXPECT_STREQ(device->get_class_name(), "Audio Spectrum");
  EXPECT_FALSE(device->is_driver());
  // The device gives no graphics device interface.
  EXPECT_EQ(device->query_interface(PluginClass::SUPERCLASS_GRAPHICSDEVICE), nullptr);
  // 60 envelope frames per second, which sets the frame counts used in the analysis above.
  EXPECT_EQ(static_cast<AudioSpectrumC*>(device)->get_frames_per_second(), 60);
  // The device was made by the factory, so it is released rather than deleted.
  device->release();
}

}  // namespace
