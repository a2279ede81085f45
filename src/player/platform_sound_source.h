#pragma once

#include "player/sound_source.h"

#include "platform/audio/sound_system.h"

namespace Player {

// The clock's sound source over the platform audio layer: the audio device
// when there is one, else silent real-time playback (announced on stderr by
// the layer). Memory streams play once; file streams loop. Owns its sound
// system; the decoded stream lives in memory until close_stream().
class PlatformSoundSourceC final : public SoundSourceI {
public:
  int init() override;
  void shutdown() override;
  bool open_memory(const void* data, std::int32_t size) override;
  bool open_file(const std::string& path) override;
  void close_stream() override;
  int last_open_error() const override { return last_open_error_; }
  bool has_stream() const override;
  void play_from_start() override;
  void stop() override;
  std::int64_t position_ms() override;
  std::int64_t length_ms() override;
  bool set_position_ms(std::int64_t ms) override;
  void set_paused(bool paused) override;

private:
  Platform::SoundSystemC sound_;
  int last_open_error_ = 0;
};

}  // namespace Player
