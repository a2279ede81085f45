#pragma once
// The input and window events the frame loop takes between frames.

#include <cstdint>

namespace Platform {

// The event that ends playback: posted when the user presses Escape in a
// device window or asks the window to close, and when the session asks the
// program to quit. The window itself stays open; its owner decides.
inline constexpr std::uint32_t QUIT_MESSAGE = 0x806E;
// A device window's drawable area changed; `width` x `height` is the new one.
inline constexpr std::uint32_t WINDOW_RESIZED = 0x0005;
// One of the keys in KeyE went down; `key` says which. The plain player
// ignores these; the debugging player steers playback with them.
inline constexpr std::uint32_t KEY_PRESSED = 0x0100;
// Anything else (mouse, other keys, focus); taken off the queue and ignored.
inline constexpr std::uint32_t OTHER_EVENT = 0x0000;

// The keys that mean something to a player. Letters are the key that
// carries the letter in the keyboard's own layout.
enum class KeyE { NONE, SPACE, LEFT, RIGHT, UP, DOWN, PAGE_UP, PAGE_DOWN, L, O, PERIOD };

struct WindowEventS {
  std::uint32_t code = OTHER_EVENT;
  // `DeviceWindowC::id` of the window concerned; 0 for the whole program.
  std::uint32_t window_id = 0;
  int width = 0;
  int height = 0;
  // KEY_PRESSED only: which key, and whether it is the keyboard repeating a
  // held key.
  KeyE key = KeyE::NONE;
  bool repeat = false;
};

// Takes the next event without waiting. Returns false when the queue is
// empty (or the window system is not started). Call it until it returns false
// once per frame; a close request may yield more than one quit event.
bool poll_event(WindowEventS& event);

// Posts a quit event for `window_id` (0: the program), as the user would.
void post_quit_event(std::uint32_t window_id);

// Raw input a person could give, for automated runs and tests: it goes
// through the same translation as real input.
enum class SimulatedInputE { ESCAPE_KEY, OTHER_KEY, CLOSE_BUTTON };
void simulate_input(std::uint32_t window_id, SimulatedInputE input);
// Presses `key` once in the window, as the user would.
void simulate_key(std::uint32_t window_id, KeyE key);

}  // namespace Platform
