#pragma once
// Building and reading the band envelope chunks of the audio device in tests.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "fileio/load.h"
#include "fileio/save.h"
#include "plugins/audiospectrum/audio_spectrum.h"

namespace BandChunks {

// Level byte of band b at frame j.
using LevelF = std::function<std::uint8_t(int band, std::uint32_t frame)>;

// The chunks a device with these envelopes stores, written out byte by byte
// here, so that the loader is checked against what documents hold rather
// than against our own saver.
inline std::vector<std::uint8_t> make_chunks(int bands, std::uint32_t frames, const LevelF& level) {
  FileIO::SaveC save;
  save.begin(nullptr, 0);
  save.begin_chunk(0x10, 1);
  save.write_value(static_cast<std::uint32_t>(bands));
  save.write_value(frames);
  save.end_chunk();
  for (int b = 0; b < bands; ++b) {
    save.begin_chunk(0x20, 1);
    save.write_value(0.0f);
    for (std::uint32_t j = 0; j < frames; ++j) save.write_value(level(b, j));
    save.end_chunk();
  }
  return save.take();
}

struct LoadedS {
  std::unique_ptr<AudioSpectrumPlugin::AudioSpectrumC> spectrum;
  int result = 0;
  int messages = 0;
};

// Loads a bare chunk sequence (no magic) into a new device.
inline LoadedS load_chunks(const std::vector<std::uint8_t>& bytes) {
  LoadedS out;
  out.spectrum = std::make_unique<AudioSpectrumPlugin::AudioSpectrumC>();
  FileIO::LoadMemC load(nullptr);
  static const std::uint8_t empty = 0;
  load.open_memory(bytes.empty() ? &empty : bytes.data(), static_cast<std::uint32_t>(bytes.size()), nullptr, 0);
  out.result = static_cast<int>(out.spectrum->load(&load));
  out.messages = load.get_error_message_count();
  return out;
}

inline std::vector<std::uint8_t> save_chunks(AudioSpectrumPlugin::AudioSpectrumC& spectrum) {
  FileIO::SaveC save;
  save.begin(nullptr, 0);
  spectrum.save(&save);
  return save.take();
}

}  // namespace BandChunks
