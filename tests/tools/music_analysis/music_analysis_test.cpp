// Analysing music for the audio spectrum device, and the exporter telling a
// fresh analysis from stored data: a device that is exactly what analysing
// the music gives is written as "analyse", anything else as its data.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "composition/tiva_system/device_context.h"
#include "document/document.h"
#include "fileio/load.h"
#include "fileio/save.h"
#include "plugins/audiospectrum/audio_spectrum.h"
#include "plugins/builtin_classes.h"
#include "tools/description/description_exporter.h"
#include "tools/music_analysis/music_analysis.h"

namespace {

namespace fs = std::filesystem;
using AudioSpectrumPlugin::AudioSpectrumC;

// A stereo MP3 fixture; both tests analyse it into 4 bands, the second after copying it so the
// description can name it by a relative path.
const fs::path TONE = KELVANTO_AUDIO_FIXTURE_DIR "/tone_44k_stereo.mp3";

// Serialises the device through SaveC and returns the bytes, so the first test can alter them and
// load them back into a second device.
std::vector<std::uint8_t> saved(AudioSpectrumC& device) {
  FileIO::SaveC save;
  save.begin(nullptr, 0);
  device.save(&save);
  return save.take();
}

TEST(AnalysisMatches, AFreshAnalysisIsRecognisedAndAnythingElseIsNot) {
  AudioSpectrumC device;
  std::string error;
  // Analysing into 4 bands must give a device that analysis_matches recognises, and the match
  // fills the request with the band count and the music path it would take to redo the analysis.
  ASSERT_TRUE(Tools::analyse_music_file(TONE.string(), 4, device, error)) << error;
  Tools::AnalyseRequestS request;
  ASSERT_TRUE(Tools::analysis_matches(device, TONE, request));
  EXPECT_EQ(request.bands, 4);
  EXPECT_EQ(request.music, TONE);

  // One level changed: stored data, not an analysis.
  std::vector<std::uint8_t> bytes = saved(device);
  ASSERT_GT(bytes.size(), 64u);
  // Flips the lowest bit of the byte ten from the end; the reloaded device must still report 4
  // bands, so the edit changes stored values and not the band count.
  bytes[bytes.size() - 10] ^= 0x01;
  AudioSpectrumC edited;
  FileIO::LoadMemC reader(nullptr);
  reader.open_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), nullptr, 0);
  edited.load(&reader);
  ASSERT_EQ(edited.get_band_count(), 4);
  EXPECT_FALSE(Tools::analysis_matches(edited, TONE, request));

  // Music that cannot be found cannot be analysed again, so no device matches it.
  EXPECT_FALSE(Tools::analysis_matches(device, TONE.parent_path() / "missing.mp3", request));
  AudioSpectrumC empty;
  // A device that has never been analysed has no bands and is never taken for an analysis.
  EXPECT_FALSE(Tools::analysis_matches(empty, TONE, request)) << "no bands: nothing was analysed";
}

TEST(AnalysisMatches, ExportWritesTheRequestAndBuildsTheSameDocument) {
  const fs::path dir = fs::temp_directory_path() / ("kelvanto_analysis_export_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "music");
  fs::copy_file(TONE, dir / "music" / "tone.mp3");
  PluginClass::FactoryC factory;
  Plugins::register_builtin_classes(factory);
  // The device asks for an analysis instead of giving data; building with analyse_music_hook fills
  // it from the music.
  std::ofstream(dir / "demo.json") << R"({"music": "music/tone.mp3",
      "devices": ["OpenGL Device Driver", {"class": "Audio Spectrum", "analyse": {"bands": 4}}]})";
  const fs::path document = dir / "demo.kvd";
  std::string error;
  ASSERT_TRUE(
      Tools::DescriptionBuilderC::build_to_file(factory, dir / "demo.json", document, Tools::analyse_music_hook, error))
      << error;

  Document::DocumentC loaded(&factory);
  ASSERT_EQ(loaded.load_from_file(document.string()), 0);
  Tools::DescriptionExporterC exporter(loaded);
  // The exporter needs the matcher to recognise the device and the hook to check it, and the
  // document path to locate the music.
  exporter.set_analysis(Tools::analysis_matches, Tools::analyse_music_hook);
  exporter.set_document_path(document);
  ASSERT_TRUE(exporter.export_to(dir / "out")) << exporter.get_error();
  std::ifstream in(dir / "out" / "description.json");
  const auto description = nlohmann::json::parse(in);
  // The music path is rewritten relative to the output folder: "out" sits beside "music", hence
  // "../".
  EXPECT_EQ(description["music"], "../music/tone.mp3");
  EXPECT_EQ(description["devices"][1], nlohmann::json({{"class", "Audio Spectrum"}, {"analyse", {{"bands", 4}}}}));
  // A device exported as a request writes no data files, so no devices folder appears.
  EXPECT_FALSE(fs::exists(dir / "out" / "devices"));
  // An empty string from verify counts as success here.
  EXPECT_EQ(exporter.verify(dir / "out"), "");

  // Without the music the data is all there is.
  fs::remove(dir / "music" / "tone.mp3");
  Tools::DescriptionExporterC stored(loaded);
  stored.set_analysis(Tools::analysis_matches, Tools::analyse_music_hook);
  stored.set_document_path(document);
  ASSERT_TRUE(stored.export_to(dir / "stored")) << stored.get_error();
  std::ifstream again(dir / "stored" / "description.json");
  EXPECT_TRUE(nlohmann::json::parse(again)["devices"][1].contains("data"));
  fs::remove_all(dir);
}

}  // namespace
