#include "platform/audio/silent_sound_output.h"

#include "platform/audio/sound_error.h"

namespace Platform {

SilentSoundOutputC::SilentSoundOutputC(NowFn now) : now_(std::move(now)) {
  if (!now_) {
    now_ = [] { return std::chrono::steady_clock::now().time_since_epoch(); };
  }
}

int SilentSoundOutputC::start(std::span<const std::int16_t>, bool) {
  // The samples are never read: what would be heard does not change how fast
  // time passes.
  origin_ = now_();
  held_total_ = std::chrono::nanoseconds{0};
  started_ = true;
  running_ = true;
  paused_ = false;
  return SOUND_OK;
}

void SilentSoundOutputC::set_paused(bool paused) {
  if (!running_ || paused == paused_) return;
  const auto now = now_();
  if (paused)
    held_since_ = now;
  else
    held_total_ += now - held_since_;
  paused_ = paused;
}

void SilentSoundOutputC::stop() {
  if (!running_) return;
  if (!paused_) held_since_ = now_();
  paused_ = true;
  running_ = false;
}

int SilentSoundOutputC::seek(std::int64_t frame) {
  if (!running_ || frame < 0) return SOUND_ERR_INVALID_PARAM;
  // Rounded up to the next nanosecond, so that played_frames() reads back
  // exactly `frame` and not the frame before it.
  constexpr std::int64_t NS_PER_S = 1'000'000'000;
  const std::int64_t ns =
      frame / PLAYBACK_RATE * NS_PER_S + (frame % PLAYBACK_RATE * NS_PER_S + PLAYBACK_RATE - 1) / PLAYBACK_RATE;
  const auto now = now_();
  origin_ = now - std::chrono::nanoseconds{ns};
  held_total_ = std::chrono::nanoseconds{0};
  if (paused_) held_since_ = now;
  return SOUND_OK;
}

std::chrono::nanoseconds SilentSoundOutputC::elapsed() const {
  const auto end = paused_ ? held_since_ : now_();
  const auto elapsed = end - origin_ - held_total_;
  return elapsed.count() > 0 ? elapsed : std::chrono::nanoseconds{0};
}

std::int64_t SilentSoundOutputC::played_frames() const {
  if (!started_) return 0;
  // Split into whole seconds and the rest so that the product cannot
  // overflow however long the demo runs.
  const std::int64_t ns = elapsed().count();
  constexpr std::int64_t NS_PER_S = 1'000'000'000;
  return ns / NS_PER_S * PLAYBACK_RATE + ns % NS_PER_S * PLAYBACK_RATE / NS_PER_S;
}

}  // namespace Platform
