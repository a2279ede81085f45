// `kelvanto analyse MUSIC.mp3 [--bands N] --out FILE`: computes the audio
// spectrum device's band envelopes from a music file, so a document can carry
// envelopes of its own music.
//
// FILE is a bare chunk sequence: exactly the chunks the device writes inside
// its document chunk (0x10 counts, then one 0x20 per band), with no magic and
// no header of its own. It loads with a memory reader opened without magic
// followed by AudioSpectrumC::load, and a document builder copies it as the
// device chunk's content after the class id and name.
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "fileio/save.h"
#include "platform/audio/mp3_decoder.h"
#include "platform/audio/sound_error.h"
#include "plugins/audiospectrum/audio_spectrum.h"
#include "tools/commands/command.h"
#include "tools/music_analysis/music_analysis.h"

namespace Tools {

namespace {

constexpr int DEFAULT_BANDS = 8;
// Far more bands than a document ever uses; the bound only keeps a typo from
// asking for gigabytes of envelopes.
constexpr int MAX_BANDS = 256;

int run_analyse(const std::string& music, int bands, const std::string& out) {
  AudioSpectrumPlugin::AudioSpectrumC spectrum;
  std::string error;
  MusicInfoS info;
  if (!analyse_music_file(music, bands, spectrum, error, &info)) {
    std::cerr << "analyse: " << error << "\n";
    return 1;
  }
  FileIO::SaveC save;
  save.begin(nullptr, 0);
  if (spectrum.save(&save) != FileIO::IO_OK) {
    std::cerr << "analyse: cannot write \"" << out << "\"\n";
    return 1;
  }
  FileIO::OutputOptionsS options;
  options.inputs.push_back(music);
  if (std::string why; !save.save_to_file(out, options, &why)) {
    std::cerr << "analyse: " << why << "\n";
    return 1;
  }
  std::cout << spectrum.get_band_count() << " bands x " << spectrum.get_frame_count() << " frames (" << info.length_ms
            << " ms at " << info.sample_rate << " Hz) written to " << out << "\n";
  return 0;
}

}  // namespace

void add_analyse_command(CLI::App& app, std::vector<CommandS>& commands) {
  struct OptionsS {
    std::string music;
    std::string out;
    int bands = DEFAULT_BANDS;
  };
  auto o = std::make_shared<OptionsS>();
  CLI::App* cmd = app.add_subcommand(
      "analyse", "Compute the audio spectrum device's band envelopes (60 per second) from an MP3 file");
  cmd->add_option("MUSIC", o->music, "MP3 file")->required();
  cmd->add_option("--bands", o->bands, "Number of frequency bands")
      ->check(CLI::Range(1, MAX_BANDS))
      ->default_val(DEFAULT_BANDS);
  cmd->add_option("--out", o->out, "Output: the device's chunks, a bare chunk sequence without magic")->required();
  commands.push_back({cmd, [o]() { return run_analyse(o->music, o->bands, o->out); }});
}

}  // namespace Tools
