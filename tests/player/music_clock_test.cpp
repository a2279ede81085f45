/*
 * Exercises MusicClockC against a fake sound source that logs each call and answers from fields
 * the test sets, and a fake counter that replays queued readings at 1000 per second. A fixture
 * wires both to a reporter that collects messages. The intended order of calls is: set data or
 * path, open_music, start_clock, then current_time, stop_music and close_music. The tests pin down
 * how drift between counter and music moves the start time, how a wrapped loop is unwound, how
 * tempo becomes ticks, the order in which sources are tried, and which failures are reported or
 * only stored.
 */
#include "player/music_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace {

using Player::MusicClockC;

// Records what the clock asks of the sound library and answers from fields
// the test sets.
struct FakeSource final : Player::SoundSourceI {
  // A nonzero value is returned from init. The clock must then report it and open nothing.
  int init_error = 0;
  // Decides whether open_memory succeeds. Its result also becomes the open-stream flag.
  bool memory_opens = true;
  // Only these exact paths open; any other path fails and leaves no stream.
  std::vector<std::string> openable_files;  // open_file succeeds for these
  // The position and length below are only seen while a stream is open; otherwise the fake answers
  // 0.
  std::int64_t position = 0;
  std::int64_t length = 0;
  int open_error = 0;  // what last_open_error answers

  bool stream = false;
  // Every call is logged in order, so tests compare the whole sequence, including calls that must
  // not happen.
  std::vector<std::string> calls;
  // The pointer and size are captured so a test can check that the caller's own block address
  // reached the source.
  const void* opened_data = nullptr;
  std::int32_t opened_size = 0;

  int init() override {
    calls.push_back("init");
    return init_error;
  }
  void shutdown() override { calls.push_back("shutdown"); }
  bool open_memory(const void* data, std::int32_t size) override {
    calls.push_back("open_memory");
    opened_data = data;
    opened_size = size;
    stream = memory_opens;
    return stream;
  }
  bool open_file(const std::string& path) override {
    calls.push_back("open_file " + path);
    stream = std::find(openable_files.begin(), openable_files.end(), path) != openable_files.end();
    return stream;
  }
  void close_stream() override {
    calls.push_back("close_stream");
    stream = false;
  }
  bool has_stream() const override { return stream; }
  int last_open_error() const override { return open_error; }
  void play_from_start() override { calls.push_back("play"); }
  void stop() override { calls.push_back("stop"); }
  std::int64_t position_ms() override { return stream ? position : 0; }
  std::int64_t length_ms() override { return stream ? length : 0; }
};

// Milliseconds at frequency 1000; each read takes the next queued value, the
// last one repeating, so a test can tell a fresh reading from a reused one.
struct FakeCounter final : Player::HighResCounterI {
  // Mutable because counter() is const but consumes the queue. It starts at {0}.
  mutable std::deque<std::uint64_t> readings{0};
  std::uint64_t counter() const override {
    const std::uint64_t value = readings.front();
    // The last value is never popped, so repeated reads keep returning it. An unread queued value
    // shows that a reading was not taken.
    if (readings.size() > 1) readings.pop_front();
    return value;
  }
  std::uint64_t frequency() const override { return 1000; }
  // Replaces the whole queue. This is how a test sets the next counter reading or readings.
  void set(std::initializer_list<std::uint64_t> values) { readings = values; }
};

struct Reported {
  std::string caption;
  std::string text;
};

class MusicClockTest : public ::testing::Test {
protected:
  // The lambda appends to reported. reported is declared before clock, so it already exists when
  // clock's initializer calls reporter().
  MusicClockC::ErrorReporter reporter() {
    return [this](std::string_view caption, std::string_view text) {
      reported.push_back({std::string(caption), std::string(text)});
    };
  }
  // An open stream of `length` ms, started at counter time `start` ms.
  void start_playing(std::int64_t length, std::uint64_t start, double tps = 2048.0) {
    source.length = length;
    clock.set_music_data(music, sizeof music);
    ASSERT_TRUE(clock.open_music());
    counter.set({start});
    clock.start_clock(tps);
  }

  // Only the address and size of this block matter to the fake.
  const unsigned char music[4] = {0xFF, 0xFB, 0x90, 0x00};
  FakeSource source;
  FakeCounter counter;
  std::vector<Reported> reported;
  // Declared last, because members initialise in order and the clock binds source, counter and
  // reported.
  MusicClockC clock{source, counter, reporter()};
};

// Drift of 50 ms or less leaves the start alone. Beyond that, the start moves by a tenth of the
// drift, truncated toward zero. For drift 57: 5.7 becomes 5, the start goes to 10005, and at one
// tick per ms the time is 15000 − 10005 = 4995. For 1234 the move is 123.
TEST_F(MusicClockTest, SteersATenthOfTheDriftTruncatedPastTheThreshold) {
  struct Case {
    std::int64_t drift;  // counter time minus music time, ms
    std::int64_t start_moves_by;
  };
  const Case cases[] = {
      {80, 8}, {-80, -8}, {50, 0}, {-50, 0}, {51, 5}, {57, 5}, {-57, -5}, {0, 0}, {-51, -5}, {1234, 123},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("drift " + std::to_string(c.drift));
    // A fresh clock for each row keeps one row's steering from carrying into the next.
    MusicClockC steered(source, counter, reporter());
    steered.set_music_data(music, sizeof music);
    source.length = 100000;
    ASSERT_TRUE(steered.open_music());
    counter.set({10000});
    steered.start_clock(1000.0);  // one tick per ms
    // The music sits drift ms behind the 5000 ms that have elapsed on the counter.
    source.position = 5000 - c.drift;
    counter.set({15000});
    const std::int32_t ticks = steered.current_time();
    EXPECT_EQ(steered.start_time_ms(), 10000 + c.start_moves_by);
    EXPECT_EQ(ticks, 5000 - c.start_moves_by);
  }
}

// Once it steers, the clock takes a second counter reading. With 1100 and music at 1000 the drift
// is 100, so the start moves by 10, and the second reading gives 1103 − 10. In the next case the
// elapsed time is 1150 − 10 = 1140, which matches the music, so only 1150 is read and 1199 stays
// queued.
TEST_F(MusicClockTest, TimeAfterSteeringComesFromAFreshCounterReading) {
  start_playing(100000, 0, 1000.0);
  source.position = 1000;
  counter.set({1100, 1103});  // drift 100 → start moves 10; then 3 ms pass
  EXPECT_EQ(clock.current_time(), 1103 - 10);
  // Within the threshold the one reading serves both purposes.
  counter.set({1150, 1199});
  source.position = 1140;
  EXPECT_EQ(clock.current_time(), 1150 - 10);
}

// When the position drops below the last one seen, the length is added. So 30 reads as 10030,
// which matches the counter, and the start stays at 0. After reset_last_music_position, 40 is
// taken as 40 and not as 10040.
TEST_F(MusicClockTest, LoopedMusicPositionIsReadAsPositionPlusLength) {
  start_playing(10000, 0, 1000.0);
  source.position = 9990;
  counter.set({9990});
  EXPECT_EQ(clock.current_time(), 9990);
  EXPECT_EQ(clock.last_music_position_ms(), 9990);

  source.position = 30;  // the stream wrapped
  counter.set({10030});
  EXPECT_EQ(clock.current_time(), 10030) << "no drift: the wrap is accounted for";
  EXPECT_EQ(clock.start_time_ms(), 0);
  EXPECT_EQ(clock.last_music_position_ms(), 10030);

  clock.reset_last_music_position();
  counter.set({10040});
  source.position = 40;
  clock.current_time();
  EXPECT_EQ(clock.last_music_position_ms(), 40);
}

// With the second argument 4, the rate scales with the tempo from 2048 at 120: 136 × 2048 / 120 ≈
// 2321.0667. From an origin of 500 and a counter of 2000, 1.5 s matches the music and gives
// 3481.6, truncated to 3481.
TEST_F(MusicClockTest, TicksFollowTheTempo) {
  EXPECT_DOUBLE_EQ(MusicClockC::ticks_per_second(120, 4), 2048.0);
  EXPECT_NEAR(MusicClockC::ticks_per_second(136, 4), 2321.0667, 1e-4);

  start_playing(192000, 500, MusicClockC::ticks_per_second(136, 4));
  source.position = 1500;
  counter.set({2000});
  EXPECT_EQ(clock.current_time(), 3481);
  EXPECT_EQ(clock.get_music_length_ticks(), 445644);  // 192 s × 2321.0666…, truncated
}

// An elapsed time of −1 ms at 2.048 ticks per ms is −2.048. The result is −2, truncated toward
// zero and not floored to −3.
TEST_F(MusicClockTest, TimeBeforeTheOriginTruncatesTowardsZero) {
  start_playing(100000, 1000, 2048.0);
  counter.set({999});                   // 1 ms before the origin, music at 0: within the threshold
  EXPECT_EQ(clock.current_time(), -2);  // -2.048 ticks
}

// When both are given, memory is tried first. A failed memory open neither falls back to the path
// nor reports anything, and the length stays 0.
TEST_F(MusicClockTest, OpensTheMusicFromMemoryFirst) {
  clock.set_music_data(music, sizeof music);
  clock.set_music_path("music.mp3");
  EXPECT_TRUE(clock.open_music());
  EXPECT_EQ(source.calls, (std::vector<std::string>{"init", "open_memory"}));
  EXPECT_EQ(source.opened_data, music);
  EXPECT_EQ(source.opened_size, 4);

  // A block that does not open is not replaced by the path.
  FakeSource failing;
  failing.memory_opens = false;
  MusicClockC other(failing, counter, reporter());
  other.set_music_data(music, sizeof music);
  other.set_music_path("music.mp3");
  EXPECT_FALSE(other.open_music());
  EXPECT_EQ(failing.calls, (std::vector<std::string>{"init", "open_memory"}));
  EXPECT_EQ(other.get_music_length_ticks(), 0);
  EXPECT_TRUE(reported.empty());
}

// With only a path, an empty path stops after init and still succeeds. Otherwise close_stream
// comes first, then the stored path. If that fails and the path has a '/' or '\\' part, the text
// after the last separator is tried. A bare name that fails is not tried again.
TEST_F(MusicClockTest, StoredPathFallsBackToTheBareFileName) {
  struct Case {
    const char* path;
    std::vector<std::string> openable;
    bool opened;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"", {}, true, {"init"}},
      {"demo/music.mp3", {"demo/music.mp3"}, true, {"init", "close_stream", "open_file demo/music.mp3"}},
      {"C:\\demos\\party\\tune.mp3",
       {"tune.mp3"},
       true,
       {"init", "close_stream", "open_file C:\\demos\\party\\tune.mp3", "open_file tune.mp3"}},
      {"/home/author/work/tune.mp3",
       {"tune.mp3"},
       true,
       {"init", "close_stream", "open_file /home/author/work/tune.mp3", "open_file tune.mp3"}},
      {"gone/tune.mp3", {}, false, {"init", "close_stream", "open_file gone/tune.mp3", "open_file tune.mp3"}},
      {"tune.mp3", {}, false, {"init", "close_stream", "open_file tune.mp3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FakeSource fake;
    fake.openable_files = c.openable;
    MusicClockC opened(fake, counter, reporter());
    opened.set_music_path(c.path);
    EXPECT_EQ(opened.open_music(), c.opened);
    EXPECT_EQ(fake.calls, c.calls);
  }
  EXPECT_TRUE(reported.empty());
}

// A decode failure appends the source's error text in parentheses. Data that opens but has zero
// length still makes open_music return true, yet it counts as a failure that "holds no sound".
// When says is empty, find always matches, and the last check then requires an empty text.
TEST_F(MusicClockTest, MusicThatIsGivenButDoesNotPlayIsAFailureWithAReason) {
  struct CaseS {
    const char* what;
    bool data;
    bool opens;
    std::int64_t length;
    int open_error;
    bool failed;
    const char* says;
  };
  const CaseS cases[] = {
      {"data that decodes", true, true, 60000, 0, false, ""},
      {"data that does not decode", true, false, 0, 10, true, "its MP3 data does not decode (Unknown file format)"},
      {"data that decodes to nothing", true, true, 0, 0, true, "its MP3 data does not decode (it holds no sound)"},
      {"a stored path that does not open", false, false, 0, 9, true,
       "'gone/tune.mp3' does not open as MP3 (File not found)"},
      {"a stored path that plays", false, true, 1000, 0, false, ""},
  };
  for (const CaseS& c : cases) {
    FakeSource fake;
    fake.memory_opens = c.opens;
    // In cases where opening should work, the stored path is made openable too, so the path row
    // can play.
    if (c.opens) fake.openable_files = {"gone/tune.mp3"};
    fake.length = c.length;
    fake.open_error = c.open_error;
    MusicClockC opened(fake, counter, reporter());
    if (c.data)
      opened.set_music_data(music, sizeof music);
    else
      opened.set_music_path("gone/tune.mp3");
    EXPECT_EQ(opened.open_music(), c.opens) << c.what;
    EXPECT_EQ(opened.music_failed(), c.failed) << c.what;
    EXPECT_NE(opened.music_failure_text().find(c.says), std::string::npos)
        << c.what << ": " << opened.music_failure_text();
    EXPECT_EQ(opened.music_failure_text().empty(), !c.failed) << c.what;
  }
  // No music at all is no failure: the run simply ends at once.
  MusicClockC silent(source, counter, reporter());
  EXPECT_TRUE(silent.open_music());
  EXPECT_FALSE(silent.music_failed());
  EXPECT_TRUE(reported.empty());
}

// The init failure is reported once, under the caption "Sound Error". music_failed is set, but the
// failure text stays empty so the failure is not told twice. Later calls must not reach the source
// at all, not even shutdown.
TEST_F(MusicClockTest, SoundThatDoesNotInitialiseIsReportedAndEndsTheRunAtOnce) {
  source.init_error = 3;
  clock.set_music_data(music, sizeof music);
  EXPECT_FALSE(clock.open_music());
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].caption, "Sound Error");
  EXPECT_EQ(reported[0].text, "Error initializing output device.");
  // A failure, but told already: no second message.
  EXPECT_TRUE(clock.music_failed());
  EXPECT_TRUE(clock.music_failure_text().empty());

  clock.start_clock(2048.0);
  EXPECT_EQ(clock.get_music_length_ticks(), 0);
  clock.stop_music();
  clock.close_music();
  EXPECT_EQ(source.calls, (std::vector<std::string>{"init"})) << "nothing to play, stop or close";
}

// 60 s × 2048 = 122880 ticks. start_clock is what issues "play". After close, a second close adds
// no calls.
TEST_F(MusicClockTest, LifecycleCallsTheSourceInOrder) {
  start_playing(60000, 0);
  EXPECT_EQ(clock.get_music_length_ticks(), 60 * 2048);
  clock.stop_music();
  clock.close_music();
  clock.close_music();  // a second close is harmless
  EXPECT_EQ(source.calls,
            (std::vector<std::string>{"init", "open_memory", "play", "stop", "close_stream", "shutdown"}));
}

// Neither data nor path: only init reaches the source, and the length stays 0.
TEST_F(MusicClockTest, WithoutMusicTheClockRunsOnTheCounter) {
  ASSERT_TRUE(clock.open_music());  // neither data nor path
  counter.set({0});
  clock.start_clock(1000.0);
  EXPECT_EQ(clock.get_music_length_ticks(), 0);
  EXPECT_EQ(source.calls, (std::vector<std::string>{"init"})) << "nothing to play";
}

// An exact match is required, including the trailing space of error 12. Numbers outside the table,
// such as 19 and −1, give "Unknown error".
TEST(MusicErrorText, KnownNumbersHaveTheirTextsOthersAreUnknown) {
  struct Case {
    int error;
    const char* text;
  };
  const Case cases[] = {
      {0, "No errors"},           {3, "Error initializing output device."},
      {9, "File not found"},      {10, "Unknown file format"},
      {12, "Not enough memory "}, {18, "Required Mediaplayer codec is not installed"},
      {19, "Unknown error"},      {-1, "Unknown error"},
  };
  for (const Case& c : cases) EXPECT_STREQ(MusicClockC::music_error_text(c.error), c.text) << c.error;
}

}  // namespace
