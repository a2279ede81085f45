#pragma once

#include "player/high_res_counter.h"
#include "player/sound_source.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Player {

// The demo's clock. Composition time comes from the high-resolution counter,
// whose origin is nudged towards the music position a tenth of the way
// whenever the two differ by more than DRIFT_THRESHOLD_MS; it is never set
// equal to the music, so time advances smoothly although the music position
// moves in audio-buffer steps.
//
// Order of use: set the music data and/or path → open_music() →
// start_clock() right before the first frame → current_time() once per frame
// → stop_music() after the last frame → close_music() after everything else
// is released. One thread. The source, the counter and the music block are
// not owned and must outlive the clock.
class MusicClockC {
public:
  // Receives failures meant for the user (caption, text); the player shows
  // them in a message box. The default writes "caption: text" to stderr.
  using ErrorReporter = std::function<void(std::string_view caption, std::string_view text)>;

  static constexpr std::int64_t DRIFT_THRESHOLD_MS = 50;
  static constexpr std::int64_t DRIFT_CORRECTION_DIVISOR = 10;

  MusicClockC(SoundSourceI& source, const HighResCounterI& counter, ErrorReporter report = {});
  MusicClockC(const MusicClockC&) = delete;
  MusicClockC& operator=(const MusicClockC&) = delete;

  // The MP3 block (e.g. embedded in the executable) and the path stored in
  // the document. The block takes precedence; the path may be empty.
  void set_music_data(const void* data, std::int32_t size);
  void set_music_path(std::string path);

  // Brings the sound source up and opens the music. Returns false when the
  // source does not initialise (reported through the ErrorReporter with the
  // caption "Sound Error") or when the music cannot be opened (not
  // reported: see music_failed); true when a stream was obtained or there
  // is no music at all. A path that fails is tried once more as its bare
  // file name, from the current directory.
  bool open_music();

  // After open_music(): music was given (data or a path) and nothing of any
  // length plays from it, so the demo would end before its first frame.
  bool music_failed() const { return music_failed_; }
  // What failed, for the user; empty when nothing did, or when the sound
  // source itself did not start (that was reported already).
  const std::string& music_failure_text() const { return music_failure_text_; }

  // Starts the music from its beginning (when there is a stream), takes the
  // clock's origin from the counter, and sets the tick rate.
  void start_clock(double ticks_per_second);

  // Composition time now, in ticks, truncated towards zero. Polls the music
  // position, steers the origin, reads the counter.
  std::int32_t current_time();

  // Length of the music in ticks at the rate set by start_clock(); 0 without
  // a stream (so a run without music ends before its first frame).
  std::int32_t get_music_length_ticks();

  // Playing under a person's control (the debugging player), after
  // start_clock(). seek() moves composition time to `ticks` at once: the
  // music to the matching millisecond and the counter's origin with it, so
  // that nothing is left to steer; while paused the clock then reads exactly
  // `ticks`. Negative times are taken as 0.
  void seek(std::int32_t ticks);
  // Holds composition time and the music where they are, or goes on from
  // where they were held (the music is put back to that point first).
  // Pausing a paused clock or resuming a running one does nothing.
  void set_paused(bool paused);
  bool is_paused() const { return paused_; }
  // The scene's tempo changed: composition time follows the music position,
  // which is kept.
  void set_ticks_per_second(double ticks_per_second);
  double get_ticks_per_second() const { return ticks_per_second_; }

  void stop_music();
  void close_music();

  // Text for a sound error number; "Unknown error" for unknown numbers.
  static const char* music_error_text(int error);

  // beats per minute × beat divisions × 256 / 60, in double precision.
  static double ticks_per_second(std::int32_t beats_per_minute, std::int32_t beat_divisions);

  // The steering state, for the player's diagnostics and for tests.
  std::int64_t start_time_ms() const { return start_time_ms_; }
  std::int64_t last_music_position_ms() const { return last_music_ms_; }
  // Forgets the last music position (the next current_time() sees no wrap).
  void reset_last_music_position() { last_music_ms_ = 0; }

private:
  std::int64_t now_ms() const;
  bool has_music() const { return sound_initialised_ && source_.has_stream(); }
  std::int64_t ticks_to_ms(std::int32_t ticks) const;

  SoundSourceI& source_;
  const HighResCounterI& counter_;
  ErrorReporter report_;

  std::string music_path_;
  const void* music_data_ = nullptr;
  std::int32_t music_size_ = 0;

  bool sound_initialised_ = false;
  bool music_failed_ = false;
  std::string music_failure_text_;
  // Milliseconds are kept in 64 bits: a counter read as 32-bit milliseconds
  // overflows after 24 days of uptime.
  std::int64_t start_time_ms_ = 0;
  std::int64_t last_music_ms_ = 0;
  double ticks_per_second_ = 0.0;
  bool paused_ = false;
  std::int32_t paused_ticks_ = 0;  // what current_time() reads while paused
};

}  // namespace Player
