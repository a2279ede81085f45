/*
 * Translates SDL events into WindowEventS records and pushes synthetic SDL events for quitting and
 * simulated input. poll_event takes one SDL event per call. It maps SDL's quit event, Escape, a
 * window close and the registered quit type to QUIT_MESSAGE, bound keys to KEY_PRESSED and size
 * changes to WINDOW_RESIZED. post_quit_event, simulate_input and simulate_key push onto the same
 * queue, so their events come back through poll_event. Every entry point returns false or does
 * nothing before the window system is started.
 */
#include "platform/video/window_event.h"

#include <SDL.h>

#include "platform/video/video_system.h"

namespace Platform {
namespace {

// Our own quit posting uses a registered event type so that it cannot be
// mistaken for any event SDL itself produces.
Uint32 quit_event_type() {
  // The type is registered once, on the first call, and the same value is then shared by posting
  // and polling.
  static const Uint32 type = SDL_RegisterEvents(1);
  return type;
}

// Only a key-down is pushed, because poll_event translates key-down events and nothing else.
void push_key(std::uint32_t window_id, SDL_Keycode key, SDL_Scancode scancode) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.windowID = window_id;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = key;
  event.key.keysym.scancode = scancode;
  SDL_PushEvent(&event);
}

struct KeyBindingS {
  SDL_Keycode sym;
  SDL_Scancode scancode;
  KeyE key;
};

// The keypad's arrows and period count as the main keys: playback is often
// driven with one hand on the keypad.
constexpr KeyBindingS KEY_BINDINGS[] = {
    {SDLK_SPACE, SDL_SCANCODE_SPACE, KeyE::SPACE},
    {SDLK_LEFT, SDL_SCANCODE_LEFT, KeyE::LEFT},
    {SDLK_RIGHT, SDL_SCANCODE_RIGHT, KeyE::RIGHT},
    {SDLK_UP, SDL_SCANCODE_UP, KeyE::UP},
    {SDLK_DOWN, SDL_SCANCODE_DOWN, KeyE::DOWN},
    {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, KeyE::PAGE_UP},
    {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, KeyE::PAGE_DOWN},
    {SDLK_l, SDL_SCANCODE_L, KeyE::L},
    {SDLK_o, SDL_SCANCODE_O, KeyE::O},
    {SDLK_PERIOD, SDL_SCANCODE_PERIOD, KeyE::PERIOD},
    {SDLK_KP_4, SDL_SCANCODE_KP_4, KeyE::LEFT},
    {SDLK_KP_6, SDL_SCANCODE_KP_6, KeyE::RIGHT},
    {SDLK_KP_8, SDL_SCANCODE_KP_8, KeyE::UP},
    {SDLK_KP_2, SDL_SCANCODE_KP_2, KeyE::DOWN},
    {SDLK_KP_9, SDL_SCANCODE_KP_9, KeyE::PAGE_UP},
    {SDLK_KP_3, SDL_SCANCODE_KP_3, KeyE::PAGE_DOWN},
    {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, KeyE::PERIOD},
};

// This is a linear scan, and the first binding with that symbol wins. For example, SDLK_KP_4 and
// SDLK_LEFT both give KeyE::LEFT.
KeyE key_of(SDL_Keycode sym) {
  for (const KeyBindingS& binding : KEY_BINDINGS)
    if (binding.sym == sym) return binding.key;
  return KeyE::NONE;
}

}  // namespace

bool poll_event(WindowEventS& event) {
  if (!video_initialised()) {
    return false;
  }
  SDL_Event raw;
  if (SDL_PollEvent(&raw) == 0) {
    return false;
  }
  // The event is reset so that no field from an earlier call survives. Untranslated events come
  // back with the default code.
  event = WindowEventS{};
  switch (raw.type) {
    case SDL_QUIT: event.code = QUIT_MESSAGE; break;
    case SDL_KEYDOWN:
      // Held Escape repeats; each repeat quits again, which is harmless.
      if (raw.key.keysym.sym == SDLK_ESCAPE) {
        event.code = QUIT_MESSAGE;
        event.window_id = raw.key.windowID;
      } else if (const KeyE key = key_of(raw.key.keysym.sym); key != KeyE::NONE) {
        event.code = KEY_PRESSED;
        event.window_id = raw.key.windowID;
        event.key = key;
        event.repeat = raw.key.repeat != 0;
      }
      break;
    case SDL_WINDOWEVENT:
      if (raw.window.event == SDL_WINDOWEVENT_CLOSE) {
        event.code = QUIT_MESSAGE;
        event.window_id = raw.window.windowID;
      } else if (raw.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        event.code = WINDOW_RESIZED;
        event.window_id = raw.window.windowID;
        // SDL gives the new width in data1 and the height in data2.
        event.width = raw.window.data1;
        event.height = raw.window.data2;
      }
      break;
    default:
      // The registered type is only known at run time, so it cannot be a case label and is checked
      // here.
      if (raw.type == quit_event_type()) {
        event.code = QUIT_MESSAGE;
        event.window_id = raw.user.windowID;
      }
      break;
  }
  // The result is true for every dequeued event, translated or not, so a caller that loops until
  // false drains the whole queue.
  return true;
}

void post_quit_event(std::uint32_t window_id) {
  if (!video_initialised()) {
    return;
  }
  SDL_Event event{};
  event.type = quit_event_type();
  event.user.windowID = window_id;
  SDL_PushEvent(&event);
}

void simulate_input(std::uint32_t window_id, SimulatedInputE input) {
  if (!video_initialised()) {
    return;
  }
  switch (input) {
    case SimulatedInputE::ESCAPE_KEY: push_key(window_id, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE); break;
    // The key 'a' has no binding, so poll_event returns this event untranslated.
    case SimulatedInputE::OTHER_KEY: push_key(window_id, SDLK_a, SDL_SCANCODE_A); break;
    // The pushed close event takes the same path as a real one and becomes QUIT_MESSAGE for that
    // window.
    case SimulatedInputE::CLOSE_BUTTON: {
      SDL_Event event{};
      event.type = SDL_WINDOWEVENT;
      event.window.event = SDL_WINDOWEVENT_CLOSE;
      event.window.windowID = window_id;
      SDL_PushEvent(&event);
      break;
    }
  }
}

void simulate_key(std::uint32_t window_id, KeyE key) {
  if (!video_initialised()) {
    return;
  }
  // The main keys come before the keypad in the table, so this pushes the main key. A key with no
  // binding, such as NONE, pushes nothing.
  for (const KeyBindingS& binding : KEY_BINDINGS) {
    if (binding.key == key) {
      push_key(window_id, binding.sym, binding.scancode);
      return;
    }
  }
}

}  // namespace Platform
