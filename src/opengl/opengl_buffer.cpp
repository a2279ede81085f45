/*
 * Manages one off-screen render target whose colour ends up in a texture that later draws can
 * sample. init() makes the device's context current, fetches the extension pointers, checks the
 * size against the driver's limits, builds the texture, framebuffer object and depth renderbuffer,
 * and then puts the device's own framebuffer back. release_gl_objects() undoes this; init() and
 * the destructor both run it first. bind_target() sends drawing into the buffer, flush() ends that
 * drawing, and bind_texture() puts the colour texture on a unit. Each create and delete is matched
 * in the process-wide GL object counts.
 */
#include "opengl/opengl_buffer.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "foundation/diagnostics.h"
#include "foundation/gl_object_count.h"
#include "opengl/gl_ext/gl_extensions.h"
#include "opengl/opengl_device.h"
#include "opengl/opengl_viewport.h"

namespace TivaSystem {

namespace {

// True only when every framebuffer entry point that init() and release_gl_objects() call is
// present, since a fetched group may still lack single functions.
bool framebuffer_entry_points() {
  using namespace GLExt;
  return glGenFramebuffers && glBindFramebuffer && glDeleteFramebuffers && glFramebufferTexture2D &&
         glGenRenderbuffers && glBindRenderbuffer && glDeleteRenderbuffers && glRenderbufferStorage &&
         glFramebufferRenderbuffer && glCheckFramebufferStatus;
}

// Must run while the framebuffer being checked is bound. A complete framebuffer, or any status not
// listed, prints nothing.
void report_completeness() {
  const GLenum status = GLExt::glCheckFramebufferStatus(GL_FRAMEBUFFER);
  const char* text = nullptr;
  switch (status) {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: text = "Framebuffer incomplete, incomplete attachment\n"; break;
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: text = "Framebuffer incomplete, missing attachment\n"; break;
    case 0x8CD9: text = "Framebuffer incomplete, attached images must have same dimensions\n"; break;
    case 0x8CDA: text = "Framebuffer incomplete, attached images must have same format\n"; break;
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER: text = "Framebuffer incomplete, missing draw buffer\n"; break;
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER: text = "Framebuffer incomplete, missing read buffer\n"; break;
    case GL_FRAMEBUFFER_UNSUPPORTED: text = "Unsupported framebuffer format\n"; break;
    default: break;
  }
  if (text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
  }
}

// Binds texture 0 on units 0..7 so the buffer's own colour texture is bound
// nowhere while it is being drawn into; without multitexturing only the one
// unit exists.
void unbind_all_texture_units() {
  if (GLExt::glActiveTextureARB) {
    for (int unit = 0; unit < 8; ++unit) {
      GLExt::glActiveTextureARB(GL_TEXTURE0_ARB + unit);
      glBindTexture(GL_TEXTURE_2D, 0);
    }
  } else {
    glBindTexture(GL_TEXTURE_2D, 0);
  }
}

}  // namespace

// State 1 means not initialised. No GL work happens before init(), so a buffer can be made without
// a current context.
OpenGLBufferC::OpenGLBufferC(OpenGLDeviceC* device) : device_(device), viewport_(new OpenGLViewportC) {
  set_init_state(1);
}

// The GL objects are deleted first, which needs a device context current; the viewport is released
// after them.
OpenGLBufferC::~OpenGLBufferC() {
  release_gl_objects();
  Edit::release(viewport_);
}

DeviceInterfaceI* OpenGLBufferC::query_interface(const PluginClass::SuperClassIdC& family) {
  if (family == PluginClass::SUPERCLASS_GRAPHICSVIEWPORT) return viewport_;
  return nullptr;
}

// The class id check is what makes the static_cast valid. A device of another class clears device_
// instead of keeping the old one, so a later init() fails.
void OpenGLBufferC::set_device(GraphicsDeviceI* device) {
  device_ = device && device->get_class_id() == PluginClass::CLASS_OPENGL_DEVICE ? static_cast<OpenGLDeviceC*>(device)
                                                                                 : nullptr;
}

void OpenGLBufferC::release_gl_objects() {
  // init() creates nothing without this pointer, so there is nothing to delete.
  if (!GLExt::glBindFramebuffer) return;
  // Whatever the device was drawing into stays bound, unless it was this
  // buffer; then the device's own surface takes over.
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  GLExt::glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (texture_) {
    glDeleteTextures(1, &texture_);
    Foundation::GLObjectCountC::deleted(Foundation::GLObjectKindE::TEXTURE);
  }
  if (depth_buffer_ && GLExt::glDeleteRenderbuffers) {
    GLExt::glDeleteRenderbuffers(1, &depth_buffer_);
    Foundation::GLObjectCountC::deleted(Foundation::GLObjectKindE::RENDERBUFFER);
  }
  if (framebuffer_ && GLExt::glDeleteFramebuffers) {
    GLExt::glDeleteFramebuffers(1, &framebuffer_);
    Foundation::GLObjectCountC::deleted(Foundation::GLObjectKindE::FRAMEBUFFER);
  }
  // Example: with 5 bound and framebuffer_ 5, the device's framebuffer is bound afterwards, and
  // with 7 bound, 7 is bound again. A buffer never created never counts as bound, but a bound 0
  // still leads to the device's framebuffer, which is not 0 on an off-screen device.
  const bool was_bound = framebuffer_ != 0 && static_cast<GLuint>(bound) == framebuffer_;
  texture_ = depth_buffer_ = framebuffer_ = 0;
  if (was_bound || bound == 0) {
    if (device_) device_->bind_default_framebuffer();
  } else {
    GLExt::glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
  }
}

bool OpenGLBufferC::init(std::int32_t flags, std::int32_t width, std::int32_t height) {
  width_ = width;
  height_ = height;
  // The state goes back to 1 before anything can fail, so a failed re-init reports the buffer as
  // uninitialised even if it worked before.
  set_init_state(1);
  if (!device_) return false;
  release_gl_objects();
  // The device's own context, so the objects join the group shared through
  // the main context.
  device_->activate();
  GLExt::load_gl_extensions();
  if (!framebuffer_entry_points()) {
    Foundation::debug_output("OpenGLBufferC::init: no framebuffer objects");
    return false;
  }
  // A size the driver cannot make is refused here rather than left to the
  // driver, some of which abort on it.
  GLint largest_texture = 0, largest_renderbuffer = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest_texture);
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest_renderbuffer);
  // Example: a texture limit of 16384 and a renderbuffer limit of 8192 give 8192, so 8192 x 100
  // passes and 9000 x 100 is refused. A limit that reads back as 0 turns the upper check off,
  // while negative sizes are always refused.
  const GLint largest = std::min(largest_texture, largest_renderbuffer);
  if (width < 0 || height < 0 || (largest > 0 && (width > largest || height > largest))) {
    Foundation::debug_output("OpenGLBufferC::init: " + std::to_string(width) + " x " + std::to_string(height) +
                             " is beyond what the driver makes (" + std::to_string(largest) + " on a side)");
    return false;
  }
  glGenTextures(1, &texture_);
  Foundation::GLObjectCountC::created(Foundation::GLObjectKindE::TEXTURE);
  glBindTexture(GL_TEXTURE_2D, texture_);
  // This allocates storage only, so the contents are undefined until something is drawn.
  // bind_texture() sets filtering and wrapping again on each use.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);

  GLExt::glGenFramebuffers(1, &framebuffer_);
  Foundation::GLObjectCountC::created(Foundation::GLObjectKindE::FRAMEBUFFER);
  GLExt::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  GLExt::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
  // A GL error here is only logged; init carries on and can still succeed.
  if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
    const GLubyte* text = gluErrorString(error);
    Foundation::debug_output(std::string("OpenGLBufferC::init ") +
                             (text ? reinterpret_cast<const char*>(text) : "unknown error") + "\n");
  }
  GLExt::glGenRenderbuffers(1, &depth_buffer_);
  Foundation::GLObjectCountC::created(Foundation::GLObjectKindE::RENDERBUFFER);
  GLExt::glBindRenderbuffer(GL_RENDERBUFFER, depth_buffer_);
  GLExt::glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  GLExt::glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_buffer_);
  // The check runs while the new framebuffer is still bound. An incomplete result is printed but
  // does not make init fail.
  report_completeness();
  glBindTexture(GL_TEXTURE_2D, 0);
  GLExt::glBindFramebuffer(GL_FRAMEBUFFER, 0);
  GLExt::glBindRenderbuffer(GL_RENDERBUFFER, 0);
  // The window's framebuffer is not always 0 (the device may render
  // off-screen); let the device put its own back.
  device_->bind_default_framebuffer();

  // A zero size leaves the viewport's dimension as it was. tex_rect_ covers the whole texture, 0
  // to 1 on both axes.
  if (width != 0 && height != 0) viewport_->set_dimension(0, 0, width, height);
  init_flags_ = flags;
  set_init_state(0);
  tex_rect_ = {{0.0f, 0.0f}, {1.0f, 1.0f}};
  return true;
}

// glFinish waits until all drawing into the buffer is done, so its texture holds the finished
// frame when it is sampled. Framebuffer and renderbuffer 0 are bound afterwards.
void OpenGLBufferC::flush() {
  glFlush();
  glFinish();
  if (GLExt::glBindFramebuffer) GLExt::glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (GLExt::glBindRenderbuffer) GLExt::glBindRenderbuffer(GL_RENDERBUFFER, 0);
}

// With no device, or a device that is not OpenGL, nothing is bound. unit counts from texture unit
// 0 and is selected only when the multitexture pointer is loaded.
void OpenGLBufferC::bind_texture(GraphicsDeviceI* device, int unit, std::uint32_t flags) {
  if (!device || device->get_class_id() != PluginClass::CLASS_OPENGL_DEVICE) return;
  if (GLExt::glActiveTextureARB) GLExt::glActiveTextureARB(GL_TEXTURE0_ARB + unit);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // Flag bit 0x20 chooses linear filtering and bit 0x10 chooses edge clamping. Flags 0x30 give
  // linear and clamped; flags 0 give nearest and repeating.
  const GLint filter = (flags & 0x20u) ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  const GLint wrap = (flags & 0x10u) ? GL_CLAMP_TO_EDGE : GL_REPEAT;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

// Pending work is finished, then the colour texture is unbound from every unit before drawing into
// it, so the buffer never samples itself. The GL viewport follows the buffer's own viewport.
void OpenGLBufferC::bind_target() {
  glFlush();
  glFinish();
  unbind_all_texture_units();
  if (GLExt::glBindFramebuffer) GLExt::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  if (GLExt::glBindRenderbuffer) GLExt::glBindRenderbuffer(GL_RENDERBUFFER, depth_buffer_);
  glViewport(0, 0, viewport_->get_width(), viewport_->get_height());
  viewport_->apply();
}

}  // namespace TivaSystem
