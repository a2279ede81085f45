/*
 * Implements the test effects: a quad effect that saves and loads its rectangle and colour in two
 * chunks and draws a flat quad, and a post effect that owns a graphics buffer and draws its
 * texture over its rectangle. Both reach the graphics device through the demo interface's device
 * context and set an orthographic projection over the viewport layout before drawing. Each
 * do_frame appends to draw_log before checking for a device, so frame order is logged even when
 * nothing can be drawn. register_gl_test_effects hands static descriptors for both classes to a
 * factory.
 */
#include "gl_test_effects.h"

#include <GL/gl.h>

#include "composition/time_segment.h"
#include "composition/tiva_system/demo_interface.h"
#include "composition/tiva_system/device_context.h"
#include "composition/tiva_system/graphics_buffer.h"
#include "composition/tiva_system/graphics_device.h"
#include "composition/tiva_system/graphics_viewport.h"
#include "fileio/load.h"
#include "fileio/save.h"
#include "opengl/gl_ext/gl_extensions.h"
#include "opengl/opengl_buffer.h"
#include "support/test_classes.h"

namespace GLTestEffects {

namespace {

// CHUNK_BASE wraps the base effect's data and CHUNK_QUAD the eight floats of rectangle and colour.
constexpr std::uint32_t CHUNK_BASE = 0x1000;
constexpr std::uint32_t CHUNK_QUAD = 0x2000;

// Null when the effect has no demo interface yet; otherwise the device is looked up by family and
// cast to the device interface.
TivaSystem::GraphicsDeviceI* device_of(const Composition::EffectI& effect) {
  TivaSystem::DemoInterfaceC* demo = effect.get_demo_interface();
  if (!demo) return nullptr;
  return static_cast<TivaSystem::GraphicsDeviceI*>(
      demo->get_device_context()->find_device_by_family(PluginClass::SUPERCLASS_GRAPHICSDEVICE));
}

// Orthographic over the layout (y up), as image effects set it up.
void project_layout(TivaSystem::GraphicsDeviceI* device) {
  auto* viewport =
      static_cast<TivaSystem::GraphicsViewportI*>(device->query_interface(PluginClass::SUPERCLASS_GRAPHICSVIEWPORT));
  const TivaTypes::BBox2C layout = viewport->get_layout();
  viewport->set_ortho(layout, layout.min.x, layout.max.x, layout.max.y, layout.min.y, -1.0f, 1.0f);
}

// Corners run counter-clockwise from min, with texture coordinates mapping the min corner to (0,0)
// and the max corner to (1,1).
void quad(const TivaTypes::BBox2C& r, bool textured) {
  glBegin(GL_QUADS);
  if (textured) glTexCoord2f(0, 0);
  glVertex2f(r.min.x, r.min.y);
  if (textured) glTexCoord2f(1, 0);
  glVertex2f(r.max.x, r.min.y);
  if (textured) glTexCoord2f(1, 1);
  glVertex2f(r.max.x, r.max.y);
  if (textured) glTexCoord2f(0, 1);
  glVertex2f(r.min.x, r.max.y);
  glEnd();
}

void set_segment(Composition::TimeSegmentC* segment, std::int32_t from, std::int32_t to) {
  while (segment->get_key_count() > 0) segment->delete_key(0);
  segment->add_key(from);
  segment->add_key(to);
}

}  // namespace

std::vector<std::string>& draw_log() {
  // A function-local static gives one log per process, built on first use; nothing here clears it.
  static std::vector<std::string> log;
  return log;
}

void GLQuadEffectC::set_active(std::int32_t from, std::int32_t to) { set_segment(get_time_segment(), from, to); }

int GLQuadEffectC::save(FileIO::SaveC* save) {
  save->begin_chunk(CHUNK_BASE, 1);
  EffectI::save(save);
  save->end_chunk();
  save->begin_chunk(CHUNK_QUAD, 1);
  // This order fixes the load layout: min x, min y, max x, max y, then r, g, b, a.
  const float values[8] = {rect_.min.x, rect_.min.y, rect_.max.x, rect_.max.y, color_.r, color_.g, color_.b, color_.a};
  save->write(values, sizeof values);
  return save->end_chunk();
}

int GLQuadEffectC::load(FileIO::LoadC* load) {
  // Chunks are taken in any order, and ids other than the two known ones are closed unread.
  int result = load->open_chunk();
  while (result == FileIO::IO_OK) {
    if (load->get_chunk_id() == CHUNK_BASE) {
      EffectI::load(load);
    } else if (load->get_chunk_id() == CHUNK_QUAD) {
      float v[8] = {};
      // Eight read_value calls read back the eight floats save wrote.
      for (float& f : v) load->read_value(f);
      rect_ = {{v[0], v[1]}, {v[2], v[3]}};
      color_ = {v[4], v[5], v[6], v[7]};
    }
    load->close_chunk();
    result = load->open_chunk();
  }
  // IO_END marks the normal end of chunks and becomes IO_OK; any other stop code is passed on.
  return result == FileIO::IO_END ? FileIO::IO_OK : result;
}

TivaSystem::GraphicsDeviceI* GLQuadEffectC::device() const { return device_of(*this); }

void GLQuadEffectC::do_frame(std::int32_t t) {
  draw_log().push_back(get_name() + "@" + std::to_string(t));
  TivaSystem::GraphicsDeviceI* dev = device();
  if (!dev) return;
  project_layout(dev);
  glColor4f(color_.r, color_.g, color_.b, color_.a);
  quad(rect_, false);
}

GLPostEffectC::~GLPostEffectC() { Edit::release(buffer_); }

void GLPostEffectC::set_active(std::int32_t from, std::int32_t to) { set_segment(get_time_segment(), from, to); }

void GLPostEffectC::initialise(int reason, TivaSystem::DemoInterfaceC* demo) {
  EffectI::initialise(reason, demo);
  // Reason 2 drops the buffer and nulls it, so a later reason-1 call can make a new one.
  if (reason == 2) {
    Edit::release(buffer_);
    buffer_ = nullptr;
    return;
  }
  TivaSystem::GraphicsDeviceI* dev = device_of(*this);
  // No buffer without a device or a positive width, and an existing buffer is kept, so repeated
  // initialise calls do not replace it.
  if (!dev || buffer_ || buffer_width_ <= 0) return;
  buffer_ = dev->create_graphics_buffer();
  buffer_->init(2, buffer_width_, buffer_height_);
}

void GLPostEffectC::do_frame(std::int32_t t) {
  draw_log().push_back(get_name() + "@" + std::to_string(t));
  TivaSystem::GraphicsDeviceI* dev = device_of(*this);
  if (!dev || !buffer_) return;
  project_layout(dev);
  // bind_texture picks the unit; enabling first would hit whichever unit a
  // render target left active.
  buffer_->bind_texture(dev, 0, 0x10);
  glEnable(GL_TEXTURE_2D);
  glColor4f(1, 1, 1, 1);
  quad(rect_, true);
  // Unbinds and disables texturing so later flat quads draw untextured.
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
}

std::vector<std::uint8_t> GLPostEffectC::read_buffer() const {
  // Sized from the stored width and height at 4 bytes a pixel, e.g. 4x2 gives 32 bytes; it stays
  // zero-filled when no buffer exists.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(buffer_width_) * buffer_height_ * 4);
  if (!buffer_) return out;
  // Read through the texture: what a later bind_texture would show.
  auto* gl_buffer = static_cast<TivaSystem::OpenGLBufferC*>(buffer_);
  glBindTexture(GL_TEXTURE_2D, gl_buffer->get_texture());
  // Pack alignment 1 keeps rows tight at width*4 bytes, matching the vector's size for any width.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return out;
}

void register_gl_test_effects(PluginClass::FactoryC& factory) {
  // Static descriptors outlive the factory holding their addresses, and every call registers the
  // same two objects.
  static TestClasses::DescC<GLQuadEffectC> quad_desc(GL_QUAD_EFFECT_ID, PluginClass::SUPERCLASS_EFFECT, "GL Quad");
  static TestClasses::DescC<GLPostEffectC> post_desc(GL_POST_EFFECT_ID, PluginClass::SUPERCLASS_EFFECT_POSTPROCESS,
                                                     "GL Post");
  factory.register_class(&quad_desc);
  factory.register_class(&post_desc);
}

}  // namespace GLTestEffects
