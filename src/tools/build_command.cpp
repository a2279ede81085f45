// `kelvanto build DESCRIPTION -o DOCUMENT`: turns a demo description into a
// document (format: docs/description-format.md). Nothing is written when the
// description has an error; the message names the place in it.
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "platform/audio/mp3_decoder.h"
#include "platform/audio/sound_error.h"
#include "plugins/audiospectrum/audio_spectrum.h"
#include "plugins/builtin_classes.h"
#include "tools/command.h"
#include "tools/description_builder.h"

namespace Tools {

namespace {

// Names what was analysed (kept by the device in memory only): the samples'
// bits, so the same music gives the same non-zero tag.
std::uint32_t sample_tag(const std::vector<float>& samples) {
  std::uint32_t h = 2166136261u;
  for (float s : samples) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &s, sizeof bits);
    h = (h ^ bits) * 16777619u;
  }
  return h ? h : 1u;
}

// Computes the audio spectrum device's envelopes from the music at build
// time, so audio-reactive parameters work in every built demo.
bool analyse_music(TivaSystem::DeviceInterfaceI& device, const AnalyseRequestS& request, std::string& error) {
  if (device.get_class_id() != PluginClass::CLASS_AUDIO_SPECTRUM) {
    error = std::string("the device \"") + device.get_class_name() + "\" cannot analyse music";
    return false;
  }
  Platform::PcmF32C pcm;
  if (const int e = Platform::Mp3DecoderC::decode_file_mono(request.music.string(), pcm); e != Platform::SOUND_OK) {
    error = "cannot decode the music " + request.music.string() + ": " + Platform::sound_error_text(e);
    return false;
  }
  if (pcm.sample_rate <= 0 || pcm.samples.size() > std::numeric_limits<std::uint32_t>::max()) {
    error = request.music.string() + " is not music this tool can analyse";
    return false;
  }
  auto& spectrum = static_cast<AudioSpectrumPlugin::AudioSpectrumC&>(device);
  if (!spectrum.analyse(request.bands, pcm.samples.data(), static_cast<std::uint32_t>(pcm.samples.size()),
                        static_cast<std::uint32_t>(pcm.sample_rate), sample_tag(pcm.samples))) {
    error = "the analysis of " + request.music.string() + " failed";
    return false;
  }
  return true;
}

}  // namespace

void add_build_command(CLI::App& app, std::vector<CommandS>& commands) {
  struct OptionsS {
    std::string description;
    std::string output;
  };
  auto o = std::make_shared<OptionsS>();
  CLI::App* cmd = app.add_subcommand("build", "Build a document from a demo description (JSON)");
  cmd->add_option("DESCRIPTION", o->description, "Description file")->required();
  cmd->add_option("-o,--output", o->output, "Document to write")->required();
  commands.push_back({cmd, [o]() {
                        PluginClass::FactoryC factory;
                        Plugins::register_builtin_classes(factory);
                        std::string error;
                        if (!DescriptionBuilderC::build_to_file(factory, o->description, o->output, analyse_music,
                                                                error)) {
                          std::cerr << "build: " << error << "\n";
                          return 1;
                        }
                        return 0;
                      }});
}

}  // namespace Tools
