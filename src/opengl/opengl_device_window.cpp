// The window-system facet of the OpenGL device: window and context creation
// per mode, full-screen switching, events, vertical synchronisation and the
// information text.
#include <cstdio>
#include <string>

#include "foundation/diagnostics.h"
#include "foundation/message_box.h"
#include "opengl/gl_debug.h"
#include "opengl/gl_ext/gl_extensions.h"
#include "opengl/opengl_device.h"
#include "opengl/opengl_viewport.h"
#include "platform/video/device_window.h"
#include "platform/video/display_mode.h"

namespace TivaSystem {

namespace {

constexpr const char* ERROR_CAPTION = "Error!";
constexpr const char* NO_MODE_TEXT = "Could not find proper display settigs for fullscreen display.";
constexpr const char* MODE_CHANGE_TEXT = "Cannot change to requested fullscreen display mode.";

// Written like the window class name of the original device windows: it is
// also the title of windowed and full-screen device windows.
constexpr const char* DEVICE_CLASS_NAME = "KelvantoOpenGLDevice";

int desktop_depth() {
  const auto desktop = Platform::desktop_display_mode();
  return desktop ? desktop->bits_per_pixel : 32;
}

}  // namespace

bool OpenGLDeviceC::set_swap_interval(int interval) {
  Foundation::debug_output("Interval : " + std::to_string(interval));
  return Platform::DeviceWindowC::set_swap_interval(interval);
}

bool OpenGLDeviceC::create_window(std::int32_t mode, std::int32_t width, std::int32_t height,
                                  std::int32_t bits_per_pixel) {
  std::string error;
  switch (mode) {
    case DEVICE_MODE_WINDOWED:
      window_ =
          Platform::DeviceWindowC::create(DEVICE_CLASS_NAME, Platform::WindowStyleE::WINDOWED, width, height, &error);
      if (!window_) break;
      window_->show();
      set_size(0, 0, width, height);
      break;
    case DEVICE_MODE_FULLSCREEN: {
      window_ =
          Platform::DeviceWindowC::create(DEVICE_CLASS_NAME, Platform::WindowStyleE::FULLSCREEN, width, height, &error);
      if (!window_) break;
      const int depth = bits_per_pixel == 0 ? desktop_depth() : bits_per_pixel;
      const auto found = Platform::choose_fullscreen_mode(width, height, depth, fullscreen_refresh_rate_);
      if (!found) {
        Foundation::show_message_box(ERROR_CAPTION, NO_MODE_TEXT, Foundation::MESSAGE_ERROR);
        destroy_window();
        return false;
      }
      if (window_->enter_fullscreen(*found, &error) == Platform::FullscreenResultE::FAILED) {
        Foundation::debug_output(error);
        Foundation::show_message_box(ERROR_CAPTION, MODE_CHANGE_TEXT, Foundation::MESSAGE_ERROR);
        destroy_window();
        return false;
      }
      window_->bring_to_front();
      // Laid out on the screen the window really covers: a mode larger than
      // the one asked for, or the desktop's, letterboxes the whole layout
      // into it instead of showing a corner.
      set_size(0, 0, window_->client_width(), window_->client_height());
      break;
    }
    case DEVICE_MODE_CHILD:
    case DEVICE_MODE_CHILD_EMPTY:
      // No host window to embed into on this window system: a hidden window
      // keeps the contexts and the layout arithmetic working.
      window_ = Platform::DeviceWindowC::create(DEVICE_CLASS_NAME, Platform::WindowStyleE::WINDOWED,
                                                mode == DEVICE_MODE_CHILD ? width : 1,
                                                mode == DEVICE_MODE_CHILD ? height : 1, &error);
      break;
    case DEVICE_MODE_OFFSCREEN:
      // The hidden window only carries the context; frames go to a
      // framebuffer object, which no screen size limits.
      window_ = Platform::DeviceWindowC::create(DEVICE_CLASS_NAME, Platform::WindowStyleE::WINDOWED, 16, 16, &error);
      if (window_ && !create_offscreen_surface(width, height)) {
        Foundation::debug_output("offscreen surface could not be made");
        destroy_window();
      }
      break;
    default: break;
  }
  if (!window_ && !error.empty()) Foundation::debug_output(error);
  return true;
}

bool OpenGLDeviceC::init(InstanceHandle, WindowHandle, std::int32_t, std::int32_t mode, std::int32_t width,
                         std::int32_t height, std::int32_t bits_per_pixel, DeviceFeedbackC*) {
  if (window_) close();
  // The mode decides how set_size lays out while the window is made.
  mode_ = mode;
  if (!create_window(mode, width, height, bits_per_pixel)) return false;
  if (!window_) {
    Foundation::show_message_box(ERROR_CAPTION, "Window creation failed!", Foundation::MESSAGE_ERROR);
    return false;
  }
  Foundation::debug_output("Device Create");
  if (mode == DEVICE_MODE_FULLSCREEN) {
    width = window_->client_width();
    height = window_->client_height();
  }
#ifndef NDEBUG
  // Debug builds hear of every GL error where it happens, naming the call
  // and the effect that made it.
  window_->make_current();
  GLDebugC::install();
#endif
  viewport_->set_dimension(0, 0, width, height);
  set_size(0, 0, width, height);
  Foundation::debug_output("SwapInterval:" + std::to_string(Platform::DeviceWindowC::get_swap_interval()));
  if (set_swap_interval(0))
    Foundation::debug_output("SwapInterval:" + std::to_string(Platform::DeviceWindowC::get_swap_interval()));
  return true;
}

void OpenGLDeviceC::destroy_window() {
  if (!window_) return;
  // Objects of the off-screen surface live in this window's context.
  window_->make_current();
  release_offscreen_surface();
  render_target_ = nullptr;
  window_.reset();
  Foundation::debug_output("Device Destroy");
}

bool OpenGLDeviceC::close() {
  if (!window_) return false;
  if (!device_mode_byte_ && window_->display_changed()) window_->leave_fullscreen();
  // The platform gives a changed display back when the window goes; a set
  // mode byte cannot keep it past that point on this window system.
  destroy_window();
  return true;
}

bool OpenGLDeviceC::set_fullscreen(std::int32_t width, std::int32_t height, std::int32_t bits_per_pixel) {
  if (!window_) return false;
  const int depth = bits_per_pixel == 0 ? desktop_depth() : bits_per_pixel;
  const auto found = Platform::choose_fullscreen_mode(width, height, depth, fullscreen_refresh_rate_);
  if (!found) {
    Foundation::show_message_box(ERROR_CAPTION, NO_MODE_TEXT, Foundation::MESSAGE_ERROR);
    return false;
  }
  std::string error;
  if (window_->enter_fullscreen(*found, &error) == Platform::FullscreenResultE::FAILED) {
    Foundation::debug_output(error);
    window_->show();  // a failed switch leaves the window as it was
    Foundation::show_message_box(ERROR_CAPTION, MODE_CHANGE_TEXT, Foundation::MESSAGE_ERROR);
    return false;
  }
  saved_viewport_ = viewport_->get_viewport();
  saved_mode_ = mode_;
  mode_ = DEVICE_MODE_FULLSCREEN;
  window_->bring_to_front();
  set_size(0, 0, window_->client_width(), window_->client_height());
  set_swap_interval(1);
  return true;
}

bool OpenGLDeviceC::set_windowed() {
  if (!window_) return false;
  window_->leave_fullscreen();
  set_swap_interval(0);
  mode_ = saved_mode_;
  const std::int32_t w = window_->client_width();
  const std::int32_t h = window_->client_height();
  viewport_->set_dimension(0, 0, w, h);
  viewport_->set_viewport(saved_viewport_);
  window_->show();
  set_size(0, 0, w, h);
  return true;
}

bool OpenGLDeviceC::handle_event(const Platform::WindowEventS& event) {
  const bool mine = event.window_id == 0 || (window_ && event.window_id == window_->id());
  if (!mine) return false;
  if (event.code == Platform::WINDOW_RESIZED && mode_ != DEVICE_MODE_CHILD && event.window_id != 0) {
    activate();
    set_size(0, 0, event.width, event.height);
    return false;
  }
  return event.code == Platform::QUIT_MESSAGE && mode_ != DEVICE_MODE_CHILD;
}

std::string OpenGLDeviceC::build_information_text() {
  const auto text_of = [](GLenum name) {
    const GLubyte* s = glGetString(name);
    return std::string(s ? reinterpret_cast<const char*>(s) : "");
  };
  if (!glGetString(GL_VERSION)) return {};
  std::string out = "VENDOR:\r\n" + text_of(GL_VENDOR) + "\r\n\r\nRENDERER:\r\n" + text_of(GL_RENDERER) +
                    "\r\n\r\nVERSION:\r\n" + text_of(GL_VERSION) + "\r\n";
  struct RowS {
    const char* name;
    GLenum query;
    int count;
  };
  static const RowS rows[] = {
      {"GL_MAX_TEXTURE_SIZE", GL_MAX_TEXTURE_SIZE, 1},
      {"GL_MAX_LIGHTS", GL_MAX_LIGHTS, 1},
      {"GL_MAX_TEXTURE_COORDS", GL_MAX_TEXTURE_COORDS, 1},
      {"GL_MAX_TEXTURE_IMAGE_UNITS", GL_MAX_TEXTURE_IMAGE_UNITS, 1},
      {"GL_MAX_VIEWPORT_DIMS", GL_MAX_VIEWPORT_DIMS, 2},
  };
  for (const RowS& row : rows) {
    GLint values[2] = {0, 0};
    glGetIntegerv(row.query, values);
    out += "\r\n";
    out += row.name;
    out += ": ";
    for (int i = 0; i < row.count; ++i) {
      if (i) out += ",";
      out += std::to_string(values[i]);
    }
  }
  out += "\r\n\r\nEXTENSIONS:\r\n";
  // A core context has no single extension string; ours is compatibility,
  // where it always exists.
  for (char c : text_of(GL_EXTENSIONS)) {
    if (c == ' ')
      out += "\r\n";
    else
      out += c;
  }
  return out;
}

bool OpenGLDeviceC::configure() {
  if (window_) window_->make_current();
  const std::string text = build_information_text();
  if (text.empty()) return false;
  Foundation::show_message_box("OpenGL Device Driver", text, Foundation::MESSAGE_INFO);
  return true;
}

}  // namespace TivaSystem
