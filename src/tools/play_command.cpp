// kelvanto play: plays a document file or a demo description in a window,
// without the setup dialog, with its music from a file; with --debug under
// the keyboard's control with an overlay, with --watch rebuilt on every
// change.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "player/launch_options.h"
#include "tools/command.h"
#include "tools/debug_player.h"
#include "tools/play_source.h"

namespace Tools {

// Options live in a shared OptionsS because CLI11 fills them at parse time, and the runner lambda
// reads them later, after this function has returned. The option pointers are captured so count()
// can tell whether a flag was given.
void add_play_command(CLI::App& app, std::vector<CommandS>& commands) {
  struct OptionsS {
    std::string source;
    std::string music;
    std::string window;
    std::string fullscreen;
    std::string from;
    bool debug = false;
    bool watch = false;
  };
  auto options = std::make_shared<OptionsS>();
  CLI::App* cmd =
      app.add_subcommand("play", "Play a document file or a demo description with its music, without the setup dialog");
  cmd->add_option("DOCUMENT", options->source, "Document file, or demo description (JSON)")->required();
  cmd->add_option("--music", options->music, "MP3 file to play (default: the music the document names)");
  CLI::Option* window = cmd->add_option("--window", options->window, "Play in a window of WxH pixels");
  // expected(0, 1) lets --fullscreen stand alone or take one size.
  CLI::Option* fullscreen =
      cmd->add_option("--fullscreen", options->fullscreen, "Play full screen, in display mode WxH if given")
          ->expected(0, 1);
  // CLI11 rejects a command line that gives both --window and --fullscreen.
  window->excludes(fullscreen);
  cmd->add_option("--from", options->from, "Start at TIME: ticks, seconds (12.5s) or bar:beat (9:1)");
  cmd->add_flag("--debug", options->debug,
                "Steer with the keyboard (Space pause, arrows seek 1 s / 10 s, Page Up/Down markers, L loop, "
                ". step, O overlay) and show an overlay; the end pauses instead of quitting");
  cmd->add_flag("--watch", options->watch,
                "Rebuild when the document, the description or any file it names changes, and play on");
  commands.push_back({cmd, [options, window, fullscreen]() {
                        DebugPlayOptionsS play;  // windowed at the layout size
                        // Writes the width and height into the choice only when the text parses as
                        // a size.
                        const auto size_of = [](const std::string& text, Player::LaunchChoiceS& c) {
                          const auto size = Player::parse_window_size(text);
                          if (!size) return false;
                          c.width = size->first;
                          c.height = size->second;
                          return true;
                        };
                        // Bad size arguments exit with 2, an unreadable source with 1, and
                        // otherwise the player's own status is returned.
                        if (window->count() > 0 && !size_of(options->window, play.choice)) {
                          std::fprintf(stderr, "kelvanto play: --window '%s' is not a size such as 1280x720\n",
                                       options->window.c_str());
                          return 2;
                        }
                        if (fullscreen->count() > 0) {
                          play.choice.fullscreen = true;
                          // Both sizes are zeroed, so a bare --fullscreen carries no window size
                          // over.
                          play.choice.width = play.choice.height = 0;
                          if (!options->fullscreen.empty() && !size_of(options->fullscreen, play.choice)) {
                            std::fprintf(stderr, "kelvanto play: --fullscreen '%s' is not a size such as 1920x1080\n",
                                         options->fullscreen.c_str());
                            return 2;
                          }
                        }
                        const std::filesystem::path source = options->source;
                        PlaySourceE kind;
                        std::string error;
                        // The kind is settled before the player is made, so a missing or malformed
                        // file fails at once with the reason from play_source_kind.
                        if (!play_source_kind(source, kind, error)) {
                          std::fprintf(stderr, "kelvanto play: cannot read the document: %s\n", error.c_str());
                          return 1;
                        }
                        play.debug = options->debug;
                        play.watch = options->watch;
                        play.from = options->from;
                        play.music = options->music;
                        play.title = source.stem().string();
                        // The job is made without a program context, so a description's shader
                        // programs are left for the player to compile.
                        DebugPlayerC player(source, play_source_job(source, kind), play);
                        return player.run();
                      }});
}

}  // namespace Tools
