/*
 * Does the device's work between init() and close(): switching between the window's surface and
 * render buffers, presenting or finishing frames, clearing, saving and restoring GL state, laying
 * the layout out on a resize, and reading pixels back. While render_target_ is set, flush(),
 * begin_draw(), end_draw() and viewport queries defer to it, and activate() leaves its framebuffer
 * bound. offscreen_framebuffer_ is non-zero only after create_offscreen_surface() has succeeded;
 * then bind_default_framebuffer(), flush(), set_size() and the pixel reads use that surface
 * instead of the window. push_state() and pop_state() pair up through a shared depth counter.
 */
#include "opengl/opengl_device.h"

#include <algorithm>
#include <initializer_list>

#include "foundation/gl_object_count.h"
#include "opengl/gl_ext/gl_extensions.h"
#include "opengl/opengl_buffer.h"
#include "opengl/opengl_gui_draw_interface.h"
#include "opengl/opengl_viewport.h"
#include "platform/video/device_window.h"

namespace TivaSystem {

OpenGLDeviceC::OpenGLDeviceC() : viewport_(new OpenGLViewportC), gui_(new OpenGLGUIDrawInterfaceC(this)) {}

OpenGLDeviceC::~OpenGLDeviceC() {
  // A device without a window skips close().
  if (window_) close();
  Edit::release(viewport_);
  Edit::release(gui_);
}

DeviceInterfaceI* OpenGLDeviceC::query_interface(const PluginClass::SuperClassIdC& family) {
  if (family == PluginClass::SUPERCLASS_GRAPHICSVIEWPORT) {
    // Effects always get the viewport of whatever they draw into.
    if (render_target_) return render_target_->query_interface(family);
    return viewport_;
  }
  if (family == PluginClass::SUPERCLASS_GUIDRAWINTERFACE) return gui_;
  return nullptr;
}

WindowHandle OpenGLDeviceC::get_window() { return window_.get(); }

ContextHandle OpenGLDeviceC::get_main_context() { return Platform::DeviceWindowC::main_context(); }

bool OpenGLDeviceC::display_changed() const { return window_ && window_->display_changed(); }

std::uint32_t OpenGLDeviceC::get_window_id() const { return window_ ? window_->id() : 0; }

void OpenGLDeviceC::bind_default_framebuffer() {
  // offscreen_framebuffer_ is 0 for an ordinary window, so in that case this binds the window
  // system's framebuffer.
  if (GLExt::glBindFramebuffer) GLExt::glBindFramebuffer(GL_FRAMEBUFFER, offscreen_framebuffer_);
}

void OpenGLDeviceC::activate() {
  if (!window_) return;
  // Whatever context is current is cleared before this window's context is made current.
  Platform::DeviceWindowC::make_no_context_current();
  window_->make_current();
  // Only the window's own surface is rebound: a buffer that is the current
  // target keeps its framebuffer, as it would with a plain window.
  if (!render_target_ && offscreen_framebuffer_) bind_default_framebuffer();
  // The GL viewport follows the size of the device viewport, which set_size() keeps up to date.
  glViewport(0, 0, viewport_->get_width(), viewport_->get_height());
  viewport_->apply();
}

void OpenGLDeviceC::flush() {
  // While a render buffer is the target, only that buffer is flushed and the window is not
  // presented.
  if (render_target_) {
    render_target_->flush();
    return;
  }
  if (!window_) return;
  if (offscreen_framebuffer_)
    glFinish();  // nothing to present; make the frame readable
  else
    window_->swap_buffers();
}

void OpenGLDeviceC::clear_device(std::uint32_t flags, float r, float g, float b, float a, float depth,
                                 std::int32_t stencil) {
  // Only the buffers named in flags are cleared, each with its clear value set first. With no flag
  // set, nothing is cleared and no clear value changes.
  GLbitfield mask = 0;
  if (flags & CLEAR_COLOR) {
    glClearColor(r, g, b, a);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if (flags & CLEAR_DEPTH) {
    glClearDepth(depth);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (flags & CLEAR_STENCIL) {
    glClearStencil(stencil);
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  // The whole target is cleared, whatever box the last effect scissored to.
  const bool scissor = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
  glDisable(GL_SCISSOR_TEST);
  if (mask) glClear(mask);
  if (scissor) glEnable(GL_SCISSOR_TEST);
}

bool OpenGLDeviceC::begin_draw() {
  if (render_target_) render_target_->begin_draw();
  return true;
}

void OpenGLDeviceC::end_draw() {
  if (render_target_) render_target_->end_draw();
}

void OpenGLDeviceC::push_state() {
  // Depth writes are turned on before the attributes are saved, so they are on both in the saved
  // state and while the scene draws.
  glDepthMask(GL_TRUE);
  // The room is computed once. Example: attribute depth 16, projection depth 4 and modelview depth
  // 32 give min(16, 1, 29) = 1 real push. A projection depth of 2 gives -1, which is clamped to 0,
  // so no push is ever made.
  if (state_room_ < 0) {
    GLint attributes = 0, projection = 0, modelview = 0;
    glGetIntegerv(GL_MAX_ATTRIB_STACK_DEPTH, &attributes);
    glGetIntegerv(GL_MAX_PROJECTION_STACK_DEPTH, &projection);
    glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &modelview);
    // The stacks start with one entry, and effects push a matrix or two of
    // their own while drawing.
    state_room_ = std::max(
        0, std::min({static_cast<int>(attributes), static_cast<int>(projection) - 3, static_cast<int>(modelview) - 3}));
  }
  // The depth counts every push, whether made or not. With a room of 1 the first push is made (0
  // >= 1 is false) and the second is only counted.
  if (state_depth_++ >= state_room_) return;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
}

void OpenGLDeviceC::pop_state() {
  // Depth writes are turned off first. Where a real pop follows, glPopAttrib restores the mask
  // that was saved at the matching push.
  glDepthMask(GL_FALSE);
  // Pops beyond the pushes are ignored, so the counter never goes negative.
  if (state_depth_ <= 0) return;
  // This mirrors push_state: with a room of 1, popping from depth 2 only counts down, and popping
  // from depth 1 undoes the one real push.
  if (--state_depth_ >= state_room_) return;
  glPopAttrib();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void OpenGLDeviceC::set_size(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  // A child window keeps the layout's scale. The visible layout area grows or shrinks by half the
  // size change on each side, converted to layout units, so the content stays centred.
  if (mode_ == DEVICE_MODE_CHILD) {
    if (window_) {
      window_->set_position(x, y);
      window_->set_client_size(width, height);
    }
    const float dx = (width - viewport_->get_width()) * 0.5f;
    const float dy = (height - viewport_->get_height()) * 0.5f;
    const TivaTypes::Vector2C d = viewport_->delta_client_to_layout({dx, dy});
    const TivaTypes::BBox2C v = viewport_->get_viewport();
    viewport_->set_viewport({{v.min.x - d.x, v.min.y - d.y}, {v.max.x + d.x, v.max.y + d.y}});
  } else {
    // Otherwise the whole layout is fitted without stretching and the spare room is split evenly.
    // Example: a layout of 800 x 600 in a 1000 x 600 window gives 1.25, which is not below 1, so
    // nh = 600, nw = 1000 and ox = 100. The viewport then runs from (-100, 0) to (900, 600), with
    // bars left and right.
    const TivaTypes::BBox2C& layout = viewport_->get_layout();
    const float lw = std::abs(layout.max.x - layout.min.x);
    const float lh = std::abs(layout.max.y - layout.min.y);
    const float fw = static_cast<float>(width);
    const float fh = static_cast<float>(height);
    float nw, nh;
    if (fw / lw < fh / lh) {
      nw = lw;
      nh = lw / fw * fh;
    } else {
      nw = lh / fh * fw;
      nh = lh;
    }
    const float ox = nw * 0.5f - lw * 0.5f;
    const float oy = nh * 0.5f - lh * 0.5f;
    viewport_->set_viewport({{-ox, -oy}, {nw - ox, nh - oy}});
  }
  // The surface is rebuilt only when the size really changes to a positive value. A failed rebuild
  // leaves no surface, and the device then draws to its hidden window.
  if (offscreen_framebuffer_ && width > 0 && height > 0 && (width != offscreen_width_ || height != offscreen_height_))
    create_offscreen_surface(width, height);
  // Without a window there is no context to take the viewport, but the stored dimension is still
  // updated.
  if (window_) glViewport(0, 0, width, height);
  viewport_->set_dimension(x, y, width, height);
}

GraphicsBufferI* OpenGLDeviceC::create_graphics_buffer() { return new OpenGLBufferC(this); }

GraphicsBufferI* OpenGLDeviceC::set_render_target(GraphicsBufferI* buffer) {
  // The target is cleared before activate() so that activate() rebinds the window's surface and
  // viewport.
  if (!buffer) {
    render_target_ = nullptr;
    activate();
    return nullptr;
  }
  // The previous target is returned so the caller can put it back. The new buffer's bind_target()
  // switches the framebuffer and viewport.
  GraphicsBufferI* previous = render_target_;
  render_target_ = buffer;
  buffer->bind_target();
  return previous;
}

bool OpenGLDeviceC::create_offscreen_surface(std::int32_t width, std::int32_t height) {
  // Any old surface is dropped first, so a resize never holds two.
  release_offscreen_surface();
  GLExt::load_gl_extensions();
  using namespace GLExt;
  // If any of these entry points is missing, no surface is made and offscreen_framebuffer_ stays
  // 0.
  if (!glGenFramebuffers || !glBindFramebuffer || !glGenRenderbuffers || !glBindRenderbuffer ||
      !glRenderbufferStorage || !glFramebufferRenderbuffer || !glCheckFramebufferStatus)
    return false;
  glGenRenderbuffers(1, &offscreen_color_);
  Foundation::GLObjectCountC::created(Foundation::GLObjectKindE::RENDERBUFFER);
  glBindRenderbuffer(GL_RENDERBUFFER, offscreen_color_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glGenRenderbuffers(1, &offscreen_depth_);
  Foundation::GLObjectCountC::created(Foundation::GLObjectKindE::RENDERBUFFER);
  glBindRenderbuffer(GL_RENDERBUFFER, offscreen_depth_);
  // One combined depth-stencil renderbuffer backs both the depth and the stencil attachment below.
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glGenFramebuffers(1, &offscreen_framebuffer_);
  Foundation::GLObjectCountC::created(Foundation::GLObjectKindE::FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, offscreen_framebuffer_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, offscreen_color_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, offscreen_depth_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, offscreen_depth_);
  // An incomplete framebuffer is deleted again, which leaves all five surface fields at 0.
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    release_offscreen_surface();
    return false;
  }
  // The size is stored only on success, and the new framebuffer stays bound.
  offscreen_width_ = width;
  offscreen_height_ = height;
  return true;
}

void OpenGLDeviceC::release_offscreen_surface() {
  // No surface can have been created without the bind pointer, so there is nothing to delete.
  if (!GLExt::glBindFramebuffer) return;
  GLExt::glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (offscreen_framebuffer_) {
    GLExt::glDeleteFramebuffers(1, &offscreen_framebuffer_);
    Foundation::GLObjectCountC::deleted(Foundation::GLObjectKindE::FRAMEBUFFER);
  }
  // The colour and depth-stencil renderbuffers are deleted the same way; a 0 name is skipped.
  for (GLuint* renderbuffer : {&offscreen_color_, &offscreen_depth_}) {
    if (!*renderbuffer) continue;
    GLExt::glDeleteRenderbuffers(1, renderbuffer);
    Foundation::GLObjectCountC::deleted(Foundation::GLObjectKindE::RENDERBUFFER);
  }
  offscreen_framebuffer_ = offscreen_color_ = offscreen_depth_ = 0;
  offscreen_width_ = offscreen_height_ = 0;
}

bool OpenGLDeviceC::get_read_size(std::int32_t& width, std::int32_t& height) const {
  if (!window_) return false;
  if (offscreen_framebuffer_) {
    width = offscreen_width_;
    height = offscreen_height_;
  } else {
    width = window_->client_width();
    height = window_->client_height();
  }
  return true;
}

bool OpenGLDeviceC::read_pixels(std::vector<std::uint8_t>& rgba, std::int32_t& width, std::int32_t& height) {
  if (!get_read_size(width, height)) return false;
  // The size is multiplied in std::size_t, so a large surface cannot overflow 32-bit int
  // arithmetic; the vector then holds exactly width x height x 4 bytes.
  rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u);
  return read_pixels_to(rgba.data(), width, height);
}

bool OpenGLDeviceC::read_pixels_to(void* destination, std::int32_t width, std::int32_t height) {
  if (!window_) return false;
  GLint previous_framebuffer = 0;
  // The framebuffer binding and read buffer in force now are restored at the end, so a read in the
  // middle of drawing leaves the target as it was.
  if (GLExt::glBindFramebuffer) glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous_framebuffer);
  GLint previous_read_buffer = 0;
  glGetIntegerv(GL_READ_BUFFER, &previous_read_buffer);
  // Off-screen, the surface's colour renderbuffer is read. For a window, the back buffer is read
  // while double-buffered, since the frame has not been swapped yet; otherwise the front buffer is
  // read.
  if (offscreen_framebuffer_) {
    bind_default_framebuffer();
    glReadBuffer(GL_COLOR_ATTACHMENT0);
  } else {
    if (GLExt::glBindFramebuffer) GLExt::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLboolean double_buffered = GL_FALSE;
    glGetBooleanv(GL_DOUBLEBUFFER, &double_buffered);
    glReadBuffer(double_buffered ? GL_BACK : GL_FRONT);
  }
  // Rows are packed tightly (alignment 1, no row length), so each row is exactly width x 4 bytes.
  // The caller's pixel-store settings come back at glPopClientAttrib.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  // A zero or negative size reads nothing but still returns true.
  if (width > 0 && height > 0) glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, destination);
  glPopClientAttrib();
  if (GLExt::glBindFramebuffer) GLExt::glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous_framebuffer));
  glReadBuffer(static_cast<GLenum>(previous_read_buffer));
  return true;
}

}  // namespace TivaSystem
