/*
 * Decodes an MP3 file to mono floats and runs the audio spectrum analysis over them. The result
 * carries a tag computed from the decoded samples. `analyse_music_hook` and `analysis_matches`
 * both check the device's class id before casting it to the spectrum class. `analysis_matches`
 * runs a fresh analysis into a new spectrum object and compares its saved bytes with those of the
 * stored one. Only on a match does it fill the request with the music and band count.
 */
#include "tools/music_analysis/music_analysis.h"

#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include "fileio/save.h"
#include "platform/audio/mp3_decoder.h"
#include "platform/audio/sound_error.h"
#include "plugins/audiospectrum/audio_spectrum.h"

namespace Tools {

namespace {

// Tags the analysis with the decoded samples (FNV-1a over their bits), so
// two analyses of the same music carry the same non-zero source.
std::uint32_t sample_tag(const std::vector<float>& samples) {
  // FNV-1a's 32-bit offset basis; each float feeds its four bytes, lowest first, each byte XORed
  // in and then multiplied by the FNV prime.
  std::uint32_t h = 2166136261u;
  for (float s : samples) {
    std::uint32_t bits = 0;
    static_assert(sizeof bits == sizeof s);
    std::memcpy(&bits, &s, sizeof bits);
    for (int i = 0; i < 4; ++i) {
      h ^= (bits >> (8 * i)) & 0xFFu;
      h *= 16777619u;
    }
  }
  // A hash of exactly zero becomes 1, so the tag is never zero; an empty sample vector keeps the
  // offset basis.
  return h ? h : 1u;
}

}  // namespace

bool analyse_music_file(const std::string& music, int bands, AudioSpectrumPlugin::AudioSpectrumC& spectrum,
                        std::string& error, MusicInfoS* info) {
  Platform::PcmF32C pcm;
  if (const int e = Platform::Mp3DecoderC::decode_file_mono(music, pcm); e != Platform::SOUND_OK) {
    error = "cannot decode \"" + music + "\": " + Platform::sound_error_text(e);
    return false;
  }
  // `analyse` takes the sample count and rate as 32-bit unsigned values, so a count that does not
  // fit, or a rate of zero or less, is refused before the casts.
  if (pcm.sample_rate <= 0 || pcm.samples.size() > std::numeric_limits<std::uint32_t>::max()) {
    error = "\"" + music + "\" is not a piece of music this tool can analyse";
    return false;
  }
  if (!spectrum.analyse(bands, pcm.samples.data(), static_cast<std::uint32_t>(pcm.samples.size()),
                        static_cast<std::uint32_t>(pcm.sample_rate), sample_tag(pcm.samples))) {
    error = "the analysis of \"" + music + "\" failed";
    return false;
  }
  // `info` is filled only after a successful analysis.
  if (info) {
    info->length_ms = pcm.length_ms();
    info->sample_rate = pcm.sample_rate;
  }
  return true;
}

bool analyse_music_hook(TivaSystem::DeviceInterfaceI& device, const AnalyseRequestS& request, std::string& error) {
  if (device.get_class_id() != PluginClass::CLASS_AUDIO_SPECTRUM) {
    error = std::string("the device \"") + device.get_class_name() + "\" cannot analyse music";
    return false;
  }
  // Only the audio spectrum class registers under that id.
  return analyse_music_file(request.music.string(), request.bands,
                            static_cast<AudioSpectrumPlugin::AudioSpectrumC&>(device), error);
}

bool analysis_matches(TivaSystem::DeviceInterfaceI& device, const std::filesystem::path& music,
                      AnalyseRequestS& request) {
  if (device.get_class_id() != PluginClass::CLASS_AUDIO_SPECTRUM) return false;
  auto& stored = static_cast<AudioSpectrumPlugin::AudioSpectrumC&>(device);
  const int bands = stored.get_band_count();
  std::error_code ec;
  // Bands outside 1..256 or music that is not a regular file give a quiet false; the error_code
  // form of `is_regular_file` reports failure through `ec` instead of throwing.
  if (bands < 1 || bands > 256 || !std::filesystem::is_regular_file(music, ec)) return false;
  AudioSpectrumPlugin::AudioSpectrumC fresh;
  std::string error;
  if (!analyse_music_file(music.string(), bands, fresh, error)) return false;
  // Both savers start empty, so the comparison covers only the two devices' serialised state, byte
  // for byte.
  FileIO::SaveC a, b;
  a.begin(nullptr, 0);
  b.begin(nullptr, 0);
  stored.save(&a);
  fresh.save(&b);
  if (a.data() != b.data()) return false;
  // The request is written only on a match; on any false return it is left as it was.
  request.music = music;
  request.bands = bands;
  return true;
}

}  // namespace Tools
