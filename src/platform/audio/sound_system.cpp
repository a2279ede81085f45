#include "platform/audio/sound_system.h"

#include "platform/audio/mp3_decoder.h"
#include "platform/audio/sdl_sound_output.h"
#include "platform/audio/silent_sound_output.h"
#include "platform/audio/sound_error.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace Platform {

SoundSystemC::SoundSystemC() = default;

SoundSystemC::~SoundSystemC() { close(); }

int SoundSystemC::init(Output output) {
  if (output_) return SOUND_ERR_BUSY;
  if (output == Output::SILENT) return init(std::make_unique<SilentSoundOutputC>());

  const char* forced = std::getenv("KELVANTO_SILENT_AUDIO");
  if (output == Output::AUTOMATIC && forced != nullptr && *forced != '\0') {
    std::fprintf(stderr, "kelvanto: KELVANTO_SILENT_AUDIO is set: the demo plays in time without sound\n");
    return init(std::make_unique<SilentSoundOutputC>());
  }

  std::string reason;
  std::unique_ptr<SoundOutputI> device = SdlSoundOutputC::open(reason);
  if (device) return init(std::move(device));
  if (output == Output::DEVICE) return SOUND_ERR_INIT;
  // A server, a CI runner or a box without a card still has to show the
  // demo at the right speed, so missing sound is not an error.
  std::fprintf(stderr, "kelvanto: no audio output device (%s): the demo plays in time without sound\n",
               reason.empty() ? "unknown reason" : reason.c_str());
  return init(std::make_unique<SilentSoundOutputC>());
}

int SoundSystemC::init(std::unique_ptr<SoundOutputI> output) {
  if (output_) return SOUND_ERR_BUSY;
  if (!output) return SOUND_ERR_INVALID_PARAM;
  output_ = std::move(output);
  return SOUND_OK;
}

int SoundSystemC::adopt(int result, bool loop) {
  if (result != SOUND_OK) {
    close_stream();
    return result;
  }
  has_stream_ = true;
  loop_ = loop;
  return SOUND_OK;
}

int SoundSystemC::open_memory(const void* data, std::size_t size, bool loop) {
  if (!output_) return SOUND_ERR_UNINITIALISED;
  close_stream();
  Mp3DecoderC decoder;
  int result = decoder.open_memory(data, size);
  if (result == SOUND_OK) {
    length_ms_ = decoder.length_ms();
    result = decoder.decode_for_playback(pcm_, PLAYBACK_RATE);
  }
  return adopt(result, loop);
}

int SoundSystemC::open_file(const std::string& path, bool loop) {
  if (!output_) return SOUND_ERR_UNINITIALISED;
  close_stream();
  Mp3DecoderC decoder;
  int result = decoder.open_file(path);
  if (result == SOUND_OK) {
    length_ms_ = decoder.length_ms();
    result = decoder.decode_for_playback(pcm_, PLAYBACK_RATE);
  }
  return adopt(result, loop);
}

void SoundSystemC::close_stream() {
  // The output reads the samples until it is stopped.
  if (output_ && playing_) output_->stop();
  playing_ = false;
  has_stream_ = false;
  loop_ = false;
  length_ms_ = 0;
  pcm_ = PcmS16C{};
}

int SoundSystemC::play() {
  if (!output_) return SOUND_ERR_UNINITIALISED;
  if (!has_stream_) return SOUND_ERR_INVALID_PARAM;
  const int result = output_->start(pcm_.samples, loop_);
  playing_ = result == SOUND_OK;
  return result;
}

void SoundSystemC::set_paused(bool paused) {
  if (output_ && playing_) output_->set_paused(paused);
}

void SoundSystemC::stop() {
  if (output_ && playing_) output_->stop();
}

int SoundSystemC::set_position_ms(std::int64_t ms) {
  if (!output_) return SOUND_ERR_UNINITIALISED;
  if (!has_stream_ || !playing_) return SOUND_ERR_INVALID_PARAM;
  ms = std::clamp<std::int64_t>(ms, 0, length_ms_);
  // The first frame at or after the millisecond, so that position_ms()
  // (which truncates) reads back exactly `ms`.
  const std::int64_t frame = std::min<std::int64_t>((ms * PLAYBACK_RATE + 999) / 1000, pcm_.frames());
  return output_->seek(frame);
}

std::int64_t SoundSystemC::position_ms() const {
  if (!output_ || !has_stream_ || !playing_) return 0;
  const std::int64_t total = pcm_.frames();
  if (total <= 0) return 0;
  std::int64_t frame = output_->played_frames();
  frame = loop_ ? frame % total : std::min(frame, total);
  // The resampled stream may be a frame longer or shorter than the original;
  // the position never passes the original's exact length.
  return std::min(frame * 1000 / PLAYBACK_RATE, length_ms_);
}

void SoundSystemC::close() {
  close_stream();
  output_.reset();
}

}  // namespace Platform
