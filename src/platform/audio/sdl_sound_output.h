#pragma once

#include "platform/audio/sound_output.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Platform {

// Plays through the default SDL audio device at PLAYBACK_RATE, stereo,
// 16 bit; SDL converts to whatever the device really uses. SDL pulls samples
// on its own audio thread; this object only hands it a pointer into the
// caller's samples and counts the frames it has taken.
//
// Position: played_frames() = frames handed to SDL − one device buffer
// (buffer_frames(), 1024 frames ≈ 23 ms), never below the frame of the last
// seek (the buffer queued before it still plays out first). The callback runs when SDL wants
// the next buffer, so the buffer it has just filled is still waiting to be
// heard; deeper latency inside the sound server or driver is not visible
// through SDL and is not subtracted. The count moves in buffer steps; the
// player's clock smooths them.
class SdlSoundOutputC final : public SoundOutputI {
public:
  // Initialises SDL's audio subsystem and opens the default output device.
  // Returns null when that fails (no device, no sound server), with SDL's
  // reason in `reason`. Probing a machine without sound makes some audio
  // back ends print to stderr; that chatter is suppressed during the probe.
  static std::unique_ptr<SdlSoundOutputC> open(std::string& reason);

  // Closes the device (waiting for a running callback to return) and
  // releases the audio subsystem.
  ~SdlSoundOutputC() override;
  SdlSoundOutputC(const SdlSoundOutputC&) = delete;
  SdlSoundOutputC& operator=(const SdlSoundOutputC&) = delete;

  int start(std::span<const std::int16_t> samples, bool loop) override;
  void set_paused(bool paused) override;
  void stop() override;
  int seek(std::int64_t frame) override;
  std::int64_t played_frames() const override;
  bool is_silent() const override { return false; }

  // Frames per device buffer, as granted by SDL.
  int buffer_frames() const { return buffer_frames_; }

private:
  SdlSoundOutputC() = default;
  static void audio_callback(void* self, std::uint8_t* stream, int bytes);

  std::uint32_t device_ = 0;
  int buffer_frames_ = 0;
  // Read by the audio thread; written here only with the device locked.
  const std::int16_t* samples_ = nullptr;
  std::int64_t frame_count_ = 0;
  bool loop_ = false;
  // Frames handed to SDL since start(), or the stream frame the callback
  // goes on from after a seek; written by the audio thread.
  std::atomic<std::int64_t> handed_{0};
  // The frame the last seek went to (0 after start()).
  std::atomic<std::int64_t> floor_{0};
};

}  // namespace Platform
