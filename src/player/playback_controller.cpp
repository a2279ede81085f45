/*
 * Turns keys into playback commands and carries them out on the music clock. set_timeline()
 * supplies the rate, the end and the markers. handle_key() maps a key through command_for_key()
 * and apply(). frame_time(), called once per frame, wraps the A–B loop and stops the clock at the
 * timeline's end. Each seek goes through seek(), which clamps to the range from 0 to last_tick().
 */
#include "player/playback_controller.h"

#include <algorithm>
#include <cmath>

namespace Player {

// Seeks and frame steps repeat while a key is held; the other commands act only on the first
// press.
std::optional<PlaybackCommandE> command_for_key(Platform::KeyE key, bool repeat) {
  using Platform::KeyE;
  switch (key) {
    case KeyE::LEFT: return PlaybackCommandE::SEEK_BACK;
    case KeyE::RIGHT: return PlaybackCommandE::SEEK_FORWARD;
    case KeyE::DOWN: return PlaybackCommandE::SEEK_BACK_LONG;
    case KeyE::UP: return PlaybackCommandE::SEEK_FORWARD_LONG;
    case KeyE::PERIOD: return PlaybackCommandE::STEP_FRAME;
    default: break;
  }
  // A held toggle would flicker between its two states.
  if (repeat) return std::nullopt;
  switch (key) {
    case KeyE::SPACE: return PlaybackCommandE::TOGGLE_PAUSE;
    case KeyE::PAGE_UP: return PlaybackCommandE::PREVIOUS_MARKER;
    case KeyE::PAGE_DOWN: return PlaybackCommandE::NEXT_MARKER;
    case KeyE::L: return PlaybackCommandE::LOOP_MARK;
    case KeyE::O: return PlaybackCommandE::TOGGLE_OVERLAY;
    default: return std::nullopt;
  }
}

void PlaybackControllerC::set_timeline(double ticks_per_second, std::int32_t end_ticks,
                                       std::vector<std::int32_t> markers) {
  // A non-positive rate would make every seconds_to_ticks() result 0 or negative, so it falls back
  // to 2048 ticks per second.
  ticks_per_second_ = ticks_per_second > 0.0 ? ticks_per_second : 2048.0;
  end_ticks_ = std::max(end_ticks, 0);
  // Sorted and free of duplicates, as the binary search in jump_to_marker() needs: {300, 100, 300}
  // becomes {100, 300}.
  std::sort(markers.begin(), markers.end());
  markers.erase(std::unique(markers.begin(), markers.end()), markers.end());
  markers_ = std::move(markers);
}

bool PlaybackControllerC::handle_key(Platform::KeyE key, bool repeat) {
  const std::optional<PlaybackCommandE> command = command_for_key(key, repeat);
  if (!command) return false;
  apply(*command);
  return true;
}

void PlaybackControllerC::apply(PlaybackCommandE command) {
  switch (command) {
    case PlaybackCommandE::TOGGLE_PAUSE: set_paused(!is_paused()); break;
    case PlaybackCommandE::SEEK_BACK: seek_by(-SHORT_SEEK_SECONDS); break;
    case PlaybackCommandE::SEEK_FORWARD: seek_by(SHORT_SEEK_SECONDS); break;
    case PlaybackCommandE::SEEK_BACK_LONG: seek_by(-LONG_SEEK_SECONDS); break;
    case PlaybackCommandE::SEEK_FORWARD_LONG: seek_by(LONG_SEEK_SECONDS); break;
    case PlaybackCommandE::PREVIOUS_MARKER: jump_to_marker(false); break;
    case PlaybackCommandE::NEXT_MARKER: jump_to_marker(true); break;
    case PlaybackCommandE::LOOP_MARK: mark_loop(); break;
    case PlaybackCommandE::STEP_FRAME:
      // Stepping from a moving picture first stops it where it is.
      if (!is_paused())
        set_paused(true);
      else
        seek(clock_.current_time() + std::max(seconds_to_ticks(FRAME_STEP_SECONDS), 1));
      break;
    case PlaybackCommandE::TOGGLE_OVERLAY: overlay_visible_ = !overlay_visible_; break;
  }
}

std::int32_t PlaybackControllerC::seconds_to_ticks(double seconds) const {
  // Rounded to the nearest tick: 0.5 s at 2048 ticks per second is 1024 ticks.
  return static_cast<std::int32_t>(std::lround(seconds * ticks_per_second_));
}

std::int32_t PlaybackControllerC::clamp_time(std::int64_t ticks) const {
  // Takes 64 bits, so a time plus a long seek cannot overflow before it is clamped.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(ticks, 0, last_tick()));
}

void PlaybackControllerC::seek(std::int32_t ticks) { clock_.seek(clamp_time(ticks)); }

void PlaybackControllerC::set_paused(bool paused) {
  // Resuming at the very end would only pause again at once: start over.
  if (!paused && clock_.is_paused() && clock_.current_time() >= last_tick()) seek(0);
  clock_.set_paused(paused);
}

void PlaybackControllerC::seek_by(double seconds) {
  seek(clamp_time(static_cast<std::int64_t>(clock_.current_time()) + seconds_to_ticks(seconds)));
}

void PlaybackControllerC::jump_to_marker(bool forward) {
  const std::int32_t now = clock_.current_time();
  if (forward) {
    // upper_bound finds the first marker strictly after now, so standing on a marker moves on to
    // the next one.
    const auto next = std::upper_bound(markers_.begin(), markers_.end(), now);
    if (next != markers_.end()) seek(*next);
    return;
  }
  // Going back skips markers within the grace period behind now, and the last marker before that
  // point wins because the list ascends: with before at 900, markers {100, 500} give 500; at 450
  // they give 100; with none before it, the target is 0.
  const std::int64_t before = static_cast<std::int64_t>(now) - seconds_to_ticks(MARKER_GRACE_SECONDS);
  std::int32_t target = 0;
  for (const std::int32_t key : markers_)
    if (key < before) target = key;
  seek(target);
}

void PlaybackControllerC::mark_loop() {
  const std::int32_t now = clock_.current_time();
  // Three states: no mark, the first mark only, or both marks.
  if (!loop_first_) {
    loop_first_ = now;
  } else if (!loop_second_ && now != *loop_first_) {
    loop_second_ = now;
  } else {
    // Third press, or a second at the first mark's time: a loop of no
    // length would play nothing.
    loop_first_.reset();
    loop_second_.reset();
  }
}

std::int32_t PlaybackControllerC::frame_time() {
  std::int32_t t = clock_.current_time();
  if (loop_first_ && loop_second_) {
    // The marks may have been set in either order.
    const std::int32_t from = std::min(*loop_first_, *loop_second_);
    const std::int32_t to = std::max(*loop_first_, *loop_second_);
    // Reaching the later mark sends time back to the earlier one, and t is read again after the
    // seek.
    if (t >= to) {
      seek(from);
      t = clock_.current_time();
    }
  }
  // Pausing before the seek makes the clock read exactly last_tick() afterwards, since a seek on a
  // paused clock holds the given time.
  if (t >= last_tick() && !clock_.is_paused()) {
    clock_.set_paused(true);
    seek(last_tick());
    t = clock_.current_time();
  }
  return t;
}

}  // namespace Player
