#pragma once
// An off-screen render target: a framebuffer object with an RGBA8 colour
// texture and a 24-bit depth renderbuffer, plus its own viewport.
//
// Made by OpenGLDeviceC::create_graphics_buffer (or create(), which needs
// set_device before init) and owned by the caller. The GL objects live in
// the device's context group (shared through the main context), so release
// the buffer with some device context current. The state word is 1 until
// init() has succeeded.
#include <cstdint>

#include "composition/tiva_system/graphics_buffer.h"

namespace TivaSystem {

class OpenGLDeviceC;
class OpenGLViewportC;

class OpenGLBufferC : public GraphicsBufferI {
public:
  explicit OpenGLBufferC(OpenGLDeviceC* device = nullptr);
  ~OpenGLBufferC() override;

  Edit::DataBlockI* create() override { return new OpenGLBufferC; }
  PluginClass::SuperClassIdC get_super_class_id() override { return PluginClass::SUPERCLASS_GRAPHICSBUFFER; }
  PluginClass::ClassIdC get_class_id() override { return PluginClass::CLASS_OPENGL_BUFFER; }
  const char* get_class_name() override { return "OpenGLBuffer"; }
  // The viewport id gives the buffer's own viewport; anything else null.
  DeviceInterfaceI* query_interface(const PluginClass::SuperClassIdC& family) override;
  std::uint32_t save(FileIO::SaveC*) override { return 0; }
  std::uint32_t load(FileIO::LoadC*) override { return 0; }

  // Only OpenGL devices are accepted; anything else leaves no device.
  void set_device(GraphicsDeviceI* device) override;
  // Makes the device's context current. False (state word stays 1) without
  // a device or without framebuffer-object support. An incomplete
  // framebuffer is reported on standard output and still counts as
  // initialised. A size of 0 x 0 keeps the viewport's pixel size.
  bool init(std::int32_t flags, std::int32_t width, std::int32_t height) override;
  std::int32_t get_init_flags() override { return init_flags_; }
  void begin_draw() override {}
  void end_draw() override {}
  void flush() override;
  const TivaTypes::BBox2C& get_tex_rect() override { return tex_rect_; }
  void bind_texture(GraphicsDeviceI* device, int unit, std::uint32_t flags) override;
  void bind_target() override;

  std::uint32_t get_texture() const { return texture_; }
  std::uint32_t get_framebuffer() const { return framebuffer_; }
  std::int32_t get_width() const { return width_; }
  std::int32_t get_height() const { return height_; }

private:
  void release_gl_objects();

  OpenGLDeviceC* device_;
  OpenGLViewportC* viewport_;
  TivaTypes::BBox2C tex_rect_;
  std::uint32_t framebuffer_ = 0;
  std::uint32_t depth_buffer_ = 0;
  std::uint32_t texture_ = 0;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::int32_t init_flags_ = 1;
};

}  // namespace TivaSystem
