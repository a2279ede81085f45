#include "plugins/audiospectrum/audio_spectrum.h"

#include <algorithm>
#include <cmath>

#include "composition/tiva_system/time_context.h"
#include "fileio/chunk_loop.h"
#include "fileio/load.h"
#include "fileio/save.h"
#include "plugins/audiospectrum/audio_filter.h"

namespace AudioSpectrumPlugin {

namespace {

constexpr std::uint32_t CHUNK_COUNTS = 0x10;
constexpr std::uint32_t CHUNK_BAND = 0x20;
constexpr std::uint32_t VERSION = 1;

// Envelope follower of one band during the analysis.
struct FollowerS {
  float peak = 0.0f;
  float smoothed = 0.0f;
  float high = 0.0f;
  float low = 1.0f;
  float value = 0.0f;
};

}  // namespace

PluginClass::SuperClassIdC AudioSpectrumC::get_super_class_id() { return PluginClass::SUPERCLASS_DEVICEDRIVER; }
PluginClass::ClassIdC AudioSpectrumC::get_class_id() { return PluginClass::CLASS_AUDIO_SPECTRUM; }

void AudioSpectrumC::reset_bands(std::uint32_t band_count, std::uint32_t frame_count) {
  bands_.clear();
  frame_count_ = frame_count;
  bands_.resize(band_count);
  for (BandS& band : bands_) band.data.assign(frame_count, 0);
}

std::uint32_t AudioSpectrumC::save(FileIO::SaveC* save) {
  save->begin_chunk(CHUNK_COUNTS, VERSION);
  save->write_value(static_cast<std::uint32_t>(bands_.size()));
  save->write_value(frame_count_);
  int result = save->end_chunk();
  for (const BandS& band : bands_) {
    if (result != FileIO::IO_OK) break;
    save->begin_chunk(CHUNK_BAND, VERSION);
    save->write_value(band.reserved);
    if (frame_count_) save->write(band.data.data(), frame_count_);
    result = save->end_chunk();
  }
  return static_cast<std::uint32_t>(result);
}

std::uint32_t AudioSpectrumC::load(FileIO::LoadC* load) {
  using namespace FileIO;
  // Bands are made as their chunks arrive, never from the declared count
  // alone: a count larger than what is stored keeps the bands that are
  // there (a missing band reads 0 like any band the device lacks), and no
  // array is allocated before its chunk shows the bytes to fill it.
  std::uint32_t declared_bands = 0;
  const auto visit = [&](std::uint32_t id, std::uint32_t version) -> int {
    if (version != VERSION) return IO_OK;
    if (id == CHUNK_COUNTS) {
      std::uint32_t band_count = 0, frame_count = 0;
      load->read_value(band_count);
      const int read_result = load->read_value(frame_count);
      if (read_result != IO_OK) return read_result;
      // A second counts chunk replaces the bands, and a count of 0 empties
      // the list, so the frame count never disagrees with the arrays.
      reset_bands(0, frame_count);
      declared_bands = band_count;
      return IO_OK;
    }
    if (id != CHUNK_BAND || bands_.size() >= declared_bands) return IO_OK;
    float reserved = 0.0f;
    if (const int r = load->read_value(reserved); r != IO_OK) return r;
    if (load->get_remaining() < frame_count_) {
      load->add_error_message("- Audio Spectrum: band " + std::to_string(bands_.size()) + " holds fewer than " +
                              std::to_string(frame_count_) + " frames.");
      return IO_READ_ERROR;
    }
    BandS band;
    band.reserved = reserved;
    band.data.resize(frame_count_);
    if (frame_count_) {
      if (const int r = load->read(band.data.data(), frame_count_); r != IO_OK) return r;
    }
    bands_.push_back(std::move(band));
    return IO_OK;
  };
  return static_cast<std::uint32_t>(for_each_chunk(*load, visit));
}

float AudioSpectrumC::get_band_centre(int band, int band_count, std::uint32_t sample_rate) {
  if (band_count <= 0) return 0.0f;
  const float u = static_cast<float>(band) / static_cast<float>(band_count);
  return u * u * (static_cast<float>(sample_rate) - 40.0f) + 40.0f;
}

bool AudioSpectrumC::analyse(int band_count, const float* samples, std::uint32_t count, std::uint32_t sample_rate,
                             std::uint32_t source) {
  if (source == 0 || sample_rate == 0 || band_count <= 0 || (!samples && count)) return false;
  source_ = source;
  const auto frame_count =
      static_cast<std::uint32_t>(static_cast<std::uint64_t>(count) * FRAMES_PER_SECOND / sample_rate);
  reset_bands(static_cast<std::uint32_t>(band_count), frame_count);

  std::vector<AudioFilterC> filters(bands_.size());
  std::vector<FollowerS> followers(bands_.size());
  for (std::size_t i = 0; i < filters.size(); ++i)
    filters[i].set(get_band_centre(static_cast<int>(i), band_count, sample_rate), static_cast<float>(sample_rate));

  const double samples_per_frame = static_cast<double>(sample_rate) / FRAMES_PER_SECOND;
  double pos = 0.0;
  std::uint32_t next_sample = 0;
  for (std::uint32_t j = 0; j < frame_count && pos < count; ++j) {
    // Frame j takes the samples up to its own start, so frame 0 sees none
    // and each level describes the sound just before its frame.
    const auto end = static_cast<std::uint32_t>(std::min(std::trunc(pos), static_cast<double>(count)));
    for (std::size_t b = 0; b < bands_.size(); ++b) {
      AudioFilterC& filter = filters[b];
      float peak = 0.0f;
      for (std::uint32_t s = next_sample; s < end; ++s) peak = std::max(peak, std::fabs(filter.step(samples[s])));
      followers[b].peak = peak;
    }
    next_sample = end;

    for (std::size_t b = 0; b < bands_.size(); ++b) {
      FollowerS& f = followers[b];
      // Rise at once, fall slowly.
      float s = 0.3f * f.peak + 0.7f * f.smoothed;
      if (s < f.peak) s = f.peak;
      const float d = s - f.smoothed;
      // The recent range drifts inward so a band whose loudness changes for
      // good is re-normalised to its new range.
      f.high = f.high * 0.9999f;
      f.low = 1.0f - (1.0f - f.low) * 0.9999f;
      if (d < 0.0f && f.low > s) f.low = s;
      if (d >= 0.0f && f.high < s) f.high = s;
      f.high = std::clamp(f.high, 0.0f, 1.0f);
      f.low = std::clamp(f.low, 0.0f, 1.0f);
      f.smoothed = s;
      if (f.high - f.low > 0.0001f)
        f.value = (std::min(std::max(s, f.low), f.high) - f.low) / (f.high - f.low);
      else
        f.value = s;
      f.value = std::min(f.value, 1.0f);
      bands_[b].data[j] = static_cast<std::uint8_t>(f.value * 255.0f);
    }
    pos += samples_per_frame;
  }
  return true;
}

const std::uint8_t* AudioSpectrumC::get_band_data(int band) {
  if (band < 0 || static_cast<std::size_t>(band) >= bands_.size()) return nullptr;
  return bands_[static_cast<std::size_t>(band)].data.data();
}

void AudioSpectrumC::update(std::int32_t t, TivaSystem::TimeContextC* time_context) {
  const double ticks_per_second =
      time_context ? time_context->get_ticks_per_second() : TivaSystem::TimeContextC::ticks_per_second(120, 4);
  const double f = static_cast<double>(t) / ticks_per_second * FRAMES_PER_SECOND;
  double whole = 0.0;
  // Signed fraction: a time just before 0 extrapolates from frame 0.
  const double r = std::modf(f, &whole);
  if (!std::isfinite(f) || !(whole >= 0.0) || whole >= static_cast<double>(frame_count_)) {
    for (BandS& band : bands_) band.level = 0.0f;
    return;
  }
  const auto p = static_cast<std::uint32_t>(whole);
  const std::uint32_t q = p + 1 < frame_count_ ? p + 1 : frame_count_ - 1;
  for (BandS& band : bands_) band.level = static_cast<float>((band.data[q] * r + band.data[p] * (1.0 - r)) / 255.0);
}

float AudioSpectrumC::get_band_level(int band) {
  if (band < 0 || static_cast<std::size_t>(band) >= bands_.size()) return 0.0f;
  return bands_[static_cast<std::size_t>(band)].level;
}

}  // namespace AudioSpectrumPlugin
