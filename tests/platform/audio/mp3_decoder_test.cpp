/*
 * Tests the MP3 decoder against 440 Hz tone fixtures: header length and format, float and 16-bit
 * decoding, resampling to 44100 Hz stereo for playback, mono mixing, seeking, and error numbers on
 * bad input. Tone content is judged by tone_amplitude at 440 Hz and at 330 and 880 Hz, so a result
 * passes only with the right pitch at the right level. A decoder is opened with open_file or
 * open_memory before any decode, length or seek call. One that failed to open reports
 * SOUND_ERR_UNINITIALISED from decode_all, and -1 from read.
 */
#include "platform/audio/mp3_decoder.h"
#include "platform/audio/sound_error.h"
#include "tone_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>

namespace {

using AudioTest::fixture;
using AudioTest::tone_amplitude;
using Platform::Mp3DecoderC;
using Platform::PcmF32C;
using Platform::PcmS16C;

// One fixture per case: the rate, channel count and length in milliseconds the decoder must report
// for it.
struct ToneCase {
  const char* file;
  int rate;
  int channels;
  std::int64_t length_ms;
};

// Lets gtest print a failing parameter as its file name rather than as raw bytes.
void PrintTo(const ToneCase& tone, std::ostream* os) { *os << tone.file; }

// The tones are 440 Hz sines at amplitude 0.5 (see CMakeLists.txt).
constexpr ToneCase TONES[] = {
    {"tone_44k_stereo.mp3", 44100, 2, 1000},
    {"tone_22k_mono.mp3", 22050, 1, 1500},
    {"tone_48k_stereo.mp3", 48000, 2, 750},
};

// A 440 Hz sine of amplitude ~0.5 on every channel, with nothing much at the
// neighbouring frequencies: not silence, not noise, not the wrong pitch.
void expect_tone(const PcmF32C& pcm, const std::string& what) {
  for (int c = 0; c < pcm.channels; ++c) {
    SCOPED_TRACE(what + " channel " + std::to_string(c));
    EXPECT_NEAR(tone_amplitude(pcm, c, 440.0), 0.5, 0.03);
    // Both neighbouring frequencies must stay under 0.02, a twenty-fifth of the expected 0.5, so a
    // tone near 440 Hz or with heavy harmonics fails.
    EXPECT_LT(tone_amplitude(pcm, c, 330.0), 0.02);
    EXPECT_LT(tone_amplitude(pcm, c, 880.0), 0.02);
  }
}

class DecoderToneTest : public ::testing::TestWithParam<ToneCase> {};

TEST_P(DecoderToneTest, DecodesExactLengthAndTheTone) {
  const ToneCase& tone = GetParam();
  Mp3DecoderC decoder;
  ASSERT_EQ(decoder.open_file(fixture(tone.file)), Platform::SOUND_OK);
  EXPECT_EQ(decoder.sample_rate(), tone.rate);
  EXPECT_EQ(decoder.channels(), tone.channels);
  EXPECT_EQ(decoder.length_ms(), tone.length_ms);
  // Frames follow from milliseconds with the multiplication first: 1500 ms at 22050 Hz gives 1500
  // * 22050 / 1000 = 33075, and 750 ms at 48000 Hz gives 36000, with no remainder lost.
  EXPECT_EQ(decoder.length_frames(), tone.length_ms * tone.rate / 1000);

  PcmF32C pcm;
  ASSERT_EQ(decoder.decode_all(pcm), Platform::SOUND_OK);
  EXPECT_EQ(pcm.sample_rate, tone.rate);
  EXPECT_EQ(pcm.channels, tone.channels);
  EXPECT_EQ(pcm.frames(), decoder.length_frames());
  expect_tone(pcm, tone.file);
}

TEST_P(DecoderToneTest, PlaybackFormatIs44100StereoWithTheSameToneAndDuration) {
  const ToneCase& tone = GetParam();
  Mp3DecoderC decoder;
  ASSERT_EQ(decoder.open_file(fixture(tone.file)), Platform::SOUND_OK);
  PcmS16C pcm;
  ASSERT_EQ(decoder.decode_for_playback(pcm, 44100), Platform::SOUND_OK);
  EXPECT_EQ(pcm.sample_rate, 44100);
  EXPECT_EQ(pcm.channels, 2);
  // Rate conversion may round the length by a frame.
  EXPECT_NEAR(static_cast<double>(pcm.frames()), tone.length_ms * 44.1, 2.0);
  const PcmF32C as_float = AudioTest::to_float(pcm);
  expect_tone(as_float, tone.file);
  // A mono source is copied to both output channels, so in the interleaved left, right samples
  // each even index must equal the one after it.
  if (tone.channels == 1) {
    for (std::size_t f = 0; f < pcm.samples.size(); f += 2)
      ASSERT_EQ(pcm.samples[f], pcm.samples[f + 1]) << "frame " << f / 2;
  }
}

TEST_P(DecoderToneTest, MonoMixIsTheMeanOfTheChannels) {
  const ToneCase& tone = GetParam();
  Mp3DecoderC decoder;
  ASSERT_EQ(decoder.open_file(fixture(tone.file)), Platform::SOUND_OK);
  PcmF32C all;
  ASSERT_EQ(decoder.decode_all(all), Platform::SOUND_OK);

  PcmF32C mono;
  ASSERT_EQ(Mp3DecoderC::decode_file_mono(fixture(tone.file), mono), Platform::SOUND_OK);
  EXPECT_EQ(mono.sample_rate, tone.rate);
  ASSERT_EQ(mono.channels, 1);
  ASSERT_EQ(mono.frames(), all.frames());
  // Every 97th frame is checked: the mono sample must equal the sum of that frame's interleaved
  // channels divided by the channel count, to within 1e-6.
  for (std::int64_t f = 0; f < mono.frames(); f += 97) {
    float sum = 0.0f;
    for (int c = 0; c < all.channels; ++c) sum += all.samples[static_cast<std::size_t>(f * all.channels + c)];
    ASSERT_NEAR(mono.samples[static_cast<std::size_t>(f)], sum / static_cast<float>(all.channels), 1e-6f)
        << "frame " << f;
  }
}

// Names each instance after the fixture up to its first dot, such as tone_44k_stereo.
INSTANTIATE_TEST_SUITE_P(Tones, DecoderToneTest, ::testing::ValuesIn(TONES), [](const auto& info) {
  std::string name = info.param.file;
  return name.substr(0, name.find('.'));
});

TEST(Mp3Decoder, MemoryFileSixteenBitAndSeekingAllAgree) {
  const std::string path = fixture("tone_44k_stereo.mp3");
  Mp3DecoderC from_file;
  ASSERT_EQ(from_file.open_file(path), Platform::SOUND_OK);
  PcmF32C reference;
  ASSERT_EQ(from_file.decode_all(reference), Platform::SOUND_OK);

  const std::vector<unsigned char> bytes = AudioTest::read_bytes(path);
  Mp3DecoderC from_memory;
  ASSERT_EQ(from_memory.open_memory(bytes.data(), bytes.size()), Platform::SOUND_OK);
  EXPECT_EQ(from_memory.length_frames(), from_file.length_frames());
  PcmS16C s16;
  ASSERT_EQ(from_memory.decode_all(s16), Platform::SOUND_OK);
  // The 16-bit decode is the float decode scaled by 32767, within one step for rounding, and holds
  // the same number of interleaved samples.
  ASSERT_EQ(s16.samples.size(), reference.samples.size());
  for (std::size_t i = 0; i < s16.samples.size(); ++i)
    ASSERT_NEAR(s16.samples[i], reference.samples[i] * 32767.0f, 1.0f) << "sample " << i;

  // Seeking back lands on exactly the same frame as decoding straight through.
  constexpr std::int64_t FRAME = 12345;
  ASSERT_EQ(from_memory.seek_frame(FRAME), Platform::SOUND_OK);
  EXPECT_EQ(from_memory.tell_frame(), FRAME);
  std::vector<float> block(2 * 1000);
  ASSERT_EQ(from_memory.read(block.data(), 1000), 1000);
  // Stereo interleaves two samples per frame, so frame 12345 starts at reference sample 2 * 12345
  // = 24690, and the 1000 frames read fill 2000 floats.
  EXPECT_TRUE(std::equal(block.begin(), block.end(), reference.samples.begin() + 2 * FRAME));

  // Reading on past the end yields what is left, then 0.
  ASSERT_EQ(from_memory.seek_frame(reference.frames() - 10), Platform::SOUND_OK);
  // Seeking to 10 frames before the end leaves only 10, so a 1000-frame read returns 10 and the
  // next read returns 0.
  EXPECT_EQ(from_memory.read(block.data(), 1000), 10);
  EXPECT_EQ(from_memory.read(block.data(), 1000), 0);
}

TEST(Mp3Decoder, TruncatedStreamDecodesWhatIsThere) {
  std::vector<unsigned char> bytes = AudioTest::read_bytes(fixture("tone_44k_stereo.mp3"));
  // Half the bytes still hold a decodable start; the length estimate then lies between 200 ms and
  // the full 1000 ms, and decoding may give fewer frames than estimated but never more.
  bytes.resize(bytes.size() / 2);
  Mp3DecoderC decoder;
  ASSERT_EQ(decoder.open_memory(bytes.data(), bytes.size()), Platform::SOUND_OK);
  EXPECT_GT(decoder.length_ms(), 200);
  EXPECT_LT(decoder.length_ms(), 1000);
  PcmF32C pcm;
  ASSERT_EQ(decoder.decode_all(pcm), Platform::SOUND_OK);
  EXPECT_GT(pcm.frames(), 0);
  EXPECT_LE(pcm.frames(), decoder.length_frames());
}

TEST(Mp3Decoder, BadInputIsAnErrorNumber) {
  const std::string text = "This is not an MP3 file, just some words in a buffer.\n";
  std::vector<unsigned char> words;
  for (int i = 0; i < 200; ++i) words.insert(words.end(), text.begin(), text.end());
  const std::vector<unsigned char> zeros(64 * 1024, 0);
  const unsigned char one_byte = 0xFF;

  struct Case {
    const char* name;
    const void* data;
    std::size_t size;
    int error;
  };
  // A null pointer or a zero size is rejected as an invalid parameter before any data is read;
  // data that holds no stream is a format error.
  const Case cases[] = {
      {"null", nullptr, 100, Platform::SOUND_ERR_INVALID_PARAM},
      {"empty", words.data(), 0, Platform::SOUND_ERR_INVALID_PARAM},
      {"text", words.data(), words.size(), Platform::SOUND_ERR_FILE_FORMAT},
      {"zeros", zeros.data(), zeros.size(), Platform::SOUND_ERR_FILE_FORMAT},
      {"one sync byte", &one_byte, 1, Platform::SOUND_ERR_FILE_FORMAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mp3DecoderC decoder;
    EXPECT_EQ(decoder.open_memory(c.data, c.size), c.error);
    EXPECT_EQ(decoder.last_error(), c.error);
    // A failed open leaves the decoder closed with a length of 0, and last_error repeats the
    // returned number.
    EXPECT_FALSE(decoder.is_open());
    EXPECT_EQ(decoder.length_ms(), 0);
  }

  Mp3DecoderC decoder;
  EXPECT_EQ(decoder.open_file(fixture("no_such_file.mp3")), Platform::SOUND_ERR_FILE_NOT_FOUND);
  PcmF32C pcm;
  // The failed open_file leaves this decoder unopened, so decode_all is uninitialised and read
  // returns -1 rather than a frame count.
  EXPECT_EQ(decoder.decode_all(pcm), Platform::SOUND_ERR_UNINITIALISED);
  float sample = 0.0f;
  EXPECT_EQ(decoder.read(&sample, 1), -1);
  EXPECT_EQ(Mp3DecoderC::decode_file_mono(fixture("no_such_file.mp3"), pcm), Platform::SOUND_ERR_FILE_NOT_FOUND);
  // The static mono helper reports the missing file and leaves pcm with no samples.
  EXPECT_TRUE(pcm.samples.empty());
}

}  // namespace
