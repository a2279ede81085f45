#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Player {

// What the music clock needs of a sound library: one music stream that it
// opens, plays from the start, and whose position and length it polls.
// Implementations: PlatformSoundSourceC (the real audio layer) and fakes in
// tests. Called from the player's thread only.
class SoundSourceI {
public:
  virtual ~SoundSourceI() = default;

  // Brings the sound library up. Returns 0 or an error number that
  // MusicClockC::music_error_text() turns into a text.
  virtual int init() = 0;
  // Undoes init(); the stream, if any, is closed first by the caller.
  virtual void shutdown() = 0;

  // Opens the MP3 block data[0, size) as a stream played once. The block
  // stays alive for the whole run. Returns whether a stream was obtained.
  virtual bool open_memory(const void* data, std::int32_t size) = 0;
  // Opens the MP3 file at `path` as a looping stream. Returns whether a
  // stream was obtained.
  virtual bool open_file(const std::string& path) = 0;
  virtual void close_stream() = 0;
  // The error number of the last open_memory or open_file that failed (0
  // when it succeeded), for telling the user why.
  virtual int last_open_error() const { return 0; }
  virtual bool has_stream() const = 0;

  // Plays the stream from its first sample.
  virtual void play_from_start() = 0;
  virtual void stop() = 0;

  // Position heard so far and stream length, in milliseconds; both 0 without
  // a stream. A looping stream's position falls back towards 0 when it wraps.
  virtual std::int64_t position_ms() = 0;
  virtual std::int64_t length_ms() = 0;

  // For playing under a person's control (pausing, seeking): sources that
  // cannot keep these defaults. Moves the playing stream to `ms` (clamped
  // to the stream) so that position_ms() reads it at once; false when the
  // source cannot seek or nothing plays.
  virtual bool set_position_ms(std::int64_t /*ms*/) { return false; }
  // Holds or resumes playback; the position holds with it.
  virtual void set_paused(bool /*paused*/) {}
};

}  // namespace Player
