// kelvanto pack: a stand-alone player for a production without a compiler:
// a copy of kelvanto-player with the document, music, title and picture
// appended.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "fileio/document.h"
#include "fileio/file_read.h"
#include "platform/audio/mp3_decoder.h"
#include "platform/audio/sound_error.h"
#include "player/payload.h"
#include "plugins/builtin_classes.h"
#include "plugins/png/png_decoder.h"
#include "tools/command.h"

namespace Tools {

namespace {

// The player installed beside this tool, or the one in the build tree.
std::string find_player() {
  namespace fs = std::filesystem;
  // The error_code overloads mean a missing /proc or an unreadable link ends the search with an
  // empty path instead of an exception.
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  // The player next to this executable is preferred; after it comes ../player/kelvanto-player, a
  // sibling directory of this one's parent. The first regular file wins.
  for (const fs::path& candidate :
       {self.parent_path() / "kelvanto-player", self.parent_path().parent_path() / "player" / "kelvanto-player"}) {
    if (fs::is_regular_file(candidate, ec)) return candidate.string();
  }
  return {};
}

}  // namespace

void add_pack_command(CLI::App& app, std::vector<CommandS>& commands) {
  struct OptionsS {
    std::string document;
    std::string music;
    std::string output;
    std::string title;
    std::string picture;
    std::string player;
  };
  // Shared so the options outlive this function: CLI11 writes into these fields when it parses,
  // and the action lambda reads them later.
  auto options = std::make_shared<OptionsS>();
  CLI::App* cmd = app.add_subcommand("pack", "Write a stand-alone player: kelvanto-player with a production appended");
  cmd->add_option("DOCUMENT", options->document, "Document file")->required();
  cmd->add_option("MUSIC", options->music, "MP3 file")->required();
  cmd->add_option("-o,--output", options->output, "The player to write")->required();
  cmd->add_option("--title", options->title, "Title of the production (default: the document's file name)");
  cmd->add_option("--picture", options->picture, "PNG picture for the setup dialog");
  cmd->add_option("--player", options->player, "The kelvanto-player to copy (default: the one beside this tool)");
  commands.push_back(
      {cmd, [options]() {
         Player::PayloadS payload;
         // An unreadable or empty document file is refused before anything else is read.
         if (!FileIO::read_whole_file(options->document, payload.document) || payload.document.empty()) {
           std::fprintf(stderr, "kelvanto pack: cannot read the document '%s'\n", options->document.c_str());
           return 1;
         }
         {
           // Refused here rather than on the viewer's machine.
           PluginClass::FactoryC factory;
           Plugins::register_builtin_classes(factory);
           FileIO::DocumentC document(&factory);
           document.set_detailed_messages(true);
           // Any non-zero result from `load_from_memory` counts as failure.
           if (document.load_from_memory(payload.document.data(),
                                         static_cast<std::uint32_t>(payload.document.size())) != 0) {
             std::fprintf(stderr, "kelvanto pack: '%s' does not load as a document\n", options->document.c_str());
             return 1;
           }
         }
         if (!FileIO::read_whole_file(options->music, payload.music) || payload.music.empty()) {
           std::fprintf(stderr, "kelvanto pack: cannot read the music '%s'\n", options->music.c_str());
           return 1;
         }
         {
           Platform::Mp3DecoderC decoder;
           // The music only has to open as MP3; a non-zero code is reported with its text.
           if (const int r = decoder.open_memory(payload.music.data(), payload.music.size()); r != 0) {
             std::fprintf(stderr, "kelvanto pack: '%s' is not MP3 music (%s)\n", options->music.c_str(),
                          Platform::sound_error_text(r));
             return 1;
           }
         }
         // The picture is optional. When given, it must be readable and must decode as PNG.
         if (!options->picture.empty()) {
           if (!FileIO::read_whole_file(options->picture, payload.picture)) {
             std::fprintf(stderr, "kelvanto pack: cannot read the picture '%s'\n", options->picture.c_str());
             return 1;
           }
           const auto decoded = PNGPlugin::PNGDecoderC::decode(payload.picture);
           if (!decoded.ok) {
             std::fprintf(stderr, "kelvanto pack: the picture '%s' is not a PNG image (%s)\n", options->picture.c_str(),
                          decoded.error.c_str());
             return 1;
           }
         }
         // Without --title, the document's file name without its extension is used; for example,
         // "shows/intro.kdoc" gives "intro".
         payload.title =
             options->title.empty() ? std::filesystem::path(options->document).stem().string() : options->title;
         // --player, when given, is used as it stands, without the search.
         const std::string player = options->player.empty() ? find_player() : options->player;
         if (player.empty()) {
           std::fprintf(stderr,
                        "kelvanto pack: kelvanto-player was not found beside this tool: "
                        "give --player PATH\n");
           return 1;
         }
         // The input paths given on the command line, with the picture only when one was given.
         std::vector<std::string> inputs = {options->document, options->music};
         if (!options->picture.empty()) inputs.push_back(options->picture);
         // An empty string means the packed player was written; any other string is the reason it
         // was not.
         const std::string error = Player::PayloadC::write_packed_player(player, payload, options->output, inputs);
         if (!error.empty()) {
           std::fprintf(stderr, "kelvanto pack: %s\n", error.c_str());
           return 1;
         }
         std::printf("kelvanto pack: wrote %s\n", options->output.c_str());
         return 0;
       }});
}

}  // namespace Tools
