// `kelvanto timeline DOCUMENT -o timeline.png [--size WxH] [--music FILE]`:
// a picture of the document's timing (timeline_picture.h), so demo makers
// can look at their sync rather than read it.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "document/document.h"
#include "fileio/file_write.h"
#include "foundation/utf8_text.h"
#include "platform/audio/mp3_decoder.h"
#include "platform/audio/sound_error.h"
#include "plugins/builtin_classes.h"
#include "plugins/png/png_encoder.h"
#include "tools/commands/command.h"
#include "tools/description/music_path.h"
#include "tools/play/play_source.h"
#include "tools/render/render_job.h"
#include "tools/timeline/timeline_picture.h"

namespace Tools {

namespace {

constexpr int DEFAULT_WIDTH = 1600;

// The options as given; the size is read by the run.
struct TimelineOptionsS {
  std::string document;
  std::string output;
  std::string size;
  std::string music;
};

// The music for the waveform: --music, or the document's own, decoded to
// mono; a missing or broken one of the document's is a note in the
// picture. False (said on stderr) only when --music names no file.
bool read_music(const TimelineOptionsS& o, const Document::DocumentC& document, TimelineMusicS& music,
                std::string& path, std::string& note) {
  path = o.music.empty() ? stored_music_path(document.get_music_path(), o.document) : o.music;
  std::error_code ec;
  if (path.empty()) {
    note = "the document names no music";
  } else if (!std::filesystem::is_regular_file(path, ec)) {
    if (!o.music.empty()) {
      std::fprintf(stderr, "kelvanto timeline: music file '%s' not found\n",
                   Foundation::escape_for_terminal(path).c_str());
      return false;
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
  if (!note.empty()) std::fprintf(stderr, "kelvanto timeline: %s\n", Foundation::escape_for_terminal(note).c_str());
  return true;
}

// Written whole or not at all, never over the document or the music.
// Empty, or why it was not written.
std::string write_picture(const RasterC& picture, const std::string& output, const std::vector<std::string>& inputs) {
  PNGPlugin::PNGEncoderC::SourceS source;
  source.width = picture.width();
  source.height = picture.height();
  source.channels = 3;
  source.order = PNGPlugin::PNGEncoderC::RowOrderE::TOP_DOWN;
  source.pixels = picture.pixels();
  const PNGPlugin::PNGEncoderC::ResultS png = PNGPlugin::PNGEncoderC::encode(source);
  std::string failure = png.ok ? "" : "cannot encode " + output + ": " + png.error;
  FileIO::OutputOptionsS options;
  options.inputs = inputs;
  if (png.ok) FileIO::write_output_file(output, png.bytes, options, &failure);
  return failure;
}

int run_timeline(const TimelineOptionsS& o) {
  int width = DEFAULT_WIDTH, height = 0;
  if (!o.size.empty() && !RenderJobC::parse_size(o.size, width, height)) {
    std::fprintf(stderr, "kelvanto timeline: --size '%s' is not WxH\n", o.size.c_str());
    return 2;
  }
  if (width < 400 || height < 0 || (height > 0 && height < 120)) {
    std::fprintf(stderr, "kelvanto timeline: --size '%s' is too small (at least 400x120)\n", o.size.c_str());
    return 2;
  }
  PluginClass::FactoryC factory;
  Plugins::register_builtin_classes(factory);
  Document::DocumentC document(&factory);
  document.set_detailed_messages(true);
  if (load_source_document(document, o.document) != 0) return 1;  // the loader has reported

  // Without music the picture still shows everything else.
  TimelineMusicS music;
  std::string music_path, note;
  if (!read_music(o, document, music, music_path, note)) return 1;
  const TimelinePictureC timeline = TimelinePictureC::draw(document, width, height, &music, note);
  std::vector<std::string> inputs = {o.document};
  if (!music_path.empty()) inputs.push_back(music_path);
  if (const std::string failure = write_picture(timeline.picture(), o.output, inputs); !failure.empty()) {
    std::fprintf(stderr, "kelvanto timeline: %s\n", Foundation::escape_for_terminal(failure).c_str());
    return 1;
  }
  return 0;
}

}  // namespace

void add_timeline_command(CLI::App& app, std::vector<CommandS>& commands) {
  auto o = std::make_shared<TimelineOptionsS>();
  CLI::App* cmd = app.add_subcommand(
      "timeline",
      "Draw a document's timing as a PNG: layers and effects as bars over time, markers, bars and beats, the "
      "music's waveform and the audio bands");
  cmd->add_option("DOCUMENT", o->document, "Document file")->required();
  cmd->add_option("-o,--output", o->output, "PNG file to write")->required();
  cmd->add_option("--size", o->size, "Picture size WxH (default: 1600 wide, as tall as needed)");
  cmd->add_option("--music", o->music, "MP3 for the waveform (default: the music the document names)");
  commands.push_back({cmd, [o]() { return run_timeline(*o); }});
}

}  // namespace Tools
