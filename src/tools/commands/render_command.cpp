/*
 * Registers the "render" subcommand. CLI11 parses its options into a shared holder, and the
 * callback added to the commands list runs after parsing. The callback turns dialogs off, turns
 * the holder into RenderOptionsS, checks --size, and passes the document loader and a factory with
 * the built-in classes to RenderJobC::run. Optional values are copied only when they were given on
 * the command line, so the render options keep their own defaults otherwise.
 */
#include <cstdio>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "foundation/plugin_class/factory.h"
#include "platform/video/message_box.h"
#include "plugins/builtin_classes.h"
#include "tools/commands/command.h"
#include "tools/play/play_source.h"
#include "tools/render/render_job.h"

namespace Tools {

void add_render_command(CLI::App& app, std::vector<CommandS>& commands) {
  // The raw option values; --time, --frames, --fps, --from and --to stay text for the render job
  // to parse. crf and png_level start at -1 but reach the job only when given.
  struct OptionsS {
    RenderOptionsS render;
    std::string size;
    std::string time;
    std::string frames;
    std::string fps;
    std::string from;
    std::string to;
    bool quiet = false;
    int crf = -1;
    int png_level = -1;
  };
  // Shared so that the callback, which runs after this function has returned, still owns the
  // members CLI11 writes into.
  auto o = std::make_shared<OptionsS>();
  CLI::App* cmd = app.add_subcommand(
      "render",
      "Render frames of a document to PNG files or a video with a fixed-step clock; works without a display "
      "(the headless video driver is chosen when none is set)");
  cmd->add_option("DOCUMENT", o->render.document, "Document file")->required();
  cmd->add_option("--size", o->size, "Target size WxH in pixels (default: the scene's layout size)");
  auto* time = cmd->add_option("--time", o->time,
                               "One frame at this composition time: ticks (4096), seconds (\"2s\") or bar:beat "
                               "(\"2:1\")");
  auto* frames = cmd->add_option("--frames", o->frames, "Frames at ticks FIRST:LAST[:STEP] (LAST included)");
  auto* fps = cmd->add_option("--fps", o->fps, "Frames per second, e.g. 25 or 60000/1001");
  auto* from = cmd->add_option("--from", o->from, "With --fps: start, a time as for --time (default 0)");
  auto* to =
      cmd->add_option("--to", o->to, "With --fps: end (excluded), a time as for --time (default: the scene's length)");
  cmd->add_option("--out", o->render.out,
                  "Output: FILE.png, a pattern such as out/frame_%05d.png (frame index from 0), or FILE.mp4, "
                  ".mkv, .webm (needs ffmpeg)")
      ->required();
  cmd->add_option("--music", o->render.music, "Video only: music to mux (default: the document's stored path)");
  auto* crf = cmd->add_option("--crf", o->crf,
                              "Video only: constant rate factor, lower is better and larger (H.264 0..51, default "
                              "18; VP9 0..63, default 30)");
  cmd->add_option("--preset", o->render.preset,
                  "H.264 only: encoder preset, ultrafast .. veryslow (default medium); faster presets make larger "
                  "files");
  auto* png_level = cmd->add_option("--png-level", o->png_level,
                                    "PNG only: compression level 0..9 (default: 6 for one frame; for sequences a "
                                    "fast encoding about as small as level 1)");
  cmd->add_flag("--quiet", o->quiet, "No progress bar");
  // The CLI::Option pointers are captured so that count() can be asked after parsing; a non-zero
  // count means the option was on the command line.
  commands.push_back({cmd, [o, time, frames, fps, from, to, crf, png_level]() {
                        // Nobody is there to click a dialog.
                        Platform::set_dialogs_enabled(false);
                        // A copy, so document, out, music and preset as parsed go in unchanged and
                        // the fields below are added to it.
                        RenderOptionsS options = o->render;
                        // An empty --size leaves width and height as they came with the render
                        // options, which per the help text means the scene's layout size; a size
                        // that does not parse is a usage error, exit status 2.
                        if (!o->size.empty() && !RenderJobC::parse_size(o->size, options.width, options.height)) {
                          std::fprintf(stderr, "kelvanto render: --size '%s' is not WxH\n", o->size.c_str());
                          return 2;
                        }
                        if (time->count()) options.time = o->time;
                        if (frames->count()) options.frames = o->frames;
                        if (fps->count()) options.fps = o->fps;
                        if (from->count()) options.from = o->from;
                        if (to->count()) options.to = o->to;
                        if (crf->count()) options.crf = o->crf;
                        if (png_level->count()) options.png_level = o->png_level;
                        options.progress = !o->quiet;
                        // The same loader the play and timeline commands use, so render opens
                        // whatever they open.
                        options.load = load_source_document;
                        // A fresh factory for this run, filled with the built-in classes before
                        // the job looks up any class.
                        PluginClass::FactoryC factory;
                        Plugins::register_builtin_classes(factory);
                        // The job's status becomes the process's exit status; its messages go to
                        // stderr.
                        return RenderJobC::run(factory, options, stderr);
                      }});
}

}  // namespace Tools
