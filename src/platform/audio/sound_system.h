#pragma once

#include "platform/audio/pcm_buffer.h"
#include "platform/audio/sound_output.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Platform {

// The process's music player: one output, one stream at a time. A stream is
// an MP3 decoded completely into memory at open time (16-bit stereo at
// PLAYBACK_RATE, about 10 MB per minute), so playback never waits for the
// decoder and positions are exact.
//
// Results are SoundError numbers (0 success). One thread; the output may play
// on its own thread internally.
class SoundSystemC {
public:
  enum class Output {
    AUTOMATIC,  // the audio device; silent when there is none or KELVANTO_SILENT_AUDIO is set
    DEVICE,     // the audio device or SOUND_ERR_INIT
    SILENT,     // always the silent real-time output
  };

  SoundSystemC();
  ~SoundSystemC();  // close()
  SoundSystemC(const SoundSystemC&) = delete;
  SoundSystemC& operator=(const SoundSystemC&) = delete;

  // Sets up the output. When `automatic` settles for silence it writes one
  // line to stderr saying so. SOUND_ERR_BUSY when already initialised.
  int init(Output output = Output::AUTOMATIC);
  // Same, with an output chosen by the caller (tests, tools). Takes ownership.
  int init(std::unique_ptr<SoundOutputI> output);
  bool is_initialised() const { return output_ != nullptr; }
  bool is_silent() const { return output_ != nullptr && output_->is_silent(); }

  // Decodes a stream; replaces (and stops) the open one. The memory block is
  // only read during the call. With `loop` the stream repeats when played.
  int open_memory(const void* data, std::size_t size, bool loop = false);
  int open_file(const std::string& path, bool loop = false);
  bool has_stream() const { return has_stream_; }
  void close_stream();

  // Plays the open stream from its start. SOUND_ERR_UNINITIALISED before
  // init(), SOUND_ERR_INVALID_PARAM without a stream.
  int play();
  void set_paused(bool paused);
  void stop();
  // Moves the playing stream to `ms` (clamped to 0 and the length), paused
  // or not as it was; position_ms() then reads exactly `ms`. A looping
  // stream goes on wrapping from there. SOUND_ERR_UNINITIALISED before
  // init(), SOUND_ERR_INVALID_PARAM when the stream is not playing.
  int set_position_ms(std::int64_t ms);

  // Position actually heard, in ms of the stream: it stays at the length
  // after a non-looping stream has ended and wraps to 0 when a looping one
  // starts over. 0 without a stream or before play().
  std::int64_t position_ms() const;
  // Exact length of the open stream in ms (truncated), 0 without a stream.
  std::int64_t length_ms() const { return length_ms_; }

  // Closes the stream and the output; init() may be called again.
  void close();

private:
  int adopt(int result, bool loop);

  std::unique_ptr<SoundOutputI> output_;
  PcmS16C pcm_;  // the open stream, ready to play
  bool has_stream_ = false;
  bool loop_ = false;
  bool playing_ = false;  // play() called since the stream was opened
  std::int64_t length_ms_ = 0;
};

}  // namespace Platform
