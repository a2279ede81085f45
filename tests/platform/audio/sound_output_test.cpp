/*
 * Tests the sound outputs and the sound system built on them. SilentSoundOutputC counts played
 * frames from an injected clock, so FakeClock steps time exactly and frame counts can be checked
 * for starts, pauses, stops and seeks at 44100 frames a second. A sound system over such an output
 * then shows stream position, looping, clamping and error numbers on the decoded fixtures, with no
 * device and no waiting. Two tests go through the real init path: one asks for silent output
 * through an environment variable, the other uses SDL's dummy driver and polls with a deadline. A
 * sound system must be initialised before open, and a stream must be open before play.
 */
#include "platform/audio/sdl_sound_output.h"
#include "platform/audio/silent_sound_output.h"
#include "platform/audio/sound_error.h"
#include "platform/audio/sound_system.h"
#include "tone_analysis.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Platform::SilentSoundOutputC;
using Platform::SoundSystemC;

// A monotonic clock that only moves when the test says so.
struct FakeClock {
  // The lambda captures this, so the output reads the clock's current value on every call; the
  // FakeClock must outlive any output given its reader.
  std::chrono::nanoseconds now = 1000s;  // an arbitrary non-zero origin
  SilentSoundOutputC::NowFn reader() {
    return [this] { return now; };
  }
};

TEST(SilentSoundOutput, AdvancesWithTheClockAndHoldsWhilePausedOrStopped) {
  FakeClock clock;
  SilentSoundOutputC output(clock.reader());
  EXPECT_TRUE(output.is_silent());
  EXPECT_EQ(output.played_frames(), 0);
  clock.now += 5s;
  EXPECT_EQ(output.played_frames(), 0) << "nothing plays before start";

  ASSERT_EQ(output.start({}, false), Platform::SOUND_OK);
  EXPECT_EQ(output.played_frames(), 0);
  clock.now += 500ms;
  // 500 ms at 44100 Hz is 22050 frames; one more nanosecond is a tiny fraction of a frame, and the
  // count rounds it down.
  EXPECT_EQ(output.played_frames(), 22050);
  clock.now += 1ns;
  EXPECT_EQ(output.played_frames(), 22050) << "a partial frame is not played yet";

  output.set_paused(true);
  clock.now += 2s;
  EXPECT_EQ(output.played_frames(), 22050);
  output.set_paused(true);  // pausing twice must not lose the first pause's start
  clock.now += 1s;
  output.set_paused(false);
  clock.now += 250ms;
  // The 3 s spent paused across both set_paused(true) calls are left out, so only the 250 ms after
  // resuming adds 11025 frames.
  EXPECT_EQ(output.played_frames(), 22050 + 11025);

  output.stop();
  clock.now += 10s;
  // stop freezes the count at 22050 + 11025 = 33075, however long the clock runs on.
  EXPECT_EQ(output.played_frames(), 33075);
  output.set_paused(false);  // resuming a stopped output does nothing
  EXPECT_EQ(output.played_frames(), 33075);

  ASSERT_EQ(output.start({}, true), Platform::SOUND_OK);
  EXPECT_EQ(output.played_frames(), 0) << "start counts from zero again";
  clock.now += std::chrono::hours(30 * 24);
  // Thirty days is 2592000 s, which gives 114307200000 frames, well past 32-bit range, so the
  // count is compared as a 64-bit value.
  EXPECT_EQ(output.played_frames(), std::int64_t{30} * 24 * 3600 * 44100) << "a month of playing does not overflow";
}

TEST(SilentSoundOutput, SeekMovesTheFrameCountExactlyAndKeepsAPause) {
  FakeClock clock;
  SilentSoundOutputC output(clock.reader());
  // A seek before start has nothing to move and is refused.
  EXPECT_EQ(output.seek(100), Platform::SOUND_ERR_INVALID_PARAM) << "nothing plays yet";
  ASSERT_EQ(output.start({}, false), Platform::SOUND_OK);
  clock.now += 3s;
  // Frames that are no whole number of nanoseconds must read back exactly.
  for (const std::int64_t frame : {std::int64_t{0}, std::int64_t{1}, std::int64_t{44099}, std::int64_t{44101},
                                   std::int64_t{7} * 3600 * 44100 + 13}) {
    ASSERT_EQ(output.seek(frame), Platform::SOUND_OK);
    EXPECT_EQ(output.played_frames(), frame);
    clock.now += 500ms;
    // Each seek restarts the count at the given frame, including 7 h plus 13 frames, 1111320013;
    // 500 ms later it reads that frame plus 22050.
    EXPECT_EQ(output.played_frames(), frame + 22050);
  }
  output.set_paused(true);
  ASSERT_EQ(output.seek(441), Platform::SOUND_OK);
  clock.now += 2s;
  EXPECT_EQ(output.played_frames(), 441) << "a seek while paused stays paused";
  output.set_paused(false);
  clock.now += 10ms;
  // 10 ms at 44100 Hz is 441 frames, counted from the frame set by the seek made while paused.
  EXPECT_EQ(output.played_frames(), 441 + 441);
  EXPECT_EQ(output.seek(-1), Platform::SOUND_ERR_INVALID_PARAM);
  output.stop();
  // Negative frames, and any seek once stopped, are invalid parameters.
  EXPECT_EQ(output.seek(0), Platform::SOUND_ERR_INVALID_PARAM);
}

// A sound system over a silent output on the fake clock: the stream
// arithmetic (clamping, wrapping, ms) without a device or real time.
class SilentSoundSystemTest : public ::testing::Test {
protected:
  // init takes ownership of the silent output; clock is declared before sound, so it is built
  // first and destroyed after sound, and the reader never outlives it.
  void SetUp() override {
    ASSERT_EQ(sound.init(std::make_unique<SilentSoundOutputC>(clock.reader())), Platform::SOUND_OK);
  }
  FakeClock clock;
  SoundSystemC sound;
};

TEST_F(SilentSoundSystemTest, PositionStopsAtTheEndOfAStreamPlayedOnce) {
  ASSERT_EQ(sound.open_file(AudioTest::fixture("tone_44k_stereo.mp3")), Platform::SOUND_OK);
  EXPECT_TRUE(sound.is_silent());
  EXPECT_EQ(sound.length_ms(), 1000);
  clock.now += 300ms;
  EXPECT_EQ(sound.position_ms(), 0) << "not playing yet";
  ASSERT_EQ(sound.play(), Platform::SOUND_OK);
  clock.now += 400ms;
  EXPECT_EQ(sound.position_ms(), 400);
  clock.now += 5s;
  // A stream played once clamps at its 1000 ms length, even 5.4 s after play.
  EXPECT_EQ(sound.position_ms(), 1000);
  sound.close_stream();
  // close_stream drops the stream, so both position and length read 0.
  EXPECT_EQ(sound.position_ms(), 0);
  EXPECT_EQ(sound.length_ms(), 0);
}

TEST_F(SilentSoundSystemTest, LoopingStreamWrapsAndResampledStreamKeepsItsLength) {
  const std::vector<unsigned char> bytes = AudioTest::read_bytes(AudioTest::fixture("tone_48k_stereo.mp3"));
  ASSERT_EQ(sound.open_memory(bytes.data(), bytes.size(), true), Platform::SOUND_OK);
  // The third argument asks for looping; the 48 kHz stream still reports its own 750 ms length.
  EXPECT_EQ(sound.length_ms(), 750);
  ASSERT_EQ(sound.play(), Platform::SOUND_OK);
  clock.now += 700ms;
  EXPECT_EQ(sound.position_ms(), 700);
  clock.now += 300ms;
  // 1000 ms played in a 750 ms loop reads 1000 - 750 = 250.
  EXPECT_EQ(sound.position_ms(), 250);
  sound.set_paused(true);
  clock.now += 1s;
  EXPECT_EQ(sound.position_ms(), 250);
  sound.set_paused(false);
  ASSERT_EQ(sound.play(), Platform::SOUND_OK);
  EXPECT_EQ(sound.position_ms(), 0) << "play() starts over";
}

TEST_F(SilentSoundSystemTest, SetPositionReadsBackExactlyAndIsClampedToTheStream) {
  ASSERT_EQ(sound.open_file(AudioTest::fixture("tone_44k_stereo.mp3")), Platform::SOUND_OK);
  EXPECT_EQ(sound.set_position_ms(10), Platform::SOUND_ERR_INVALID_PARAM) << "not playing yet";
  ASSERT_EQ(sound.play(), Platform::SOUND_OK);
  const struct {
    std::int64_t asked, reads;
  } cases[] = {{0, 0}, {1, 1}, {333, 333}, {999, 999}, {-50, 0}, {5000, 1000}};
  for (const auto& c : cases) {
    ASSERT_EQ(sound.set_position_ms(c.asked), Platform::SOUND_OK);
    EXPECT_EQ(sound.position_ms(), c.reads) << c.asked;
  }
  ASSERT_EQ(sound.set_position_ms(200), Platform::SOUND_OK);
  clock.now += 300ms;
  // Play goes on from the set position: 200 + 300 = 500.
  EXPECT_EQ(sound.position_ms(), 500) << "playing on from the new position";
  sound.set_paused(true);
  ASSERT_EQ(sound.set_position_ms(100), Platform::SOUND_OK);
  clock.now += 1s;
  EXPECT_EQ(sound.position_ms(), 100) << "paused stays paused";
}

TEST_F(SilentSoundSystemTest, LoopingStreamWrapsOnFromASeek) {
  const std::vector<unsigned char> bytes = AudioTest::read_bytes(AudioTest::fixture("tone_48k_stereo.mp3"));
  ASSERT_EQ(sound.open_memory(bytes.data(), bytes.size(), true), Platform::SOUND_OK);
  ASSERT_EQ(sound.play(), Platform::SOUND_OK);
  ASSERT_EQ(sound.set_position_ms(700), Platform::SOUND_OK);
  clock.now += 100ms;
  // 700 ms plus 100 ms is 800, past the 750 ms loop, so it wraps to 800 - 750 = 50.
  EXPECT_EQ(sound.position_ms(), 50);
}

TEST_F(SilentSoundSystemTest, FailuresAreErrorNumbersAndLeaveNoStream) {
  // A second init on a system already initialised in SetUp is refused as busy, and play with no
  // stream is an invalid parameter.
  EXPECT_EQ(sound.init(SoundSystemC::Output::SILENT), Platform::SOUND_ERR_BUSY);
  EXPECT_EQ(sound.play(), Platform::SOUND_ERR_INVALID_PARAM);
  ASSERT_EQ(sound.open_file(AudioTest::fixture("tone_44k_stereo.mp3")), Platform::SOUND_OK);
  // A failed open replaces the old stream: nothing stale keeps playing.
  EXPECT_EQ(sound.open_file(AudioTest::fixture("missing.mp3")), Platform::SOUND_ERR_FILE_NOT_FOUND);
  EXPECT_FALSE(sound.has_stream());
  const char junk[] = "definitely not audio";
  EXPECT_EQ(sound.open_memory(junk, sizeof junk), Platform::SOUND_ERR_FILE_FORMAT);
  // A null pointer with zero size is rejected before any format check.
  EXPECT_EQ(sound.open_memory(nullptr, 0), Platform::SOUND_ERR_INVALID_PARAM);
  EXPECT_FALSE(sound.has_stream());
  EXPECT_EQ(sound.length_ms(), 0);

  sound.close();
  EXPECT_FALSE(sound.is_initialised());
  // After close the system is uninitialised, so opening and playing both fail until init is called
  // again.
  EXPECT_EQ(sound.open_file(AudioTest::fixture("tone_44k_stereo.mp3")), Platform::SOUND_ERR_UNINITIALISED);
  EXPECT_EQ(sound.play(), Platform::SOUND_ERR_UNINITIALISED);
}

TEST(SoundSystem, SilentOutputOnRequestIsAnnouncedOnOneLine) {
  ::setenv("KELVANTO_SILENT_AUDIO", "1", 1);
  SoundSystemC sound;
  ::testing::internal::CaptureStderr();
  // stderr is captured only around init, so the check sees just the notice that init prints.
  const int result = sound.init();
  const std::string said = ::testing::internal::GetCapturedStderr();
  ::unsetenv("KELVANTO_SILENT_AUDIO");
  ASSERT_EQ(result, Platform::SOUND_OK);
  EXPECT_TRUE(sound.is_silent());
  ASSERT_FALSE(said.empty());
  // The only newline must be the last character, so the notice is exactly one line.
  EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
  EXPECT_NE(said.find("without sound"), std::string::npos) << said;
}

// The device path through SDL's "dummy" driver, which consumes samples in
// real time without hardware. Waits for progress with a generous deadline;
// nothing asserts on speed.
TEST(SdlSoundOutput, DummyDeviceConsumesTheStream) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  SoundSystemC sound;
  // The variable is unset right after init, since init is the only step here that reads it.
  const int result = sound.init(SoundSystemC::Output::DEVICE);
  ::unsetenv("SDL_AUDIODRIVER");
  if (result != Platform::SOUND_OK) GTEST_SKIP() << "SDL has no dummy audio driver here";
  EXPECT_FALSE(sound.is_silent());
  ASSERT_EQ(sound.open_file(AudioTest::fixture("tone_22k_mono.mp3"), true), Platform::SOUND_OK);
  ASSERT_EQ(sound.play(), Platform::SOUND_OK);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  std::int64_t position = 0;
  // Polls every 5 ms for up to 20 s until the position leaves 0, so a slow machine still passes.
  while (position == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
    position = sound.position_ms();
  }
  EXPECT_GT(position, 0);
  // The 22 kHz mono fixture lasts 1500 ms and loops, so the first position seen must fall inside
  // it.
  EXPECT_LT(position, sound.length_ms());
  // A seek is heard at once: the position jumps there and goes on.
  ASSERT_EQ(sound.set_position_ms(1200), Platform::SOUND_OK);
  EXPECT_GE(sound.position_ms(), 1200);
  // The position right after the seek must sit at or just past 1200 ms, less than 200 ms on.
  EXPECT_LT(sound.position_ms(), 1400);
  sound.stop();
  const std::int64_t stopped = sound.position_ms();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(sound.position_ms(), stopped) << "a stopped stream does not advance";
}

}  // namespace
