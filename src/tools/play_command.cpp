// kelvanto play: plays a document file as the player would, without the
// setup dialog, with its music from a file.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "fileio/document.h"
#include "fileio/file_read.h"
#include "foundation/utf8_text.h"
#include "player/kelvanto_player.h"
#include "player/launch_options.h"
#include "plugins/builtin_classes.h"
#include "tools/command.h"

namespace Tools {

namespace {

// The music the document names: as stored (written with either separator),
// relative to the document's folder, then its bare name in the current
// folder, where demos moved away from their authoring machine keep it.
std::string find_stored_music(const std::string& stored, const std::string& document) {
  namespace fs = std::filesystem;
  std::string path = stored;
  for (char& c : path)
    if (c == '\\') c = '/';
  std::vector<fs::path> candidates;
  const fs::path p(path);
  if (p.is_relative()) candidates.push_back(fs::path(document).parent_path() / p);
  candidates.push_back(p);
  candidates.push_back(p.filename());
  for (const fs::path& c : candidates) {
    std::error_code ec;
    if (!c.empty() && fs::is_regular_file(c, ec)) return c.string();
  }
  return {};
}

// The process's resident set, from /proc/self/statm (pages); 0 when unknown.
double resident_mib() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0.0;
  long pages = 0, resident = 0;
  const bool ok = std::fscanf(f, "%ld %ld", &pages, &resident) == 2;
  std::fclose(f);
  return ok ? static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0.0;
}

}  // namespace

void add_play_command(CLI::App& app, std::vector<CommandS>& commands) {
  struct OptionsS {
    std::string document;
    std::string music;
    std::string window;
    std::string fullscreen;
    int loop = 1;
  };
  auto options = std::make_shared<OptionsS>();
  CLI::App* cmd = app.add_subcommand("play", "Play a document file with its music, without the setup dialog");
  cmd->add_option("DOCUMENT", options->document, "Document file")->required();
  cmd->add_option("--music", options->music, "MP3 file to play (default: the music the document names)");
  CLI::Option* window = cmd->add_option("--window", options->window, "Play in a window of WxH pixels");
  CLI::Option* fullscreen =
      cmd->add_option("--fullscreen", options->fullscreen, "Play full screen, in display mode WxH if given")
          ->expected(0, 1);
  window->excludes(fullscreen);
  cmd->add_option("--loop", options->loop, "Play the demo N times in one process, reporting memory after each")
      ->check(CLI::Range(1, 100000));
  commands.push_back(
      {cmd, [options, window, fullscreen]() {
         Player::LaunchChoiceS choice;  // windowed at the layout size
         const auto size_of = [](const std::string& text, Player::LaunchChoiceS& c) {
           const auto size = Player::parse_window_size(text);
           if (!size) return false;
           c.width = size->first;
           c.height = size->second;
           return true;
         };
         if (window->count() > 0 && !size_of(options->window, choice)) {
           std::fprintf(stderr, "kelvanto play: --window '%s' is not a size such as 1280x720\n",
                        options->window.c_str());
           return 2;
         }
         if (fullscreen->count() > 0) {
           choice.fullscreen = true;
           choice.width = choice.height = 0;
           if (!options->fullscreen.empty() && !size_of(options->fullscreen, choice)) {
             std::fprintf(stderr, "kelvanto play: --fullscreen '%s' is not a size such as 1920x1080\n",
                          options->fullscreen.c_str());
             return 2;
           }
         }

         std::vector<std::uint8_t> document;
         if (!FileIO::read_whole_file(options->document, document) || document.empty()) {
           std::fprintf(stderr, "kelvanto play: cannot read the document '%s'\n", options->document.c_str());
           return 1;
         }
         std::string music_path = options->music;
         // Loaded once here, so that a document that does not
         // load stops before any window opens, reported once,
         // saying where reading stopped; and for the stored music.
         std::string stored_music;
         {
           PluginClass::FactoryC factory;
           Plugins::register_builtin_classes(factory);
           FileIO::DocumentC probe(&factory);
           probe.set_detailed_messages(true);
           if (probe.load_from_memory(document.data(), static_cast<std::uint32_t>(document.size())) != 0) return 1;
           stored_music = probe.get_music_path();
         }
         if (music_path.empty()) {
           if (stored_music.empty()) {
             std::fprintf(stderr,
                          "kelvanto play: the document names no music, and the demo lasts as long "
                          "as its music: give --music FILE.mp3\n");
             return 1;
           }
           music_path = find_stored_music(stored_music, options->document);
           if (music_path.empty()) {
             std::fprintf(stderr,
                          "kelvanto play: the document's music '%s' was not found: give --music "
                          "FILE.mp3\n",
                          TivaSystem::escape_for_terminal(stored_music).c_str());
             return 1;
           }
         }
         std::vector<std::uint8_t> music;
         if (!FileIO::read_whole_file(music_path, music) || music.empty()) {
           std::fprintf(stderr, "kelvanto play: cannot read the music '%s'\n", music_path.c_str());
           return 1;
         }
         const std::string title = std::filesystem::path(options->document).stem().string();
         Player::ProductionS production;
         production.document = document;
         production.music = music;
         production.title = title;
         // --loop: one process plays the demo again and again, each
         // time from construction to shutdown, and reports its
         // resident memory after each run (leaks show as growth).
         const auto started = std::chrono::steady_clock::now();
         for (int run = 1; run <= options->loop; ++run) {
           if (Player::KelvantoPlayerC::play_demo(production, choice) != 0) return 1;
           if (options->loop > 1)
             std::fprintf(stderr, "kelvanto play: loop %d of %d: %.1f s, resident %.1f MiB\n", run, options->loop,
                          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
                          resident_mib());
         }
         return 0;
       }});
}

}  // namespace Tools
