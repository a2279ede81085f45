#pragma once
// Process-wide start and stop of the window system, and the GL entry-point
// lookup that the extension loader uses.
//
// Everything here runs on the one thread that owns the windows.

#include <string>

namespace Platform {

// Starts the window system (video and its event queue). Counted: every
// successful call needs one `shutdown_video`. The driver is the one named in
// SDL_VIDEODRIVER when that is set; otherwise, with neither DISPLAY nor
// WAYLAND_DISPLAY set, the headless "offscreen" driver (EGL surfaces, no
// screen); otherwise the default, falling back to "offscreen" when the
// default cannot start. On failure returns false and, when `error` is not
// null, stores a readable reason there.
bool init_video(std::string* error = nullptr);

// Undoes one `init_video`; the last one closes the window system. Every
// device window must have been destroyed before the last call.
void shutdown_video();

// True between the first successful `init_video` and the last `shutdown_video`.
bool video_initialised();

// Name of the running driver ("x11", "wayland", "offscreen"), or "" when the
// window system is not started.
std::string video_driver_name();

// True when the environment names a display (DISPLAY or WAYLAND_DISPLAY).
bool display_available();

// True when the environment names a video driver (SDL_VIDEODRIVER), which
// init_video then uses whatever it is, a headless one included.
bool video_driver_requested();

// Address of a GL entry point, or null when the GL library does not offer it
// or no GL library is loaded yet (the library is loaded by the first device
// window). Like every GL loader, an address is only meaningful for the
// contexts of the window system that returned it. Cheap, but meant for
// load-time lookups, not per-frame use.
void* gl_proc_address(const char* name);

}  // namespace Platform
