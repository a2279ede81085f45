/*
 * Adapts the platform sound system to the clock's SoundSourceI. Each method forwards to sound_ and
 * turns the integer results, where 0 means success, into bools. The open calls keep their code in
 * last_open_error_, so the clock can ask afterwards why an open failed.
 */
#include "player/platform_sound_source.h"

#include "platform/audio/sound_error.h"

namespace Player {

int PlatformSoundSourceC::init() { return sound_.init(Platform::SoundSystemC::Output::AUTOMATIC); }

void PlatformSoundSourceC::shutdown() { sound_.close(); }

bool PlatformSoundSourceC::open_memory(const void* data, std::int32_t size) {
  // A non-positive size is refused with the invalid-parameter code before the platform is called,
  // since a negative int32 would turn into a huge size_t.
  last_open_error_ =
      size <= 0 ? Platform::SOUND_ERR_INVALID_PARAM : sound_.open_memory(data, static_cast<std::size_t>(size), false);
  return last_open_error_ == 0;
}

bool PlatformSoundSourceC::open_file(const std::string& path) {
  last_open_error_ = sound_.open_file(path, true);
  return last_open_error_ == 0;
}

void PlatformSoundSourceC::close_stream() { sound_.close_stream(); }

bool PlatformSoundSourceC::has_stream() const { return sound_.has_stream(); }

void PlatformSoundSourceC::play_from_start() {
  // A failed start leaves the position at 0; the clock then runs on the
  // counter alone, which is the best left to do.
  sound_.play();
}

void PlatformSoundSourceC::stop() { sound_.stop(); }

std::int64_t PlatformSoundSourceC::position_ms() { return sound_.position_ms(); }

std::int64_t PlatformSoundSourceC::length_ms() { return sound_.length_ms(); }

// Of the control calls, only the seek reports success; the results of play, stop and pause are not
// returned.
bool PlatformSoundSourceC::set_position_ms(std::int64_t ms) { return sound_.set_position_ms(ms) == 0; }

void PlatformSoundSourceC::set_paused(bool paused) { sound_.set_paused(paused); }

}  // namespace Player
