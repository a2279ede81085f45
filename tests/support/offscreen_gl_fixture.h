#pragma once
// A document with a real OpenGL device drawing into a small off-screen
// surface, and pixel-exact drawing helpers: a projection of one unit per
// pixel, untextured and textured quads, and reading pixels back. Shared by
// the GL tests of the importers, the shared buffer and the program wrapper.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "composition/tiva_system/graphics_viewport.h"
#include "document/document.h"
#include "foundation/plugin_class/factory.h"
#include "opengl/gl_ext/gl_extensions.h"
#include "opengl/opengl_device.h"
#include "platform/video/video_system.h"

class OffscreenGlTest : public ::testing::Test {
protected:
  static constexpr int SURFACE_W = 16;
  static constexpr int SURFACE_H = 16;
  using Pixel = std::array<int, 4>;

  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(Platform::init_video(&error)) << error;
  }
  static void TearDownTestSuite() { Platform::shutdown_video(); }

  void SetUp() override {
    document_ = std::make_unique<Document::DocumentC>(&factory_);
    device_ = new TivaSystem::OpenGLDeviceC;
    document_->get_device_context()->add_device(device_);
    auto* viewport =
        static_cast<TivaSystem::GraphicsViewportI*>(device_->query_interface(PluginClass::SUPERCLASS_GRAPHICSVIEWPORT));
    viewport->set_viewport({{0, 0}, {SURFACE_W, SURFACE_H}});
    viewport->set_layout({{0, 0}, {SURFACE_W, SURFACE_H}});
    ASSERT_TRUE(
        device_->init(nullptr, nullptr, 0, TivaSystem::DEVICE_MODE_OFFSCREEN, SURFACE_W, SURFACE_H, 0, nullptr));
    device_->activate();
    pixel_projection();
  }
  void TearDown() override {
    if (device_) device_->activate();
    release_objects();
    document_.reset();
  }
  // Objects holding GL names go here, while the context still exists.
  virtual void release_objects() {}

  TivaSystem::DemoInterfaceC* demo() const { return document_->get_demo_interface(); }

  // One layout unit per pixel, origin bottom left; nothing else enabled and
  // texture unit 0 active (a render target pass leaves another one active).
  static void pixel_projection() {
    GLExt::load_gl_extensions();
    if (GLExt::glActiveTextureARB) GLExt::glActiveTextureARB(GL_TEXTURE0_ARB);
    glViewport(0, 0, SURFACE_W, SURFACE_H);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, SURFACE_W, 0, SURFACE_H, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }

  static void clear(float r, float g, float b, float a) {
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  // A quad over pixels [x0, x1) x [y0, y1) with texture coordinates
  // (s0, t0) at the bottom left and (s1, t1) at the top right.
  static void quad(float x0, float y0, float x1, float y1, float s0 = 0, float t0 = 0, float s1 = 1, float t1 = 1) {
    glBegin(GL_QUADS);
    glTexCoord2f(s0, t0);
    glVertex2f(x0, y0);
    glTexCoord2f(s1, t0);
    glVertex2f(x1, y0);
    glTexCoord2f(s1, t1);
    glVertex2f(x1, y1);
    glTexCoord2f(s0, t1);
    glVertex2f(x0, y1);
    glEnd();
  }

  Pixel pixel(int x, int y) {
    std::vector<std::uint8_t> rgba;
    std::int32_t w = 0, h = 0;
    EXPECT_TRUE(device_->read_pixels(rgba, w, h));
    if (x < 0 || y < 0 || x >= w || y >= h) return {-1, -1, -1, -1};
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }

  PluginClass::FactoryC factory_;
  std::unique_ptr<Document::DocumentC> document_;
  TivaSystem::OpenGLDeviceC* device_ = nullptr;  // owned by the document's device context
};
