#pragma once

#include <cstdint>
#include <span>

namespace Platform {

// Everything is played at one format; the decoder converts streams to it.
inline constexpr int PLAYBACK_RATE = 44100;
inline constexpr int PLAYBACK_CHANNELS = 2;

// Something that plays 16-bit stereo PCM at PLAYBACK_RATE and can tell how
// much of it has been heard. Implementations: an audio device
// (SdlSoundOutputC) and a silent real-time stand-in (SilentSoundOutputC).
// Called from one thread; implementations deal with their own playback
// threads internally.
class SoundOutputI {
public:
  virtual ~SoundOutputI() = default;

  // Starts playing `samples` (interleaved stereo frames) from the first frame,
  // replacing whatever played before; the frame count restarts at 0. Not
  // copied: the caller keeps the samples alive and unchanged until stop(),
  // the next start() or destruction. With `loop` the samples repeat forever,
  // otherwise silence follows them. Returns a SoundError number.
  virtual int start(std::span<const std::int16_t> samples, bool loop) = 0;

  // Holds or resumes playback; the frame count holds with it.
  virtual void set_paused(bool paused) = 0;

  // Ends playback and lets go of the samples; the frame count stays where it
  // was until the next start().
  virtual void stop() = 0;

  // Goes on from frame `frame` of the samples given to start() (a looping
  // output wraps it into them, one played once plays silence past their
  // end), paused or not as it was. played_frames() reads `frame` at once
  // and counts on from there. SOUND_ERR_INVALID_PARAM when nothing is
  // playing (before start() or after stop()) or for a negative frame.
  virtual int seek(std::int64_t frame) = 0;

  // Frames of output time that have actually been played since start(),
  // counting the silence after a non-looping end and every repetition of a
  // loop (it never wraps). Cheap; callable at any rate.
  virtual std::int64_t played_frames() const = 0;

  // True for the stand-in that produces no sound.
  virtual bool is_silent() const = 0;
};

}  // namespace Platform
