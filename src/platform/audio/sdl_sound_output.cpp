/*
 * Plays one block of 16-bit stereo samples through SDL's audio callback, once or looped. The
 * caller's samples are not copied: start() and stop() change the pointer and count under the
 * device lock with the device paused, and the callback copies from them on SDL's audio thread.
 * handed_ counts the frames given to SDL. played_frames() subtracts the device buffer from it but
 * never reports less than floor_.
 */
#include "platform/audio/sdl_sound_output.h"

#include "platform/audio/sound_error.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace Platform {

namespace {

constexpr int DEVICE_BUFFER_FRAMES = 1024;

// ALSA and friends write diagnostics straight to stderr when there is no
// card; the caller prints its own single line instead. Only used while the
// program is still single-threaded (start-up), so nothing else is lost.
class QuietStderr {
public:
  QuietStderr() {
    // The duplicate keeps the real stderr open so the destructor can restore it.
    saved_ = dup(STDERR_FILENO);
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null_fd >= 0) dup2(null_fd, STDERR_FILENO);
    if (null_fd >= 0) ::close(null_fd);
  }
  ~QuietStderr() {
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      ::close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

private:
  int saved_ = -1;
};

}  // namespace

std::unique_ptr<SdlSoundOutputC> SdlSoundOutputC::open(std::string& reason) {
  QuietStderr quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    reason = SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<SdlSoundOutputC> output(new SdlSoundOutputC());
  SDL_AudioSpec want{};
  want.freq = PLAYBACK_RATE;
  want.format = AUDIO_S16SYS;
  want.channels = PLAYBACK_CHANNELS;
  want.samples = DEVICE_BUFFER_FRAMES;
  want.callback = &SdlSoundOutputC::audio_callback;
  want.userdata = output.get();
  SDL_AudioSpec have{};
  // No allowed changes: SDL converts to the device's real format, so the
  // callback always sees exactly the format above.
  output->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  // SDL's message goes to reason, and the subsystem started above is shut down again.
  if (output->device_ == 0) {
    reason = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  // The device may pick another buffer size; played_frames() subtracts the one it got.
  output->buffer_frames_ = have.samples;
  return output;
}

SdlSoundOutputC::~SdlSoundOutputC() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

void SdlSoundOutputC::audio_callback(void* user, std::uint8_t* stream, int bytes) {
  auto* self = static_cast<SdlSoundOutputC*>(user);
  constexpr int frame_bytes = static_cast<int>(sizeof(std::int16_t)) * PLAYBACK_CHANNELS;
  const std::int64_t frames = bytes / frame_bytes;
  auto* out = reinterpret_cast<std::int16_t*>(stream);
  std::int64_t pos = self->handed_.load(std::memory_order_relaxed);
  const std::int64_t count = self->frame_count_;
  std::int64_t written = 0;
  while (written < frames) {
    std::int64_t run = frames - written;
    if (self->samples_ != nullptr && count > 0 && (self->loop_ || pos < count)) {
      // Looping wraps the read into the block while handed_ keeps rising. Example: with count
      // 1000, pos 2500 reads from frame 500, at most 500 frames before wrapping.
      const std::int64_t source_frame = self->loop_ ? pos % count : pos;
      run = std::min(run, count - source_frame);
      std::memcpy(out + written * PLAYBACK_CHANNELS, self->samples_ + source_frame * PLAYBACK_CHANNELS,
                  static_cast<std::size_t>(run * frame_bytes));
    } else {
      // Past the end without looping, or with nothing to play, the rest is filled with silence.
      std::memset(out + written * PLAYBACK_CHANNELS, 0, static_cast<std::size_t>(run * frame_bytes));
    }
    written += run;
    pos += run;
  }
  self->handed_.store(pos, std::memory_order_release);
}

int SdlSoundOutputC::start(std::span<const std::int16_t> samples, bool loop) {
  // Pausing and locking keep the callback from seeing a half-changed pointer and count.
  SDL_PauseAudioDevice(device_, 1);
  SDL_LockAudioDevice(device_);
  samples_ = samples.data();
  frame_count_ = static_cast<std::int64_t>(samples.size()) / PLAYBACK_CHANNELS;
  loop_ = loop;
  handed_.store(0, std::memory_order_relaxed);
  floor_.store(0, std::memory_order_relaxed);
  SDL_UnlockAudioDevice(device_);
  SDL_PauseAudioDevice(device_, 0);
  return SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_PLAYING ? SOUND_OK : SOUND_ERR_PLAY;
}

void SdlSoundOutputC::set_paused(bool paused) {
  // Ignored after stop(), so it cannot unpause a device that has nothing to play.
  if (samples_ == nullptr) return;
  SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void SdlSoundOutputC::stop() {
  SDL_PauseAudioDevice(device_, 1);
  SDL_LockAudioDevice(device_);
  samples_ = nullptr;
  frame_count_ = 0;
  SDL_UnlockAudioDevice(device_);
}

int SdlSoundOutputC::seek(std::int64_t frame) {
  if (frame < 0) return SOUND_ERR_INVALID_PARAM;
  SDL_LockAudioDevice(device_);
  const bool playing = samples_ != nullptr;
  if (playing) {
    // The callback reads the stream at handed_ (wrapped when looping), so
    // moving it moves what is handed next.
    const std::int64_t target = loop_ || frame <= frame_count_ ? frame : frame_count_;
    handed_.store(target, std::memory_order_relaxed);
    floor_.store(target, std::memory_order_relaxed);
  }
  SDL_UnlockAudioDevice(device_);
  return playing ? SOUND_OK : SOUND_ERR_INVALID_PARAM;
}

std::int64_t SdlSoundOutputC::played_frames() const {
  const std::int64_t handed = handed_.load(std::memory_order_acquire);
  // Example: handed 5000 with a 1024-frame buffer reports 3976. Right after a seek to 4000, handed
  // 4000 would give 2976, so floor_ lifts the result to 4000.
  return std::max<std::int64_t>(handed - buffer_frames_, floor_.load(std::memory_order_acquire));
}

}  // namespace Platform
