// kelvanto play: plays a document file or a demo description in a window,
// without the setup dialog, with its music from a file; with --debug under
// the keyboard's control with an overlay, with --watch rebuilt on every
// change.
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "foundation/utf8_text.h"
#include "player/launch_options.h"
#include "tools/commands/command.h"
#include "tools/play/debug_player.h"
#include "tools/play/play_source.h"

namespace Tools {

namespace {

// The process's resident set, from /proc/self/statm (pages); 0 when unknown.
double resident_mib() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0.0;
  long pages = 0, resident = 0;
  const bool ok = std::fscanf(f, "%ld %ld", &pages, &resident) == 2;
  std::fclose(f);
  return ok ? static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0.0;
}

// Bytes the allocator has handed out and not had back (small blocks and
// mapped ones): what the program holds, apart from the free memory the
// allocator keeps for reuse, which the resident set also counts.
double heap_in_use_mib() {
  const struct mallinfo2 info = ::mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

struct PlayOptionsS {
  std::string source;
  std::string music;
  std::string window;
  bool window_given = false;
  std::string fullscreen;  // empty with --fullscreen: the desktop's mode
  bool fullscreen_given = false;
  std::string from;
  bool debug = false;
  bool watch = false;
  int loop = 1;
};

// --window and --fullscreen into the launch choice; false (said on stderr)
// for a size that does not read.
bool choose_screen(const PlayOptionsS& options, Player::LaunchChoiceS& choice) {
  const auto size_of = [](const std::string& text, Player::LaunchChoiceS& c) {
    const auto size = Player::parse_window_size(text);
    if (!size) return false;
    c.width = size->first;
    c.height = size->second;
    return true;
  };
  if (options.window_given && !size_of(options.window, choice)) {
    std::fprintf(stderr, "kelvanto play: --window '%s' is not a size such as 1280x720\n", options.window.c_str());
    return false;
  }
  if (options.fullscreen_given) {
    choice.fullscreen = true;
    choice.width = choice.height = 0;
    if (!options.fullscreen.empty() && !size_of(options.fullscreen, choice)) {
      std::fprintf(stderr, "kelvanto play: --fullscreen '%s' is not a size such as 1920x1080\n",
                   options.fullscreen.c_str());
      return false;
    }
  }
  return true;
}

int run_play(const PlayOptionsS& options) {
  DebugPlayOptionsS play;  // windowed at the layout size
  if (!choose_screen(options, play.choice)) return 2;
  const std::filesystem::path source = options.source;
  PlaySourceE kind;
  std::string error;
  if (!play_source_kind(source, kind, error)) {
    std::fprintf(stderr, "kelvanto play: cannot read the document: %s\n",
                 Foundation::escape_for_terminal(error).c_str());
    return 1;
  }
  play.debug = options.debug;
  play.watch = options.watch;
  play.from = options.from;
  play.music = options.music;
  play.title = source.stem().string();
  // --loop: one process plays the demo again and again, each time from
  // construction to shutdown, and reports its memory after each run (leaks
  // show as growth of the heap in use).
  const auto started = std::chrono::steady_clock::now();
  for (int run = 1; run <= options.loop; ++run) {
    {
      // Gone before memory is sampled.
      // Shader programs of a description are compiled in the window's
      // context, on the drawing thread, while the worker builds.
      auto programs = std::make_shared<DrawingThreadProgramsC>();
      DebugPlayerC player(source, play_source_job(source, kind, programs), play, programs);
      if (const int status = player.run(); status != 0) return status;
    }
    if (options.loop > 1)
      std::fprintf(stderr, "kelvanto play: loop %d of %d: %.1f s, resident %.1f MiB, heap in use %.2f MiB\n", run,
                   options.loop, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
                   resident_mib(), heap_in_use_mib());
  }
  return 0;
}

}  // namespace

void add_play_command(CLI::App& app, std::vector<CommandS>& commands) {
  auto options = std::make_shared<PlayOptionsS>();
  CLI::App* cmd =
      app.add_subcommand("play", "Play a document file or a demo description with its music, without the setup dialog");
  cmd->add_option("DOCUMENT", options->source, "Document file, or demo description (JSON)")->required();
  cmd->add_option("--music", options->music, "MP3 file to play (default: the music the document names)");
  CLI::Option* window = cmd->add_option("--window", options->window, "Play in a window of WxH pixels");
  CLI::Option* fullscreen =
      cmd->add_option("--fullscreen", options->fullscreen, "Play full screen, in display mode WxH if given")
          ->expected(0, 1);
  window->excludes(fullscreen);
  cmd->add_option("--from", options->from, "Start at TIME: ticks, seconds (12.5s) or bar:beat (9:1)");
  cmd->add_flag("--debug", options->debug,
                "Steer with the keyboard (Space pause, arrows seek 1 s / 10 s, Page Up/Down markers, L loop, "
                ". step, O overlay) and show an overlay; the end pauses instead of quitting");
  cmd->add_flag("--watch", options->watch,
                "Rebuild when the document, the description or any file it names changes, and play on");
  cmd->add_option("--loop", options->loop, "Play the demo N times in one process, reporting memory after each")
      ->check(CLI::Range(1, 100000));
  commands.push_back({cmd, [options, window, fullscreen]() {
                        options->window_given = window->count() > 0;
                        options->fullscreen_given = fullscreen->count() > 0;
                        return run_play(*options);
                      }});
}

}  // namespace Tools
