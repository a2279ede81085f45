#include "player/platform_sound_source.h"
#include "player/music_clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Counter frozen at one reading, in ms.
struct StillCounter final : Player::HighResCounterI {
  std::uint64_t counter() const override { return 5000; }
  std::uint64_t frequency() const override { return 1000; }
};

// The clock over the real audio layer, on the silent output so it runs
// anywhere: the stored path is not found, the bare name is, from the current
// directory; the length in ticks comes from the decoded file.
TEST(PlatformSoundSource, OpensTheStoredPathFromTheCurrentDirectory) {
  ::setenv("KELVANTO_SILENT_AUDIO", "1", 1);
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(KELVANTO_AUDIO_FIXTURE_DIR);

  Player::PlatformSoundSourceC source;
  StillCounter counter;
  std::vector<std::string> reported;
  Player::MusicClockC clock(source, counter,
                            [&](std::string_view, std::string_view text) { reported.emplace_back(text); });
  clock.set_music_path("C:\\authoring\\music\\tone_44k_stereo.mp3");
  const bool opened = clock.open_music();
  std::filesystem::current_path(previous);
  ::unsetenv("KELVANTO_SILENT_AUDIO");

  ASSERT_TRUE(opened);
  EXPECT_TRUE(reported.empty());
  EXPECT_TRUE(source.has_stream());
  clock.start_clock(Player::MusicClockC::ticks_per_second(120, 4));
  EXPECT_EQ(clock.get_music_length_ticks(), 2048);
  EXPECT_GE(clock.current_time(), 0);
  clock.stop_music();
  clock.close_music();
  EXPECT_FALSE(source.has_stream());
}

TEST(PlatformSoundSource, MissingMusicGivesNoStreamAndNoLength) {
  ::setenv("KELVANTO_SILENT_AUDIO", "1", 1);
  Player::PlatformSoundSourceC source;
  StillCounter counter;
  Player::MusicClockC clock(source, counter);
  const unsigned char junk[16] = {};
  clock.set_music_data(junk, sizeof junk);
  EXPECT_FALSE(clock.open_music());
  ::unsetenv("KELVANTO_SILENT_AUDIO");
  clock.start_clock(2048.0);
  EXPECT_EQ(clock.get_music_length_ticks(), 0);
  clock.close_music();
}

}  // namespace
