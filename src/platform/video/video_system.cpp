#include "platform/video/video_system.h"

#include <SDL.h>

#include <cstdlib>

#include "foundation/diagnostics.h"

namespace Platform {
namespace {

int g_video_users = 0;

bool env_set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

bool start(const char* driver, std::string* error) {
  if (driver != nullptr) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
    return true;
  }
  if (error != nullptr) {
    *error = std::string("cannot start the window system (") + (driver != nullptr ? driver : "default driver") +
             "): " + SDL_GetError();
  }
  return false;
}

}  // namespace

bool display_available() { return env_set("DISPLAY") || env_set("WAYLAND_DISPLAY"); }

bool video_driver_requested() { return env_set("SDL_VIDEODRIVER"); }

bool init_video(std::string* error) {
  if (g_video_users > 0) {
    ++g_video_users;
    return true;
  }
  // A user's explicit choice is final: falling back behind their back would
  // hide a broken setup.
  const bool driver_chosen = video_driver_requested();
  bool ok = false;
  if (driver_chosen) {
    ok = start(nullptr, error);
  } else if (!display_available()) {
    ok = start("offscreen", error);
  } else {
    ok = start(nullptr, error);
    if (!ok) {
      // DISPLAY can be left over from a dead session; rendering without a
      // screen still serves the command-line tool and the tests.
      Foundation::debug_output("window system unavailable, using the offscreen driver");
      ok = start("offscreen", error);
    }
  }
  if (ok) {
    g_video_users = 1;
  }
  return ok;
}

void shutdown_video() {
  if (g_video_users == 0) {
    return;
  }
  if (--g_video_users == 0) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
}

bool video_initialised() { return g_video_users > 0; }

std::string video_driver_name() {
  const char* name = g_video_users > 0 ? SDL_GetCurrentVideoDriver() : nullptr;
  return name != nullptr ? name : "";
}

void* gl_proc_address(const char* name) {
  if (g_video_users == 0 || name == nullptr) {
    return nullptr;
  }
  return SDL_GL_GetProcAddress(name);
}

}  // namespace Platform
