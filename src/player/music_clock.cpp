#include "player/music_clock.h"

#include "platform/audio/sound_error.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace Player {

namespace {

void report_to_stderr(std::string_view caption, std::string_view text) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(), static_cast<int>(text.size()),
               text.data());
}

// Documents are written on a system whose paths use backslashes; both
// separators end a directory here.
std::string file_name_of(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::int32_t to_ticks(double value) {
  // Truncation towards zero; values past the int32 range (a clock running
  // for weeks) saturate instead of being undefined.
  if (std::isnan(value)) return 0;
  if (!(value < static_cast<double>(std::numeric_limits<std::int32_t>::max())))
    return std::numeric_limits<std::int32_t>::max();
  if (!(value > static_cast<double>(std::numeric_limits<std::int32_t>::min())))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

}  // namespace

MusicClockC::MusicClockC(SoundSourceI& source, const HighResCounterI& counter, ErrorReporter report)
    : source_(source), counter_(counter), report_(std::move(report)) {
  if (!report_) report_ = report_to_stderr;
}

void MusicClockC::set_music_data(const void* data, std::int32_t size) {
  music_data_ = data;
  music_size_ = size;
}

void MusicClockC::set_music_path(std::string path) { music_path_ = std::move(path); }

bool MusicClockC::open_music() {
  const bool music_given = music_data_ != nullptr || !music_path_.empty();
  music_failed_ = false;
  music_failure_text_.clear();
  const int error = source_.init();
  if (error != 0) {
    report_(Platform::SOUND_ERROR_CAPTION, music_error_text(error));
    sound_initialised_ = false;
    music_failed_ = music_given;
    return false;
  }
  sound_initialised_ = true;
  if (!music_given) return true;

  bool opened = false;
  if (music_data_ != nullptr) {
    opened = source_.open_memory(music_data_, music_size_);
  } else {
    source_.close_stream();
    opened = source_.open_file(music_path_);
    // Demos are often moved away from where they were authored with the
    // music beside them: look for the bare file name in the current
    // directory.
    const std::string local = file_name_of(music_path_);
    if (!opened && !local.empty() && local != music_path_) opened = source_.open_file(local);
  }
  // A stream of no length would end the demo before its first frame as
  // surely as no stream at all.
  if (opened && source_.length_ms() > 0) return true;
  music_failed_ = true;
  const int open_error = opened ? 0 : source_.last_open_error();
  const std::string why = open_error != 0 ? music_error_text(open_error) : "it holds no sound";
  if (music_data_ != nullptr)
    music_failure_text_ = "The music cannot be played: its MP3 data does not decode (" + why + ").";
  else
    music_failure_text_ = "The music cannot be played: '" + music_path_ + "' does not open as MP3 (" + why + ").";
  return opened;
}

std::int64_t MusicClockC::now_ms() const {
  const std::uint64_t count = counter_.counter();
  const std::uint64_t frequency = counter_.frequency();
  // Whole seconds and remainder separately: exact, and free of overflow for
  // nanosecond counters.
  return static_cast<std::int64_t>(count / frequency * 1000 + count % frequency * 1000 / frequency);
}

void MusicClockC::start_clock(double ticks_per_second) {
  if (sound_initialised_ && source_.has_stream()) source_.play_from_start();
  start_time_ms_ = now_ms();
  ticks_per_second_ = ticks_per_second;
}

std::int32_t MusicClockC::current_time() {
  if (paused_) return paused_ticks_;
  std::int64_t music = source_.position_ms();
  // A position behind the previous one means a looping stream wrapped.
  if (music < last_music_ms_) music += source_.length_ms();
  last_music_ms_ = music;

  std::int64_t elapsed = now_ms() - start_time_ms_;
  const std::int64_t drift = elapsed - music;
  if (drift > DRIFT_THRESHOLD_MS || drift < -DRIFT_THRESHOLD_MS) {
    // C++ division truncates towards zero, so ±57 ms corrects by ±5 ms.
    start_time_ms_ += drift / DRIFT_CORRECTION_DIVISOR;
    elapsed = now_ms() - start_time_ms_;
  }
  return to_ticks(static_cast<double>(elapsed) / 1000.0 * ticks_per_second_);
}

std::int32_t MusicClockC::get_music_length_ticks() {
  if (!source_.has_stream()) return 0;
  return to_ticks(static_cast<double>(source_.length_ms()) / 1000.0 * ticks_per_second_);
}

std::int64_t MusicClockC::ticks_to_ms(std::int32_t ticks) const {
  if (!(ticks_per_second_ > 0.0)) return 0;
  return std::llround(static_cast<double>(ticks) / ticks_per_second_ * 1000.0);
}

void MusicClockC::seek(std::int32_t ticks) {
  if (ticks < 0) ticks = 0;
  const std::int64_t ms = ticks_to_ms(ticks);
  if (has_music()) source_.set_position_ms(ms);
  start_time_ms_ = now_ms() - ms;
  // A jump backwards is not the stream looping.
  last_music_ms_ = ms;
  paused_ticks_ = ticks;
}

void MusicClockC::set_paused(bool paused) {
  if (paused == paused_) return;
  if (paused) {
    paused_ticks_ = current_time();
    paused_ = true;
    if (has_music()) source_.set_paused(true);
    return;
  }
  paused_ = false;
  if (has_music()) source_.set_paused(false);
  // The music held where it was heard last, which the clock may have been
  // a little ahead of or behind: both go on from the held time.
  seek(paused_ticks_);
}

void MusicClockC::set_ticks_per_second(double ticks_per_second) {
  // The same tempo again keeps a held time exact (through milliseconds it
  // could move by a tick).
  if (ticks_per_second == ticks_per_second_) return;
  if (paused_ && ticks_per_second_ > 0.0)
    paused_ticks_ = to_ticks(static_cast<double>(ticks_to_ms(paused_ticks_)) / 1000.0 * ticks_per_second);
  ticks_per_second_ = ticks_per_second;
}

void MusicClockC::stop_music() {
  if (source_.has_stream()) source_.stop();
}

void MusicClockC::close_music() {
  if (!sound_initialised_) return;
  if (source_.has_stream()) source_.close_stream();
  source_.shutdown();
  sound_initialised_ = false;
}

const char* MusicClockC::music_error_text(int error) { return Platform::sound_error_text(error); }

double MusicClockC::ticks_per_second(std::int32_t beats_per_minute, std::int32_t beat_divisions) {
  return static_cast<double>(beats_per_minute) * static_cast<double>(beat_divisions) * (256.0 / 60.0);
}

}  // namespace Player
