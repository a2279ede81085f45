/*
 * Thin helpers that set a window's title and show or hide the mouse cursor; both do nothing while
 * SDL's video subsystem is not initialised.
 */
#include "platform/launcher/window_chrome.h"

#include <SDL.h>

#include <string>

namespace Platform {

void set_window_title(std::uint32_t window_id, std::string_view title) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  if (SDL_Window* window = SDL_GetWindowFromID(window_id)) SDL_SetWindowTitle(window, std::string(title).c_str());
}

void set_cursor_visible(bool visible) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace Platform
