#pragma once
// The audio spectrum device: loudness envelopes of a set of frequency bands
// of the soundtrack, 60 envelope frames per second of music, one byte per
// frame and band. Float parameters flagged PARAM_AUDIO multiply their value
// by one band's level at the composition time (see ParamFloatC).
//
// The envelopes are computed once from the music's samples (analyse, used by
// the `kelvanto analyse` command) and stored in the document; the player only
// loads them. No graphics, no sound library: the class needs only the core.
//
// Stored form (version 1, little-endian), the device's chunks inside its
// document chunk:
//   0x10            band count (u32), frame count (u32)
//   0x20 per band   reserved (f32, 0), then frame-count level bytes
//
// Ownership: the device owns its band arrays; the device context owns the
// device. Memory: band count x frame count bytes (8 bands of a 3-minute
// track are about 90 KB).
#include <cstdint>
#include <vector>

#include "composition/tiva_system/audio_spectrum_interface.h"

namespace AudioSpectrumPlugin {

class AudioSpectrumC : public TivaSystem::AudioSpectrumI {
public:
  AudioSpectrumC() = default;
  ~AudioSpectrumC() override = default;

  Edit::DataBlockI* create() override { return new AudioSpectrumC; }

  PluginClass::SuperClassIdC get_super_class_id() override;
  PluginClass::ClassIdC get_class_id() override;
  const char* get_class_name() override { return "Audio Spectrum"; }
  bool is_driver() override { return false; }

  // Writes the chunks above; 0, or the writer's error.
  std::uint32_t save(FileIO::SaveC* save) override;
  // Reads chunks until the reader reports no further chunk and returns that
  // result (IO_END on normal completion). Unknown chunks and versions, and
  // band chunks beyond the declared band count, are skipped. The band list
  // holds the bands actually stored, up to the declared count: a document
  // that declares more keeps those it has, and the others read 0. A reader
  // error stops loading and is returned; so is IO_READ_ERROR, with a message
  // on the reader, when a band chunk holds fewer level bytes than the frame
  // count (nothing is allocated for it).
  std::uint32_t load(FileIO::LoadC* load) override;

  // Replaces the envelopes with those of `count` mono samples at
  // `sample_rate` Hz: `band_count` bands, the lowest first. `source` is a
  // non-zero tag naming what was analysed (kept in memory, not stored).
  // Returns false and changes nothing when source is 0, the sample rate is 0,
  // band_count is not positive, or samples is null while count is not 0.
  // Cost: band_count filter steps per sample.
  virtual bool analyse(int band_count, const float* samples, std::uint32_t count, std::uint32_t sample_rate,
                       std::uint32_t source);

  int get_band_count() override { return static_cast<int>(bands_.size()); }
  // frame-count level bytes of band i (owned by the device, valid until the
  // next load or analyse); null out of range.
  virtual const std::uint8_t* get_band_data(int band);
  virtual std::uint32_t get_frame_count() { return frame_count_; }
  virtual int get_frames_per_second() { return FRAMES_PER_SECOND; }
  // Sets every band's level to its envelope at composition time t (ticks),
  // interpolated between the two nearest frames; 0 for a time outside the
  // envelope. A null time context counts as the default tempo.
  void update(std::int32_t t, TivaSystem::TimeContextC* time_context) override;
  // The level last set by update, in [0, 1]; 0 for a band outside the list.
  float get_band_level(int band) override;

  std::uint32_t get_source() const { return source_; }
  // Centre value the analysis tunes band `band` of `band_count` to: the bands
  // spread quadratically from 40 up to the sample rate, so low frequencies,
  // where music has most of its structure, get most of them.
  static float get_band_centre(int band, int band_count, std::uint32_t sample_rate);

  static constexpr int FRAMES_PER_SECOND = 60;

private:
  struct BandS {
    std::vector<std::uint8_t> data;
    float reserved = 0.0f;
    float level = 0.0f;
  };

  // Replaces the band list with band_count zero-filled bands of frame_count
  // frames.
  void reset_bands(std::uint32_t band_count, std::uint32_t frame_count);

  std::vector<BandS> bands_;
  std::uint32_t frame_count_ = 0;
  std::uint32_t source_ = 0;
};

}  // namespace AudioSpectrumPlugin
