#include "platform/video/device_window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdint>
#include <string>

#include "foundation/diagnostics.h"
#include "platform/video/video_system.h"

namespace Platform {
namespace {

SDL_GLContext g_main_context = nullptr;
std::uint32_t g_main_context_users = 0;

void set_surface_attributes() {
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
}

// The main context is dropped only after its last user, and also when a
// failed creation leaves it without any.
void release_main_context_if_unused() {
  if (g_main_context_users == 0 && g_main_context != nullptr) {
    SDL_GL_DeleteContext(g_main_context);
    g_main_context = nullptr;
  }
}

bool fail(std::string* error, std::string text) {
  text += ": ";
  text += SDL_GetError();
  Foundation::debug_output(text);
  if (error != nullptr) {
    *error = std::move(text);
  }
  return false;
}

}  // namespace

std::unique_ptr<DeviceWindowC> DeviceWindowC::create(std::string_view title, WindowStyleE style, int width, int height,
                                                     std::string* error) {
  if (!video_initialised()) {
    if (error != nullptr) {
      *error = "window system not started";
    }
    return nullptr;
  }
  if (width <= 0 || height <= 0) {
    if (error != nullptr) {
      *error = "window size must be positive, got " + std::to_string(width) + "x" + std::to_string(height);
    }
    return nullptr;
  }
  set_surface_attributes();
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  if (style == WindowStyleE::FULLSCREEN) {
    flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP;
  }
  const std::string title_z(title);
  SDL_Window* window = SDL_CreateWindow(title_z.c_str(), 0, 0, width, height, flags);
  if (window == nullptr) {
    fail(error, "window creation failed");
    return nullptr;
  }

  // A new context can share objects only with the context current when it is
  // made, so the main context goes current on this window first.
  if (g_main_context == nullptr) {
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    g_main_context = SDL_GL_CreateContext(window);
    if (g_main_context == nullptr) {
      fail(error, "main context creation failed");
      SDL_DestroyWindow(window);
      return nullptr;
    }
  } else if (SDL_GL_MakeCurrent(window, g_main_context) != 0) {
    fail(error, "cannot make the main context current");
    SDL_DestroyWindow(window);
    return nullptr;
  }
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
  SDL_GLContext context = SDL_GL_CreateContext(window);
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
  if (context == nullptr) {
    fail(error, "context creation failed");
    SDL_GL_MakeCurrent(window, nullptr);
    release_main_context_if_unused();
    SDL_DestroyWindow(window);
    return nullptr;
  }
  ++g_main_context_users;
  SDL_GL_MakeCurrent(window, nullptr);
  if (SDL_GL_MakeCurrent(window, context) != 0) {
    fail(error, "cannot make the window's context current");
    SDL_GL_DeleteContext(context);
    --g_main_context_users;
    release_main_context_if_unused();
    SDL_DestroyWindow(window);
    return nullptr;
  }
  return std::unique_ptr<DeviceWindowC>(new DeviceWindowC(window, context));
}

DeviceWindowC::~DeviceWindowC() {
  SDL_GL_MakeCurrent(window_, nullptr);
  SDL_GL_DeleteContext(context_);
  if (g_main_context_users != 0) {
    --g_main_context_users;
  }
  release_main_context_if_unused();
  // Destroying a full-screen window also puts the desktop mode back.
  SDL_DestroyWindow(window_);
}

void DeviceWindowC::show() { SDL_ShowWindow(window_); }

void DeviceWindowC::hide() { SDL_HideWindow(window_); }

void DeviceWindowC::bring_to_front() { SDL_RaiseWindow(window_); }

std::uint32_t DeviceWindowC::id() const { return SDL_GetWindowID(window_); }

void* DeviceWindowC::native_handle() const {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window_, &info) != SDL_TRUE) {
    return nullptr;
  }
  switch (info.subsystem) {
#if defined(SDL_VIDEO_DRIVER_X11)
    case SDL_SYSWM_X11: return reinterpret_cast<void*>(static_cast<std::uintptr_t>(info.info.x11.window));
#endif
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
    case SDL_SYSWM_WAYLAND: return info.info.wl.surface;
#endif
    default: return nullptr;
  }
}

bool DeviceWindowC::make_current() { return SDL_GL_MakeCurrent(window_, context_) == 0; }

void DeviceWindowC::make_no_context_current() {
  if (SDL_GL_GetCurrentContext() != nullptr) {
    SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
  }
}

bool DeviceWindowC::has_current_context() { return SDL_GL_GetCurrentContext() != nullptr; }

void DeviceWindowC::swap_buffers() { SDL_GL_SwapWindow(window_); }

bool DeviceWindowC::set_swap_interval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }

int DeviceWindowC::get_swap_interval() { return SDL_GL_GetSwapInterval(); }

int DeviceWindowC::client_width() const {
  int width = 0;
  SDL_GL_GetDrawableSize(window_, &width, nullptr);
  return width;
}

int DeviceWindowC::client_height() const {
  int height = 0;
  SDL_GL_GetDrawableSize(window_, nullptr, &height);
  return height;
}

void DeviceWindowC::set_client_size(int width, int height) { SDL_SetWindowSize(window_, width, height); }

void DeviceWindowC::set_position(int x, int y) { SDL_SetWindowPosition(window_, x, y); }

bool DeviceWindowC::settle(int width, int height, bool display_too) {
  // Window managers apply full screen asynchronously; their answer arrives
  // as events, which stay queued for the owner's event loop.
  const Uint32 start = SDL_GetTicks();
  while (true) {
    SDL_PumpEvents();
    int drawable_w = 0, drawable_h = 0;
    SDL_GL_GetDrawableSize(window_, &drawable_w, &drawable_h);
    bool ok = drawable_w == width && drawable_h == height;
    if (ok && display_too) {
      SDL_DisplayMode current{};
      const int display = SDL_GetWindowDisplayIndex(window_);
      ok = SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &current) == 0 && current.w == width &&
           current.h == height;
    }
    if (ok) return true;
    if (SDL_GetTicks() - start >= SETTLE_TIMEOUT_MS) return false;
    SDL_Delay(10);
  }
}

void DeviceWindowC::cover_display(int width, int height) {
  // Without a window manager nothing resizes a window for full screen,
  // while SDL reports the screen's size for it all the same: the picture
  // would be laid out for a screen the window only partly covers. The
  // window is given the screen's place and size itself.
  SDL_Rect bounds{0, 0, 0, 0};
  SDL_GetDisplayBounds(0, &bounds);
  SDL_SetWindowPosition(window_, bounds.x, bounds.y);
  SDL_SetWindowSize(window_, width, height);
}

FullscreenResultE DeviceWindowC::enter_fullscreen(const DisplayModeS& mode, std::string* error) {
  const auto desktop = desktop_display_mode();
  if (desktop && desktop->width == mode.width && desktop->height == mode.height) {
    cover_display(desktop->width, desktop->height);
    if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
      fail(error, "cannot cover the display");
      return FullscreenResultE::FAILED;
    }
    show();
    // A window manager that is slow to answer only delays the layout: the
    // resize event it sends later lays the picture out again.
    if (!settle(desktop->width, desktop->height, false))
      Foundation::debug_output("full screen: the window does not cover the display yet");
    return FullscreenResultE::DESKTOP_RESOLUTION;
  }
  SDL_DisplayMode wanted{};
  wanted.w = mode.width;
  wanted.h = mode.height;
  wanted.format = mode.native_format;
  wanted.refresh_rate = mode.refresh_rate;
  if (mode.native_format == 0) {
    // A hand-made mode: let the display pick its nearest real one.
    SDL_DisplayMode closest{};
    if (SDL_GetClosestDisplayMode(0, &wanted, &closest) == nullptr) {
      fail(error, "the display offers no such mode");
      return FullscreenResultE::FAILED;
    }
    wanted = closest;
  }
  cover_display(wanted.w, wanted.h);
  if (SDL_SetWindowDisplayMode(window_, &wanted) != 0 || SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) != 0) {
    fail(error, "cannot change to the display mode");
    SDL_SetWindowFullscreen(window_, 0);
    return FullscreenResultE::FAILED;
  }
  // The display is switched only when the window is shown, and a refused
  // switch shows only there: what counts is the mode the display runs and
  // the size the window got afterwards.
  show();
  if (!settle(wanted.w, wanted.h, true)) {
    SDL_DisplayMode current{};
    SDL_GetCurrentDisplayMode(0, &current);
    const std::string text = "the display runs " + std::to_string(current.w) + "x" + std::to_string(current.h) +
                             " instead of " + std::to_string(wanted.w) + "x" + std::to_string(wanted.h);
    Foundation::debug_output(text);
    if (error != nullptr) *error = text;
    SDL_SetWindowFullscreen(window_, 0);
    hide();
    return FullscreenResultE::FAILED;
  }
  display_changed_ = true;
  return FullscreenResultE::MODE_CHANGED;
}

bool DeviceWindowC::leave_fullscreen() {
  const bool ok = SDL_SetWindowFullscreen(window_, 0) == 0;
  if (ok) {
    display_changed_ = false;
  }
  return ok;
}

void* DeviceWindowC::main_context() { return g_main_context; }

std::uint32_t DeviceWindowC::main_context_users() { return g_main_context_users; }

}  // namespace Platform
