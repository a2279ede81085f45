/*
 * Tests the fullscreen mode choice as a pure function over a given mode list, then checks that
 * video queries made before the window system starts return empty or failing results instead of
 * crashing. The first test drives find_fullscreen_mode through a table of cases, each naming the
 * rule it checks and the index it expects.
 */
#include "platform/video/display_mode.h"

#include "platform/video/device_window.h"
#include "platform/video/video_system.h"
#include "platform/video/window_event.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using Platform::DisplayModeS;
using Platform::find_fullscreen_mode;

// Refresh defaults to 60 and the fifth field is always 0.
DisplayModeS mode(int w, int h, int bits, int hz = 60) { return DisplayModeS{w, h, bits, hz, 0}; }

// One case: the mode list, the request, and the expected index into that list, or nullopt when
// nothing fits.
struct FitCaseS {
  const char* what;
  std::vector<DisplayModeS> modes;
  int width;
  int height;
  int bits;
  int hz;
  std::optional<std::size_t> expected;
};

TEST(DisplayModeTest, FullscreenModeChoice) {
  // Largest first, as displays list their modes.
  const std::vector<DisplayModeS> display = {mode(1920, 1080, 32, 60), mode(1920, 1080, 32, 50), mode(1280, 1024, 32),
                                             mode(1280, 720, 32, 60),  mode(1280, 720, 32, 50),  mode(1024, 768, 32),
                                             mode(800, 600, 32),       mode(1024, 768, 16)};
  // Worked case: 1200x730 rules out 1280x720 as too short, leaving 1280x1024 (area 1310720) and
  // the 1920x1080 modes, so index 2 wins; 1100x700 instead fits 1280x720, whose 60 Hz entry at
  // index 3 is listed first.
  const FitCaseS cases[] = {
      {"the exact mode, not the largest listed before it", display, 1024, 768, 32, 0, 5},
      {"the exact refresh rate among equal sizes", display, 1280, 720, 32, 50, 4},
      {"an unlisted refresh rate takes the size's first mode", display, 1280, 720, 32, 75, 3},
      {"no refresh rate asked takes the size's first mode", display, 1920, 1080, 32, 0, 0},
      {"an unlisted size takes the smallest that fits", display, 1100, 700, 32, 0, 3},
      {"smallest by area, not by width", display, 1200, 730, 32, 0, 2},
      {"depth must match exactly", display, 1024, 768, 16, 0, 7},
      {"no mode of that depth", display, 640, 480, 24, 0, std::nullopt},
      {"too large for every mode", display, 2560, 1440, 32, 0, std::nullopt},
      {"width alone too large", display, 1921, 600, 32, 0, std::nullopt},
      {"height alone too large", display, 800, 1081, 32, 0, std::nullopt},
      {"negative size wraps to huge and fits nothing", display, -1, 600, 32, 0, std::nullopt},
      {"zero size takes the smallest mode of the depth", display, 0, 0, 32, 0, 6},
      {"smallest first in the list works too", {mode(800, 600, 32), mode(1024, 768, 32)}, 1000, 700, 32, 0, 1},
      {"empty list", {}, 640, 480, 32, 0, std::nullopt},
  };
  for (const FitCaseS& c : cases) {
    EXPECT_EQ(find_fullscreen_mode(c.modes, c.width, c.height, c.bits, c.hz), c.expected) << c.what;
  }
}

// Calls made before the window system starts must fail softly, not crash.
TEST(DisplayModeTest, WithoutWindowSystemEverythingFailsSoftly) {
  // Requires that nothing earlier in this process started video.
  ASSERT_FALSE(Platform::video_initialised());
  EXPECT_TRUE(Platform::enumerate_display_modes().empty());
  EXPECT_FALSE(Platform::desktop_display_mode().has_value());
  EXPECT_FALSE(Platform::choose_fullscreen_mode(640, 480, 0).has_value());
  EXPECT_EQ(Platform::gl_proc_address("glGenBuffers"), nullptr);
  EXPECT_EQ(Platform::video_driver_name(), "");
  Platform::WindowEventS event;
  // A quit posted without the window system is not queued.
  Platform::post_quit_event(0);
  EXPECT_FALSE(Platform::poll_event(event));
  std::string error;
  EXPECT_EQ(Platform::DeviceWindowC::create("x", Platform::WindowStyleE::WINDOWED, 8, 8, &error), nullptr);
  // create fails softly but still fills in an error message.
  EXPECT_FALSE(error.empty());
}

}  // namespace
