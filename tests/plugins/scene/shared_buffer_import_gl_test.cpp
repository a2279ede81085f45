// A shared buffer on the real device: drawn into as a render target, then
// shown like any picture.
#include "plugins/scene/shared_buffer_import.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>

#include "composition/tiva_system/graphics_buffer.h"
#include "support/offscreen_gl_fixture.h"

namespace {

// release_objects destroys the shared buffer import.
class SharedBufferImportGlTest : public OffscreenGlTest {
protected:
  void release_objects() override { shared_.reset(); }
  std::unique_ptr<ScenePlugin::SharedBufferImportC> shared_ = std::make_unique<ScenePlugin::SharedBufferImportC>();
};

// The buffer is cleared to magenta while it is the render target. It is then bound as a texture
// over the whole surface, and the centre pixel is read back.
TEST_F(SharedBufferImportGlTest, WhatIsDrawnIntoTheBufferShowsThroughBindTexture) {
  shared_->set_buffer_size(4, 4);
  shared_->initialise(1, demo());
  TivaSystem::GraphicsBufferI* buffer = shared_->get_render_buffer();
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->get_init_state(), 0u);
  EXPECT_EQ(shared_->get_info_text(), "4 x 4");

  // Render target set and reset around the clear, so the drawing below goes to the screen again.
  device_->set_render_target(buffer);
  device_->clear_device(TivaSystem::CLEAR_COLOR, 1, 0, 1, 1, 1, 0);
  device_->set_render_target(nullptr);
  pixel_projection();

  clear(0, 0, 0, 0);
  glEnable(GL_TEXTURE_2D);
  glColor4f(1, 1, 1, 1);
  shared_->bind_texture(device_, 0, 0);
  const TivaTypes::BBox2C r = shared_->get_tex_rect();
  // The texture coordinates come from get_tex_rect, so only the part of the texture the buffer
  // used is sampled.
  quad(0, 0, SURFACE_W, SURFACE_H, r.min.x, r.min.y, r.max.x, r.max.y);
  glDisable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(pixel(8, 8), (Pixel{255, 0, 255, 255}));

  // Resizing re-initialises the same buffer at the new size.
  shared_->set_buffer_size(8, 2);
  // After the resize the pointer is the same, and the info text follows the new size.
  EXPECT_EQ(shared_->get_render_buffer(), buffer);
  EXPECT_EQ(shared_->get_info_text(), "8 x 2");
}

}  // namespace
