// `kelvanto timeline DOCUMENT -o timeline.png [--size WxH] [--music FILE]`:
// a picture of the document's timing (timeline_picture.h), so demo makers
// can look at their sync rather than read it.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "document/document.h"
#include "fileio/file_write.h"
#include "foundation/utf8_text.h"
#include "platform/audio/mp3_decoder.h"
#include "platform/audio/sound_error.h"
#include "plugins/builtin_classes.h"
#include "plugins/png/png_encoder.h"
#include "tools/commands/command.h"
#include "tools/play/play_source.h"
#include "tools/render/render_job.h"
#include "tools/timeline/timeline_picture.h"

namespace Tools {

namespace {

constexpr int DEFAULT_WIDTH = 1600;

// The document's music, as render finds it: relative to the document's
// folder, written with either separator.
std::string stored_music(const Document::DocumentC& document, const std::string& document_path) {
  std::string stored = document.get_music_path();
  if (stored.empty()) return {};
  for (char& c : stored)
    if (c == '\\') c = '/';
  std::filesystem::path path(stored);
  if (path.is_relative()) path = std::filesystem::path(document_path).parent_path() / path;
  return path.string();
}

}  // namespace

void add_timeline_command(CLI::App& app, std::vector<CommandS>& commands) {
  struct OptionsS {
    std::string document;
    std::string output;
    std::string size;
    std::string music;
  };
  auto o = std::make_shared<OptionsS>();
  CLI::App* cmd = app.add_subcommand(
      "timeline",
      "Draw a document's timing as a PNG: layers and effects as bars over time, markers, bars and beats, the "
      "music's waveform and the audio bands");
  cmd->add_option("DOCUMENT", o->document, "Document file")->required();
  cmd->add_option("-o,--output", o->output, "PNG file to write")->required();
  cmd->add_option("--size", o->size, "Picture size WxH (default: 1600 wide, as tall as needed)");
  cmd->add_option("--music", o->music, "MP3 for the waveform (default: the music the document names)");
  commands.push_back(
      {cmd, [o]() {
         int width = DEFAULT_WIDTH, height = 0;
         if (!o->size.empty() && !RenderJobC::parse_size(o->size, width, height)) {
           std::fprintf(stderr, "kelvanto timeline: --size '%s' is not WxH\n", o->size.c_str());
           return 2;
         }
         if (width < 400 || height < 0 || (height > 0 && height < 120)) {
           std::fprintf(stderr, "kelvanto timeline: --size '%s' is too small (at least 400x120)\n", o->size.c_str());
           return 2;
         }
         PluginClass::FactoryC factory;
         Plugins::register_builtin_classes(factory);
         Document::DocumentC document(&factory);
         document.set_detailed_messages(true);
         if (load_source_document(document, o->document) != 0) return 1;  // the loader has reported

         // Without music the picture still shows everything else.
         TimelineMusicS music;
         std::string note;
         const std::string path = o->music.empty() ? stored_music(document, o->document) : o->music;
         std::error_code ec;
         if (path.empty()) {
           note = "the document names no music";
         } else if (!std::filesystem::is_regular_file(path, ec)) {
           if (!o->music.empty()) {
             std::fprintf(stderr, "kelvanto timeline: music file '%s' not found\n",
                          Foundation::escape_for_terminal(path).c_str());
             return 1;
           }
           note = "music not found: " + path + " (give --music)";
         } else {
           Platform::PcmF32C pcm;
           if (const int e = Platform::Mp3DecoderC::decode_file_mono(path, pcm); e != Platform::SOUND_OK) {
             note = std::string("the music does not decode: ") + Platform::sound_error_text(e);
           } else {
             music.samples = std::move(pcm.samples);
             music.sample_rate = pcm.sample_rate;
           }
         }
         if (!note.empty())
           std::fprintf(stderr, "kelvanto timeline: %s\n", Foundation::escape_for_terminal(note).c_str());

         const TimelinePictureC timeline = TimelinePictureC::draw(document, width, height, &music, note);
         const RasterC& picture = timeline.picture();
         PNGPlugin::PNGEncoderC::SourceS source;
         source.width = picture.width();
         source.height = picture.height();
         source.channels = 3;
         source.order = PNGPlugin::PNGEncoderC::RowOrderE::TOP_DOWN;
         source.pixels = picture.pixels();
         const PNGPlugin::PNGEncoderC::ResultS png = PNGPlugin::PNGEncoderC::encode(source);
         std::string failure = png.ok ? "" : "cannot encode " + o->output + ": " + png.error;
         FileIO::OutputOptionsS output;
         output.inputs = {o->document};
         if (!path.empty()) output.inputs.push_back(path);
         if (png.ok) FileIO::write_output_file(o->output, png.bytes, output, &failure);
         if (!failure.empty()) {
           std::fprintf(stderr, "kelvanto timeline: %s\n", Foundation::escape_for_terminal(failure).c_str());
           return 1;
         }
         return 0;
       }});
}

}  // namespace Tools
