// The overlay and the progress screen drawn for real, read back from an
// off-screen device whose layout is twice its pixel size (as a 1280x720
// layout in a 640x360 window): text lands where the lines are meant to be,
// in pixels, whatever the layout's scale.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "composition/tiva_system/graphics_viewport.h"
#include "composition/tiva_system/gui_draw_interface.h"
#include "opengl/opengl_device.h"
#include "platform/video/video_system.h"
#include "player/playback_overlay.h"
#include "player/progress_screen.h"

namespace {

using Pixel = std::array<int, 4>;

constexpr int WIDTH = 160;
constexpr int HEIGHT = 90;

class OverlayGlTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(Platform::init_video(&error)) << error;
  }
  static void TearDownTestSuite() { Platform::shutdown_video(); }

  void SetUp() override {
    device_ = std::make_unique<TivaSystem::OpenGLDeviceC>();
    viewport()->set_viewport({{0, 0}, {2 * WIDTH, 2 * HEIGHT}});
    viewport()->set_layout({{0, 0}, {2 * WIDTH, 2 * HEIGHT}});
    ASSERT_TRUE(device_->init(nullptr, nullptr, 123, TivaSystem::DEVICE_MODE_OFFSCREEN, WIDTH, HEIGHT, 0, nullptr));
    device_->activate();
  }
  void TearDown() override { device_.reset(); }

  TivaSystem::GraphicsViewportI* viewport() {
    return static_cast<TivaSystem::GraphicsViewportI*>(
        device_->query_interface(PluginClass::SUPERCLASS_GRAPHICSVIEWPORT));
  }
  TivaSystem::GUIDrawInterfaceI* gui() {
    return static_cast<TivaSystem::GUIDrawInterfaceI*>(
        device_->query_interface(PluginClass::SUPERCLASS_GUIDRAWINTERFACE));
  }
  // x, y in pixels from the bottom left.
  Pixel pixel(int x, int y) {
    std::vector<std::uint8_t> rgba;
    std::int32_t w = 0, h = 0;
    EXPECT_TRUE(device_->read_pixels(rgba, w, h));
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }
  int count_in_rows(int y0, int y1, const Pixel& colour) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = 0; x < WIDTH; ++x) n += pixel(x, y) == colour;
    return n;
  }

  std::unique_ptr<TivaSystem::OpenGLDeviceC> device_;
};

TEST_F(OverlayGlTest, LinesAreDrawnFromTheTopLeftWithShadowAndAlertColour) {
  device_->clear_device(15, 0, 0, 1, 1, 1, 0);
  device_->push_state();
  Player::draw_overlay(*gui(), *viewport(), {{"H", false}, {"H", true}});
  device_->pop_state();
  // The first line's glyphs are 7 pixels tall and end 8 pixels below the
  // top; 'H' has a full left column at the margin.
  const int top_row = HEIGHT - 8 - 1;
  const int base_row = top_row - 6;
  for (int y = base_row; y <= top_row; ++y) EXPECT_EQ(pixel(8, y), (Pixel{255, 255, 255, 255})) << y;
  EXPECT_EQ(pixel(8, top_row + 1), (Pixel{0, 0, 255, 255})) << "nothing above the glyph";
  EXPECT_EQ(pixel(9, base_row - 1), (Pixel{0, 0, 0, 255})) << "the shadow, one pixel right and down";
  // The alert line, 11 pixels lower, in its own colour.
  const Pixel alert = pixel(8, base_row - 11);
  EXPECT_EQ(alert[0], 255);
  EXPECT_LT(alert[1], 128);
  EXPECT_LT(alert[2], 128);
  EXPECT_EQ(pixel(WIDTH / 2, HEIGHT / 2), (Pixel{0, 0, 255, 255})) << "the rest of the picture stays";
}

TEST_F(OverlayGlTest, ProgressScreenFillsTheBarToTheFraction) {
  Player::draw_progress_screen(*device_, 0.5f, "Loading demo.json");
  // The bar: 60% of the width (96 pixels from x 32), 12 rows from y 39.
  // Filled with (0.3, 0.6, 1.0); 0.3 x 255 may round either way.
  const auto is_fill = [](const Pixel& p) { return p[0] >= 76 && p[0] <= 77 && p[1] == 153 && p[2] == 255; };
  EXPECT_TRUE(is_fill(pixel(40, 45)));
  EXPECT_TRUE(is_fill(pixel(75, 45)));
  EXPECT_EQ(pixel(90, 45), (Pixel{0, 0, 0, 255})) << "the second half is still empty";
  EXPECT_EQ(pixel(5, 5), (Pixel{0, 0, 0, 255}));
  EXPECT_GT(count_in_rows(59, 65, Pixel{255, 255, 255, 255}), 20) << "the caption above the bar";
  EXPECT_GT(count_in_rows(24, 30, Pixel{255, 255, 255, 255}), 5) << "the percentage below it";

  Player::draw_progress_screen(*device_, 1.0f, "Preparing textures and programs");
  EXPECT_TRUE(is_fill(pixel(120, 45))) << "full";
}

}  // namespace
