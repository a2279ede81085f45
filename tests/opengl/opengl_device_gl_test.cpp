// The OpenGL device, its viewport and render buffers against a real
// context, read back from pixels. Flat colours and pixel-aligned edges give
// exact values on the software rasteriser, so comparisons are exact; the
// frustum is compared to 1e-4, the precision the layout arithmetic is
// defined with.
#include "opengl/opengl_device.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "opengl/gl_ext/gl_extensions.h"
#include "opengl/opengl_buffer.h"
#include "opengl/opengl_gui_draw_interface.h"
#include "opengl/opengl_viewport.h"
#include "platform/video/video_system.h"

namespace {

using TivaSystem::OpenGLDeviceC;
using TivaTypes::BBox2C;
using Pixel = std::array<int, 4>;

const Pixel BLUE{0, 0, 255, 255};
const Pixel RED{255, 0, 0, 255};

class OpenGLDeviceGlTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(Platform::init_video(&error)) << error;
  }
  static void TearDownTestSuite() { Platform::shutdown_video(); }

  // An off-screen device of width x height whose layout is lw x lh.
  void make(int width, int height, float lw = 64, float lh = 48, int mode = TivaSystem::DEVICE_MODE_OFFSCREEN) {
    device_ = std::make_unique<OpenGLDeviceC>();
    viewport()->set_viewport({{0, 0}, {lw, lh}});
    viewport()->set_layout({{0, 0}, {lw, lh}});
    ASSERT_TRUE(device_->init(nullptr, nullptr, 123, mode, width, height, 0, nullptr));
    device_->activate();
  }
  void TearDown() override { device_.reset(); }

  TivaSystem::OpenGLViewportC* viewport() {
    return static_cast<TivaSystem::OpenGLViewportC*>(
        device_->query_interface(PluginClass::SUPERCLASS_GRAPHICSVIEWPORT));
  }
  void clear(float r, float g, float b) { device_->clear_device(15, r, g, b, 1, 1, 0); }
  // A red quad over `box` (layout units) through an ortho over the layout.
  void fill(const BBox2C& box, const BBox2C& scissor_box) {
    auto* v =
        static_cast<TivaSystem::GraphicsViewportI*>(device_->query_interface(PluginClass::SUPERCLASS_GRAPHICSVIEWPORT));
    const BBox2C l = v->get_layout();
    v->set_ortho(scissor_box, l.min.x, l.max.x, l.max.y, l.min.y, -1, 1);
    glColor3f(1, 0, 0);
    glBegin(GL_QUADS);
    glVertex2f(box.min.x, box.min.y);
    glVertex2f(box.max.x, box.min.y);
    glVertex2f(box.max.x, box.max.y);
    glVertex2f(box.min.x, box.max.y);
    glEnd();
  }
  Pixel pixel(int x, int y) {
    std::vector<std::uint8_t> rgba;
    std::int32_t w = 0, h = 0;
    EXPECT_TRUE(device_->read_pixels(rgba, w, h));
    const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }

  std::unique_ptr<OpenGLDeviceC> device_;
};

TEST_F(OpenGLDeviceGlTest, ClearingIgnoresTheScissorBoxAndKeepsItsState) {
  make(64, 48);
  glScissor(0, 0, 4, 4);
  glEnable(GL_SCISSOR_TEST);
  clear(0, 0, 1);
  EXPECT_EQ(pixel(63, 47), BLUE);
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  // Flags 0 clear nothing but still leave the scissor test as found.
  device_->clear_device(0, 1, 0, 0, 1, 1, 0);
  EXPECT_EQ(pixel(10, 10), BLUE);
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  glDisable(GL_SCISSOR_TEST);
  device_->clear_device(0, 1, 0, 0, 1, 1, 0);
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  // Only the colour flag touches colour.
  device_->clear_device(TivaSystem::CLEAR_DEPTH, 1, 0, 0, 1, 1, 0);
  EXPECT_EQ(pixel(10, 10), BLUE);
}

TEST_F(OpenGLDeviceGlTest, StatePushedDeeperThanTheStacksStaysBalanced) {
  make(64, 48);
  while (glGetError() != GL_NO_ERROR) {}
  // Nested scenes may push once per level, 64 levels and more.
  constexpr int LEVELS = 70;
  for (int level = 0; level < LEVELS; ++level) {
    device_->push_state();
    // Each level changes what a level changes: an enable and the matrices.
    if (level % 2 == 0)
      glEnable(GL_BLEND);
    else
      glDisable(GL_BLEND);
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(1, 0, 0);
  }
  for (int level = 0; level < LEVELS; ++level) device_->pop_state();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "no stack overflow or underflow";
  EXPECT_FALSE(glIsEnabled(GL_BLEND)) << "the state before the first push is back";
  GLfloat modelview[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  EXPECT_EQ(modelview[12], 0.0f) << "and so is the model-view matrix";
  GLint depth = 0;
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 0);
}

TEST_F(OpenGLDeviceGlTest, SetSizeLetterboxesTheLayoutWithoutStretching) {
  struct CaseS {
    int width, height;
    BBox2C visible;
    int first_x, last_x, first_y, last_y;  // the layout's pixel extent
  };
  // Layout 64 x 48 (the 640 x 480 cases at a tenth of the size).
  const CaseS cases[] = {
      {80, 48, {{-8, 0}, {72, 48}}, 8, 71, 0, 47},
      {64, 64, {{0, -8}, {64, 56}}, 0, 63, 8, 55},
      {128, 96, {{0, 0}, {64, 48}}, 0, 127, 0, 95},
  };
  for (const CaseS& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    make(c.width, c.height);
    EXPECT_EQ(viewport()->get_viewport().min, c.visible.min);
    EXPECT_EQ(viewport()->get_viewport().max, c.visible.max);
    clear(0, 0, 1);
    fill({{-100, -100}, {200, 200}}, {{0, 0}, {64, 48}});
    const int mid_x = c.width / 2, mid_y = c.height / 2;
    EXPECT_EQ(pixel(c.first_x, mid_y), RED);
    EXPECT_EQ(pixel(c.last_x, mid_y), RED);
    EXPECT_EQ(pixel(mid_x, c.first_y), RED);
    EXPECT_EQ(pixel(mid_x, c.last_y), RED);
    if (c.first_x > 0) {
      EXPECT_EQ(pixel(c.first_x - 1, mid_y), BLUE);
    }
    if (c.last_x < c.width - 1) {
      EXPECT_EQ(pixel(c.last_x + 1, mid_y), BLUE);
    }
    if (c.first_y > 0) {
      EXPECT_EQ(pixel(mid_x, c.first_y - 1), BLUE);
    }
    if (c.last_y < c.height - 1) {
      EXPECT_EQ(pixel(mid_x, c.last_y + 1), BLUE);
    }
  }
  // The 640 x 480 figures themselves.
  make(800, 480, 640, 480);
  EXPECT_EQ(viewport()->get_viewport().min, TivaTypes::Vector2C(-80, 0));
  device_->set_size(0, 0, 640, 640);
  EXPECT_EQ(viewport()->get_viewport().min, TivaTypes::Vector2C(0, -80));
  EXPECT_EQ(viewport()->get_viewport().max, TivaTypes::Vector2C(640, 560));
}

TEST_F(OpenGLDeviceGlTest, ProjectionsScissorToTheirBox) {
  make(80, 48);
  clear(0, 0, 1);
  // Scissored to the left half of the layout: x 8..39 in pixels.
  fill({{0, 0}, {64, 48}}, {{0, 0}, {32, 48}});
  EXPECT_EQ(pixel(8, 24), RED);
  EXPECT_EQ(pixel(39, 24), RED);
  EXPECT_EQ(pixel(40, 24), BLUE);
  const auto s = viewport()->get_scissor();
  EXPECT_EQ(s.x, 8);
  EXPECT_EQ(s.width, 32);
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);

  // Pixel projection ignores the visible rectangle but still scissors.
  clear(0, 0, 1);
  viewport()->set_ortho_pixel({{0, 0}, {32, 48}}, -1, 1);
  glColor3f(1, 0, 0);
  glRectf(0, 0, 80, 48);
  EXPECT_EQ(pixel(7, 24), BLUE);
  EXPECT_EQ(pixel(8, 24), RED);
  EXPECT_EQ(pixel(40, 24), BLUE);
  EXPECT_EQ(viewport()->get_projection_kind(), TivaSystem::OpenGLViewportC::PROJECTION_PIXEL);
}

TEST_F(OpenGLDeviceGlTest, PerspectiveCentresTheFrustumOnTheBox) {
  make(640, 480, 640, 480);
  viewport()->set_perspective({{0, 0}, {640, 480}}, 90, 1, 1, 100);
  const auto& v = viewport()->get_volume();
  EXPECT_NEAR(v.left, -1.0000, 1e-4);
  EXPECT_NEAR(v.right, 0.9969, 1e-4);
  EXPECT_NEAR(v.bottom, -0.7504, 1e-4);
  EXPECT_NEAR(v.top, 0.7473, 1e-4);
  GLfloat modelview[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(modelview[i], (i % 5 == 0) ? 1.0f : 0.0f);
  // A zero-width box keeps the projection.
  viewport()->set_perspective({{10, 10}, {10, 20}}, 90, 1, 1, 100);
  EXPECT_NEAR(viewport()->get_volume().left, -1.0000, 1e-4);
}

TEST_F(OpenGLDeviceGlTest, RenderBuffersAreTargetsAndTextures) {
  make(64, 48);
  GLExt::load_gl_extensions();
  std::unique_ptr<TivaSystem::GraphicsBufferI, void (*)(TivaSystem::GraphicsBufferI*)> buffer(
      device_->create_graphics_buffer(), [](TivaSystem::GraphicsBufferI* b) { b->release(); });
  EXPECT_EQ(buffer->get_init_state(), 1u);
  ASSERT_TRUE(buffer->init(2, 16, 16));
  EXPECT_EQ(buffer->get_init_state(), 0u);
  EXPECT_EQ(buffer->get_init_flags(), 2);
  EXPECT_EQ(buffer->get_tex_rect().max, TivaTypes::Vector2C(1, 1));

  TivaSystem::OpenGLViewportC* own_viewport = viewport();
  // Bind a texture on unit 0 so bind_target has something to unbind.
  buffer->bind_texture(device_.get(), 0, 0);
  EXPECT_EQ(device_->set_render_target(buffer.get()), nullptr);
  GLint bound = -1, active = 0;
  for (int unit = 0; unit < 8; ++unit) {
    GLExt::glActiveTextureARB(GL_TEXTURE0_ARB + unit);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0) << "unit " << unit;
  }
  GLExt::glActiveTextureARB(GL_TEXTURE7_ARB);
  auto* buffer_viewport = device_->query_interface(PluginClass::SUPERCLASS_GRAPHICSVIEWPORT);
  EXPECT_EQ(buffer_viewport, buffer->query_interface(PluginClass::SUPERCLASS_GRAPHICSVIEWPORT));
  EXPECT_NE(buffer_viewport, own_viewport);
  EXPECT_EQ(static_cast<TivaSystem::GraphicsViewportI*>(buffer_viewport)->get_width(), 16);
  device_->clear_device(TivaSystem::CLEAR_COLOR, 0, 1, 0, 1, 1, 0);
  device_->flush();
  EXPECT_EQ(device_->set_render_target(nullptr), nullptr);
  EXPECT_EQ(device_->query_interface(PluginClass::SUPERCLASS_GRAPHICSVIEWPORT), own_viewport);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  EXPECT_EQ(active, GL_TEXTURE7);

  // The window still holds its own picture; the buffer shows as a texture.
  clear(0, 0, 1);
  EXPECT_EQ(pixel(32, 24), BLUE);
  viewport()->set_ortho_pixel({{0, 0}, {64, 48}}, -1, 1);
  buffer->bind_texture(device_.get(), 0, 0x10);
  glEnable(GL_TEXTURE_2D);
  glColor3f(1, 1, 1);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(0, 0);
  glTexCoord2f(1, 0);
  glVertex2f(32, 0);
  glTexCoord2f(1, 1);
  glVertex2f(32, 48);
  glTexCoord2f(0, 1);
  glVertex2f(0, 48);
  glEnd();
  glDisable(GL_TEXTURE_2D);
  EXPECT_EQ(pixel(16, 24), (Pixel{0, 255, 0, 255}));
  EXPECT_EQ(pixel(48, 24), BLUE);
  GLint wrap = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
  EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);

  // Re-initialising at another size keeps the texture rectangle; 0 x 0
  // leaves the viewport's pixel size alone.
  ASSERT_TRUE(buffer->init(2, 8, 4));
  auto* bv =
      static_cast<TivaSystem::GraphicsViewportI*>(buffer->query_interface(PluginClass::SUPERCLASS_GRAPHICSVIEWPORT));
  EXPECT_EQ(bv->get_width(), 8);
  EXPECT_EQ(buffer->get_tex_rect().max, TivaTypes::Vector2C(1, 1));
  ASSERT_TRUE(buffer->init(2, 0, 0));
  EXPECT_EQ(bv->get_width(), 8);
  device_->activate();
}

TEST_F(OpenGLDeviceGlTest, AWindowedDeviceDrawsIntoItsWindow) {
  make(64, 48, 64, 48, TivaSystem::DEVICE_MODE_WINDOWED);
  EXPECT_NE(device_->get_window(), nullptr);
  EXPECT_NE(device_->get_main_context(), nullptr);
  clear(0, 0, 1);
  fill({{0, 0}, {32, 48}}, {{0, 0}, {64, 48}});
  EXPECT_EQ(pixel(8, 24), RED);
  EXPECT_EQ(pixel(56, 24), BLUE);
  device_->flush();
  EXPECT_TRUE(device_->close());
  EXPECT_EQ(device_->get_window(), nullptr);
  EXPECT_FALSE(device_->close());
}

TEST_F(OpenGLDeviceGlTest, GuiFillCoversOnlyTheLayout) {
  make(80, 48);
  clear(0, 0, 1);
  auto* gui =
      static_cast<TivaSystem::GUIDrawInterfaceI*>(device_->query_interface(PluginClass::SUPERCLASS_GUIDRAWINTERFACE));
  ASSERT_NE(gui, nullptr);
  gui->begin_gui();
  gui->fill_layout(1, 0, 0);
  gui->end_gui();
  EXPECT_EQ(pixel(7, 24), BLUE);
  EXPECT_EQ(pixel(8, 24), RED);
  EXPECT_EQ(pixel(71, 24), RED);
  EXPECT_EQ(pixel(72, 24), BLUE);
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  // Text appears only once a font is selected, starting at the raster point.
  clear(0, 0, 0);
  gui->set_color(1, 1, 1, 1);
  gui->draw_text({8, 20}, "H");
  EXPECT_EQ(pixel(16, 23), (Pixel{0, 0, 0, 255}));
  int dummy = 0;
  EXPECT_EQ(gui->set_font(&dummy), nullptr);
  gui->draw_text({0, 20}, "H");
  // 'H': full left column from the raster point (x 8 in pixels) upward.
  EXPECT_EQ(pixel(8, 20), (Pixel{255, 255, 255, 255}));
  EXPECT_EQ(pixel(8, 26), (Pixel{255, 255, 255, 255}));
  EXPECT_EQ(pixel(9, 20), (Pixel{0, 0, 0, 255}));
  EXPECT_EQ(pixel(8, 27), (Pixel{0, 0, 0, 255}));
  // Every printable character has a glyph: what descriptions and shader
  // messages hold is shown, not left out.
  for (char c = '!'; c <= '~'; ++c) {
    clear(0, 0, 0);
    gui->draw_text({0, 20}, std::string(1, c).c_str());
    int lit = 0;
    for (int x = 8; x < 13; ++x)
      for (int y = 20; y < 27; ++y) lit += pixel(x, y)[0] == 255 ? 1 : 0;
    EXPECT_GT(lit, 0) << "'" << c << "' draws nothing";
  }
}

}  // namespace
