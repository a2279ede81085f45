#include "platform/video/display_mode.h"

#include "platform/video/device_window.h"
#include "platform/video/video_system.h"
#include "platform/video/window_event.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using Platform::DisplayModeS;
using Platform::find_first_fit_mode;

DisplayModeS mode(int w, int h, int bits) { return DisplayModeS{w, h, bits, 60, 0}; }

struct FitCaseS {
  const char* what;
  std::vector<DisplayModeS> modes;
  int width;
  int height;
  int bits;
  std::size_t first_index;
  std::optional<std::size_t> expected;
};

TEST(DisplayModeTest, FirstFitTable) {
  const std::vector<DisplayModeS> desktop_list = {mode(1280, 1024, 32), mode(1024, 768, 32), mode(800, 600, 32),
                                                  mode(1024, 768, 16)};
  const FitCaseS cases[] = {
      {"larger mode listed first wins over the exact one", desktop_list, 1024, 768, 32, 0, 0},
      {"exact size matches", desktop_list, 1280, 1024, 32, 0, 0},
      {"depth must match exactly", desktop_list, 1024, 768, 16, 0, 3},
      {"no mode of that depth", desktop_list, 640, 480, 24, 0, std::nullopt},
      {"too large for every mode", desktop_list, 1920, 1080, 32, 0, std::nullopt},
      {"width alone too large", desktop_list, 1281, 600, 32, 0, std::nullopt},
      {"height alone too large", desktop_list, 800, 1025, 32, 0, std::nullopt},
      {"search starts at first_index", desktop_list, 1024, 768, 32, 1, 1},
      {"entries before first_index never count", desktop_list, 1280, 1024, 32, 1, std::nullopt},
      {"first_index past the end", desktop_list, 1, 1, 32, 9, std::nullopt},
      {"negative size wraps to huge and fits nothing", desktop_list, -1, 600, 32, 0, std::nullopt},
      {"zero size takes the first mode of the depth", desktop_list, 0, 0, 16, 0, 3},
      {"empty list", {}, 640, 480, 32, 0, std::nullopt},
      {"smaller mode listed first is passed over", {mode(800, 600, 32), mode(1024, 768, 32)}, 1024, 768, 32, 0, 1},
  };
  for (const FitCaseS& c : cases) {
    EXPECT_EQ(find_first_fit_mode(c.modes, c.width, c.height, c.bits, c.first_index), c.expected) << c.what;
  }
}

// Calls made before the window system starts must fail softly, not crash.
TEST(DisplayModeTest, WithoutWindowSystemEverythingFailsSoftly) {
  ASSERT_FALSE(Platform::video_initialised());
  EXPECT_TRUE(Platform::enumerate_display_modes().empty());
  EXPECT_FALSE(Platform::desktop_display_mode().has_value());
  EXPECT_FALSE(Platform::choose_fullscreen_mode(640, 480, 0).has_value());
  EXPECT_EQ(Platform::gl_proc_address("glGenBuffers"), nullptr);
  EXPECT_EQ(Platform::video_driver_name(), "");
  Platform::WindowEventS event;
  Platform::post_quit_event(0);
  EXPECT_FALSE(Platform::poll_event(event));
  std::string error;
  EXPECT_EQ(Platform::DeviceWindowC::create("x", Platform::WindowStyleE::WINDOWED, 8, 8, &error), nullptr);
  EXPECT_FALSE(error.empty());
}

}  // namespace
