// Playback under the keyboard's control, over a clock whose counter and
// music only move when the test says: seeks, pauses, markers, the loop and
// frame steps, with the clock's time and the music's position checked to
// the tick and the millisecond.
#include "player/playback_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_music.h"

namespace {

using Platform::KeyE;
using Player::PlaybackCommandE;

constexpr double TPS = 2048.0;  // 120 bpm, 4 divisions: 2048 ticks per second
constexpr std::int32_t SECOND = 2048;
constexpr std::int64_t MUSIC_MS = 60000;

class PlaybackControllerTest : public ::testing::Test {
protected:
  void SetUp() override {
    clock.set_music_data(music, sizeof music);
    ASSERT_TRUE(clock.open_music());
    clock.start_clock(TPS);
    controller.set_timeline(TPS, clock.get_music_length_ticks(), {10 * SECOND, 2 * SECOND, 5 * SECOND});
  }
  void pass_ms(std::uint64_t ms) { counter.ms += ms; }
  void press(KeyE key, bool repeat = false) { controller.handle_key(key, repeat); }
  // Composition time and where the music is, which must agree.
  void expect_at(std::int32_t ticks, const std::string& what) {
    EXPECT_EQ(controller.frame_time(), ticks) << what;
    EXPECT_EQ(source.position_ms(), static_cast<std::int64_t>(ticks) * 1000 / SECOND) << what;
  }

  const unsigned char music[4] = {0xFF, 0xFB, 0x90, 0x00};
  FakeMusic::CounterS counter;
  FakeMusic::SourceS source{counter, MUSIC_MS};
  Player::MusicClockC clock{source, counter};
  Player::PlaybackControllerC controller{clock};
};

TEST_F(PlaybackControllerTest, ArrowsSeekTheClockAndTheMusicAtOnce) {
  pass_ms(5000);
  expect_at(5 * SECOND, "playing from the start");
  const struct {
    KeyE key;
    std::int32_t to;
  } steps[] = {
      {KeyE::RIGHT, 6 * SECOND}, {KeyE::LEFT, 5 * SECOND}, {KeyE::UP, 15 * SECOND},
      {KeyE::DOWN, 5 * SECOND},  {KeyE::DOWN, 0},  // clamped at the start
      {KeyE::LEFT, 0},                             //
      {KeyE::UP, 10 * SECOND},                     //
  };
  for (const auto& step : steps) {
    press(step.key);
    expect_at(step.to, "after key " + std::to_string(static_cast<int>(step.key)));
  }
  // Nothing is left to steer: time goes on from the seek with the counter.
  pass_ms(250);
  expect_at(10 * SECOND + SECOND / 4, "250 ms later");
  EXPECT_EQ(clock.start_time_ms(), static_cast<std::int64_t>(counter.ms) - 10250);

  // Past the end: held on the last tick, paused, music at its end.
  for (int i = 0; i < 6; ++i) press(KeyE::UP);
  EXPECT_EQ(controller.frame_time(), controller.last_tick());
  EXPECT_TRUE(controller.is_paused());
  EXPECT_EQ(controller.last_tick(), 60 * SECOND - 1);
}

TEST_F(PlaybackControllerTest, PauseHoldsTimeAndMusicAndResumesWhereItHeld) {
  pass_ms(3000);
  press(KeyE::SPACE);
  EXPECT_TRUE(controller.is_paused());
  EXPECT_TRUE(source.paused());
  pass_ms(4000);
  expect_at(3 * SECOND, "paused");
  press(KeyE::SPACE, true);  // a held Space does not flicker
  EXPECT_TRUE(controller.is_paused());
  // Seeking while paused stays paused, at the exact tick.
  press(KeyE::RIGHT);
  expect_at(4 * SECOND, "sought while paused");
  EXPECT_TRUE(controller.is_paused());
  press(KeyE::SPACE);
  EXPECT_FALSE(controller.is_paused());
  EXPECT_FALSE(source.paused());
  pass_ms(500);
  expect_at(4 * SECOND + SECOND / 2, "resumed");
}

TEST_F(PlaybackControllerTest, PeriodStepsOneFrameWhilePausedAndPausesWhilePlaying) {
  pass_ms(1000);
  press(KeyE::PERIOD);
  EXPECT_TRUE(controller.is_paused()) << "the first step stops the picture where it is";
  EXPECT_EQ(controller.frame_time(), SECOND);
  // One 60 Hz frame is 34.13 ticks; a held key keeps stepping.
  press(KeyE::PERIOD);
  EXPECT_EQ(controller.frame_time(), SECOND + 34);
  press(KeyE::PERIOD, true);
  EXPECT_EQ(controller.frame_time(), SECOND + 68);
  EXPECT_TRUE(controller.is_paused());
  EXPECT_EQ(source.seeks.back(), 1033) << "the music is put on the stepped frame, to the millisecond";
}

TEST_F(PlaybackControllerTest, PageKeysWalkTheMarkersWithTheStartAsTheFirst) {
  controller.set_paused(true);
  const struct {
    KeyE key;
    std::int32_t to;
  } steps[] = {
      {KeyE::PAGE_DOWN, 2 * SECOND},
      {KeyE::PAGE_DOWN, 5 * SECOND},
      {KeyE::PAGE_DOWN, 10 * SECOND},
      {KeyE::PAGE_DOWN, 10 * SECOND},  // no marker after the last
      {KeyE::PAGE_UP, 5 * SECOND},
      {KeyE::PAGE_UP, 2 * SECOND},
      {KeyE::PAGE_UP, 0},
      {KeyE::PAGE_UP, 0},
  };
  for (const auto& step : steps) {
    press(step.key);
    expect_at(step.to, "after key " + std::to_string(static_cast<int>(step.key)));
  }
  // Just after a marker, Page Up goes to the one before it (so that
  // presses walk back while playing); later, to the marker itself.
  controller.seek(5 * SECOND + SECOND / 4);
  press(KeyE::PAGE_UP);
  EXPECT_EQ(controller.frame_time(), 2 * SECOND);
  controller.seek(5 * SECOND + SECOND);
  press(KeyE::PAGE_UP);
  EXPECT_EQ(controller.frame_time(), 5 * SECOND);
}

TEST_F(PlaybackControllerTest, LoopPlaysBetweenTwoMarksUntilTheThirdPress) {
  pass_ms(3000);
  press(KeyE::L);
  EXPECT_EQ(controller.get_loop_first(), 3 * SECOND);
  pass_ms(1000);
  press(KeyE::L);
  EXPECT_EQ(controller.get_loop_second(), 4 * SECOND);
  // Reaching the second mark goes back to the first, music included.
  expect_at(3 * SECOND, "wrapped to the loop's start");
  pass_ms(999);
  EXPECT_EQ(controller.frame_time(), 3 * SECOND + 2045) << "999 ms on, truncated to ticks: still inside";
  pass_ms(1);
  expect_at(3 * SECOND, "wrapped again");
  pass_ms(500);
  expect_at(3 * SECOND + SECOND / 2, "playing on inside the loop");

  // Marks set in reverse order loop just the same.
  press(KeyE::L);
  EXPECT_FALSE(controller.get_loop_first());
  controller.seek(8 * SECOND);
  press(KeyE::L);
  controller.seek(6 * SECOND);
  press(KeyE::L);
  pass_ms(2000);
  expect_at(6 * SECOND, "the earlier mark starts the loop");

  // The third press clears it: playing runs past the old end.
  press(KeyE::L);
  pass_ms(5000);
  EXPECT_EQ(controller.frame_time(), 11 * SECOND);
  // A second mark at the first one's time would be a loop of nothing.
  controller.set_paused(true);
  press(KeyE::L);
  press(KeyE::L);
  EXPECT_FALSE(controller.get_loop_first());
  EXPECT_FALSE(controller.get_loop_second());
}

TEST_F(PlaybackControllerTest, PlayingToTheEndPausesThereAndSpaceStartsOver) {
  controller.seek(59 * SECOND);
  pass_ms(3000);
  EXPECT_EQ(controller.frame_time(), controller.last_tick());
  EXPECT_TRUE(controller.is_paused());
  press(KeyE::SPACE);
  EXPECT_FALSE(controller.is_paused());
  expect_at(0, "resuming at the end starts from the beginning");
}

TEST(PlaybackKeys, KeysAndTheirRepeats) {
  const struct {
    KeyE key;
    std::optional<PlaybackCommandE> pressed;
    bool repeats;
  } cases[] = {
      {KeyE::SPACE, PlaybackCommandE::TOGGLE_PAUSE, false},
      {KeyE::LEFT, PlaybackCommandE::SEEK_BACK, true},
      {KeyE::RIGHT, PlaybackCommandE::SEEK_FORWARD, true},
      {KeyE::DOWN, PlaybackCommandE::SEEK_BACK_LONG, true},
      {KeyE::UP, PlaybackCommandE::SEEK_FORWARD_LONG, true},
      {KeyE::PAGE_UP, PlaybackCommandE::PREVIOUS_MARKER, false},
      {KeyE::PAGE_DOWN, PlaybackCommandE::NEXT_MARKER, false},
      {KeyE::L, PlaybackCommandE::LOOP_MARK, false},
      {KeyE::PERIOD, PlaybackCommandE::STEP_FRAME, true},
      {KeyE::O, PlaybackCommandE::TOGGLE_OVERLAY, false},
      {KeyE::NONE, std::nullopt, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Player::command_for_key(c.key, false), c.pressed) << static_cast<int>(c.key);
    EXPECT_EQ(Player::command_for_key(c.key, true), c.repeats ? c.pressed : std::nullopt) << static_cast<int>(c.key);
  }
}

TEST(MusicClockTempo, ANewTempoKeepsTheMusicPositionAndTheSameTempoTheExactTick) {
  FakeMusic::CounterS counter;
  FakeMusic::SourceS source{counter, MUSIC_MS};
  Player::MusicClockC clock{source, counter};
  const unsigned char music[1] = {0};
  clock.set_music_data(music, 1);
  ASSERT_TRUE(clock.open_music());
  clock.start_clock(TPS);
  clock.set_paused(true);
  clock.seek(2049);  // not a whole millisecond
  clock.set_ticks_per_second(TPS);
  EXPECT_EQ(clock.current_time(), 2049);
  clock.set_ticks_per_second(TPS * 2);  // twice the tempo: the same music position is twice the ticks
  EXPECT_EQ(clock.current_time(), 4096);
  clock.set_paused(false);
  counter.ms += 1000;
  EXPECT_EQ(clock.current_time(), 4096 + 4096);
}

}  // namespace
