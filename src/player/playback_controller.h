#pragma once
// Playback under a person's control, for the debugging player: pause and
// resume, seeking by seconds and between the scene's markers, a loop
// between two marks, stepping one frame while paused, and what composition
// time each frame is drawn at.
//
// Keys: Space pauses and resumes; Left/Right seek 1 s, Down/Up 10 s; Page
// Up/Down jump to the previous/next marker (time 0 counts as a marker
// before the first); L sets the loop's first mark, then its second (the
// loop then plays between them), then clears it; "." steps one frame
// forward while paused (and pauses while playing); O shows or hides the
// overlay. Held keys repeat only for seeking and stepping.
//
// Every seek goes through MusicClockC::seek, so the music follows at once.
// Times are clamped to [0, last playable tick], the last tick before the
// music ends; playing up to the end pauses there instead of quitting, so a
// person can go on looking.
//
// Does not own the clock, which must outlive it. One thread; no GL, no
// window: tests feed it keys and a clock over fakes.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/video/window_event.h"
#include "player/music_clock.h"

namespace Player {

enum class PlaybackCommandE {
  TOGGLE_PAUSE,
  SEEK_BACK,
  SEEK_FORWARD,
  SEEK_BACK_LONG,
  SEEK_FORWARD_LONG,
  PREVIOUS_MARKER,
  NEXT_MARKER,
  LOOP_MARK,
  STEP_FRAME,
  TOGGLE_OVERLAY,
};

// The command a key means, or nothing. Repeats of a held key mean nothing
// for the keys that toggle.
std::optional<PlaybackCommandE> command_for_key(Platform::KeyE key, bool repeat);

class PlaybackControllerC {
public:
  static constexpr double SHORT_SEEK_SECONDS = 1.0;
  static constexpr double LONG_SEEK_SECONDS = 10.0;
  // One frame of a 60 Hz display: the step is the same on every machine,
  // so a step is repeatable.
  static constexpr double FRAME_STEP_SECONDS = 1.0 / 60.0;
  // Page Up within this long after a marker goes to the marker before it,
  // so that repeated presses walk back while the demo plays on.
  static constexpr double MARKER_GRACE_SECONDS = 0.5;

  explicit PlaybackControllerC(MusicClockC& clock) : clock_(clock) {}
  PlaybackControllerC(const PlaybackControllerC&) = delete;
  PlaybackControllerC& operator=(const PlaybackControllerC&) = delete;

  // The scene's timing: its tick rate, the music's length in ticks (the end
  // of playback) and the scene's marker keys (any order). Called again
  // when another document is swapped in; the loop marks are kept.
  void set_timeline(double ticks_per_second, std::int32_t end_ticks, std::vector<std::int32_t> markers);

  // Acts on a key; false when it means nothing here.
  bool handle_key(Platform::KeyE key, bool repeat);
  void apply(PlaybackCommandE command);

  // Moves to `ticks`, clamped to [0, last_tick()].
  void seek(std::int32_t ticks);
  void set_paused(bool paused);
  bool is_paused() const { return clock_.is_paused(); }

  // Composition time to draw the next frame at: the clock's time, brought
  // back to the loop's start once it reaches the loop's end, and held (the
  // clock paused) at last_tick() once the music has played to its end.
  std::int32_t frame_time();

  std::int32_t last_tick() const { return end_ticks_ > 0 ? end_ticks_ - 1 : 0; }
  // The loop's marks in the order they were set; the loop plays between
  // them (whichever comes first in time) once both are set.
  std::optional<std::int32_t> get_loop_first() const { return loop_first_; }
  std::optional<std::int32_t> get_loop_second() const { return loop_second_; }
  bool overlay_visible() const { return overlay_visible_; }
  const std::vector<std::int32_t>& get_markers() const { return markers_; }

private:
  std::int32_t seconds_to_ticks(double seconds) const;
  std::int32_t clamp_time(std::int64_t ticks) const;
  void seek_by(double seconds);
  void jump_to_marker(bool forward);
  void mark_loop();

  MusicClockC& clock_;
  double ticks_per_second_ = 2048.0;
  std::int32_t end_ticks_ = 0;
  std::vector<std::int32_t> markers_;  // sorted, unique
  std::optional<std::int32_t> loop_first_;
  std::optional<std::int32_t> loop_second_;
  bool overlay_visible_ = true;
};

}  // namespace Player
