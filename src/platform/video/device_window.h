#pragma once
// A top-level window with its own OpenGL rendering context.
//
// Every window's context shares textures, buffers and display lists with one
// process-wide main context, so GL objects made while any device window is
// current are usable under all of them. The main context is made with the
// first window and deleted when the last window using it is destroyed.
//
// Surface: RGBA 8-8-8-8, 24-bit depth, 8-bit stencil, double-buffered (the
// headless driver's surfaces are single-buffered: drawing lands where
// glReadPixels reads by default, and `swap_buffers` changes nothing).
// Context: OpenGL compatibility profile (fixed-function state and immediate
// mode stay available), the highest version the driver offers.
//
// Windows, contexts and the main context belong to the thread that started
// the window system (`init_video`); nothing here locks.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/video/display_mode.h"

struct SDL_Window;

namespace Platform {

enum class WindowStyleE {
  WINDOWED,    // title bar, client area exactly width x height, fixed size
  FULLSCREEN,  // no border, meant to be switched by `enter_fullscreen`
};

enum class FullscreenResultE {
  FAILED,              // nothing changed
  DESKTOP_RESOLUTION,  // covers the display at its current mode
  MODE_CHANGED,        // the display runs another mode until leave/destroy
};

class DeviceWindowC {
public:
  // Creates the window hidden at (0, 0), then its context, which is left
  // current. Needs `init_video`. Returns null on failure with the reason in
  // `error` (when not null) and on the diagnostics channel; a failure leaves
  // no window behind and the main context as it was.
  static std::unique_ptr<DeviceWindowC> create(std::string_view title, WindowStyleE style, int width, int height,
                                               std::string* error = nullptr);

  // Makes no context current, deletes the window's context, drops one user of
  // the main context (deleting it with the last user) and closes the window;
  // a changed display mode goes back to the desktop's.
  ~DeviceWindowC();

  DeviceWindowC(const DeviceWindowC&) = delete;
  DeviceWindowC& operator=(const DeviceWindowC&) = delete;

  void show();
  void hide();
  // Raises the window above others and gives it the keyboard focus.
  void bring_to_front();

  // Identifies the window in events (`WindowEventS::window_id`); never 0.
  std::uint32_t id() const;
  // The window system's own handle (an X11 window id or a Wayland surface),
  // null where the driver has none (headless).
  void* native_handle() const;
  // The window's own GL context, as an opaque handle.
  void* context() const { return context_; }

  // Makes this window's context current on the calling thread.
  bool make_current();
  static void make_no_context_current();
  // Whether the calling thread has a context current: GL calls made without
  // one (from a worker thread) do nothing or worse, so code that may run
  // there asks first.
  static bool has_current_context();
  // Presents the back buffer.
  void swap_buffers();

  // Vertical synchronisation of the current context: 0 off, 1 on. Returns
  // false where the driver has no control over it (the setting then stays as
  // the driver chose).
  static bool set_swap_interval(int interval);
  // The current context's interval, 0 when the driver cannot tell.
  static int get_swap_interval();

  // Size of the drawable area in pixels.
  int client_width() const;
  int client_height() const;
  void set_client_size(int width, int height);
  void set_position(int x, int y);

  // Shows the window covering the primary display. A mode with the
  // desktop's width and height covers it without a mode switch (depth is not
  // compared); any other mode is switched to, and the switch counts only
  // when the display runs that mode and the window has its size once shown
  // (waiting up to SETTLE_TIMEOUT_MS for the window system). Failure leaves
  // the window hidden and not full screen, with the reason in `error`. The
  // window system's events of the switch stay queued for the caller.
  FullscreenResultE enter_fullscreen(const DisplayModeS& mode, std::string* error = nullptr);
  // Back to a normal window; a changed display mode returns to the desktop's.
  bool leave_fullscreen();
  bool display_changed() const { return display_changed_; }

  // The process-wide main context (opaque; null when no device window exists)
  // and the number of windows sharing it.
  static void* main_context();
  static std::uint32_t main_context_users();

  // How long enter_fullscreen waits for the window system to apply it.
  static constexpr std::uint32_t SETTLE_TIMEOUT_MS = 2000;

private:
  DeviceWindowC(SDL_Window* window, void* context) : window_(window), context_(context) {}
  // Pumps the window system's events until the drawable is width x height
  // (and, with display_too, the window's display runs a mode of that size);
  // false after SETTLE_TIMEOUT_MS.
  bool settle(int width, int height, bool display_too);
  // Moves the window to the primary display's origin with that size.
  void cover_display(int width, int height);

  SDL_Window* window_;
  void* context_;
  bool display_changed_ = false;
};

}  // namespace Platform
