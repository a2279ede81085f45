#pragma once

#include "platform/audio/sound_output.h"

#include <chrono>
#include <functional>

namespace Platform {

// An output without a device: nothing is heard, but the frame count advances
// in real time from a monotonic clock, so a demo timed by its music plays at
// the right speed on a machine without sound. Costs nothing per call beyond
// reading the clock; holds no thread.
class SilentSoundOutputC final : public SoundOutputI {
public:
  using NowFn = std::function<std::chrono::nanoseconds()>;

  // `now` reads a monotonic clock; the default is std::chrono::steady_clock.
  // Tests pass a fake.
  explicit SilentSoundOutputC(NowFn now = {});

  int start(std::span<const std::int16_t> samples, bool loop) override;
  void set_paused(bool paused) override;
  void stop() override;
  int seek(std::int64_t frame) override;
  std::int64_t played_frames() const override;
  bool is_silent() const override { return true; }

private:
  std::chrono::nanoseconds elapsed() const;

  NowFn now_;
  bool started_ = false;  // start() has been called at least once
  bool running_ = false;  // started and not stopped
  bool paused_ = false;
  std::chrono::nanoseconds origin_{0};      // clock reading at start()
  std::chrono::nanoseconds held_total_{0};  // time spent paused or stopped since start()
  std::chrono::nanoseconds held_since_{0};  // clock reading when the current hold began
};

}  // namespace Platform
