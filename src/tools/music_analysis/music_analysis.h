#pragma once
// Computes the audio spectrum device's band envelopes from an MP3, for
// `kelvanto analyse` and for descriptions that ask `build` to analyse their
// music. Decodes the whole file to mono floats first (about 10 MB a minute).
#include <cstdint>
#include <string>

#include "tools/description/description_builder.h"

namespace AudioSpectrumPlugin {
class AudioSpectrumC;
}

namespace Tools {

struct MusicInfoS {
  std::int64_t length_ms = 0;
  int sample_rate = 0;
};

// Decodes `music` and analyses it into `bands` envelopes in `spectrum`.
// Returns false with a message in `error` when the file cannot be decoded or
// analysed; `spectrum` is then unchanged.
bool analyse_music_file(const std::string& music, int bands, AudioSpectrumPlugin::AudioSpectrumC& spectrum,
                        std::string& error, MusicInfoS* info = nullptr);

// The description builder's analyse hook: `device` must be the audio
// spectrum device.
bool analyse_music_hook(TivaSystem::DeviceInterfaceI& device, const AnalyseRequestS& request, std::string& error);

// The exporter's question (AnalysisMatchF): is `device` an audio spectrum
// device whose stored bands are byte for byte a fresh analysis of `music`
// with as many bands? False, quietly, when the music is missing or does
// not decode. Decodes and analyses the whole file.
bool analysis_matches(TivaSystem::DeviceInterfaceI& device, const std::filesystem::path& music,
                      AnalyseRequestS& request);

}  // namespace Tools
