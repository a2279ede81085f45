// kelvanto pack: a stand-alone player for a production without a compiler:
// a folder holding a copy of the portable kelvanto-player with the document,
// music, title and picture appended, and the libraries it carries (lib/,
// found through $ORIGIN), so the folder runs on a desktop Linux that has
// none of our build's packages.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "document/document.h"
#include "fileio/file_read.h"
#include "platform/audio/mp3_decoder.h"
#include "platform/audio/sound_error.h"
#include "player/payload.h"
#include "plugins/builtin_classes.h"
#include "plugins/png/png_decoder.h"
#include "tools/commands/command.h"

namespace Tools {

namespace {

// The portable player of the build tree this tool belongs to, or of the
// installation it belongs to.
std::string find_player() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const fs::path dir = self.parent_path();
  for (const fs::path& candidate : {dir.parent_path() / "player" / "portable" / "kelvanto-player",
                                    dir.parent_path() / "lib" / "kelvanto" / "portable" / "kelvanto-player"}) {
    if (fs::is_regular_file(candidate, ec)) return candidate.string();
  }
  return {};
}

// Writes the folder: OUTPUT/NAME (the player with the payload behind it)
// and OUTPUT/lib/ (what lies in lib/ beside the player copied). Returns an
// empty string or what went wrong.
std::string write_pack(const std::string& player, const Player::PayloadS& payload, const std::filesystem::path& output,
                       const std::vector<std::string>& inputs) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::exists(output, ec) && !fs::is_directory(output, ec))
    return "'" + output.string() + "' exists and is not a folder";
  fs::create_directories(output, ec);
  if (ec) return "cannot make the folder '" + output.string() + "': " + ec.message();
  const fs::path name = output.filename().empty() ? output.parent_path().filename() : output.filename();
  const fs::path program = output / name;
  if (std::string error = Player::PayloadC::write_packed_player(player, payload, program.string(), inputs);
      !error.empty())
    return error;
  const fs::path carried = fs::path(player).parent_path() / "lib";
  if (!fs::is_directory(carried, ec)) return {};
  if (fs::equivalent(carried, output / "lib", ec)) return {};  // packing the pack in place
  fs::create_directories(output / "lib", ec);
  if (ec) return "cannot make the folder '" + (output / "lib").string() + "': " + ec.message();
  for (const fs::directory_entry& entry : fs::directory_iterator(carried, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    fs::copy_file(entry.path(), output / "lib" / entry.path().filename(), fs::copy_options::overwrite_existing, ec);
    if (ec) return "cannot copy '" + entry.path().string() + "': " + ec.message();
  }
  if (ec) return "cannot read '" + carried.string() + "': " + ec.message();
  return {};
}

struct PackOptionsS {
  std::string document;
  std::string music;
  std::string output;
  std::string title;
  std::string picture;
  std::string player;
};

// The document, the music and the picture, each refused here rather than on
// the viewer's machine: a document that does not load, music that is not
// MP3, a picture that is not PNG. 0, or the exit status after saying why.
int read_payload(const PackOptionsS& options, Player::PayloadS& payload) {
  // The player refuses a document past the loader's 32-bit sizes; so does
  // pack, from the size alone and before reading any of it.
  if (std::string why;
      !FileIO::read_whole_file(options.document, payload.document, &why, Document::DocumentC::MAX_DOCUMENT_BYTES) ||
      payload.document.empty()) {
    std::fprintf(stderr, "kelvanto pack: cannot read the document '%s'%s\n", options.document.c_str(),
                 why.empty() ? " (it is empty)" : (": " + why).c_str());
    return 1;
  }
  {
    PluginClass::FactoryC factory;
    Plugins::register_builtin_classes(factory);
    Document::DocumentC document(&factory);
    document.set_detailed_messages(true);
    if (document.load_from_memory(payload.document.data(), static_cast<std::uint32_t>(payload.document.size())) != 0) {
      std::fprintf(stderr, "kelvanto pack: '%s' does not load as a document\n", options.document.c_str());
      return 1;
    }
  }
  if (!FileIO::read_whole_file(options.music, payload.music) || payload.music.empty()) {
    std::fprintf(stderr, "kelvanto pack: cannot read the music '%s'\n", options.music.c_str());
    return 1;
  }
  {
    Platform::Mp3DecoderC decoder;
    if (const int r = decoder.open_memory(payload.music.data(), payload.music.size()); r != 0) {
      std::fprintf(stderr, "kelvanto pack: '%s' is not MP3 music (%s)\n", options.music.c_str(),
                   Platform::sound_error_text(r));
      return 1;
    }
  }
  if (!options.picture.empty()) {
    if (!FileIO::read_whole_file(options.picture, payload.picture)) {
      std::fprintf(stderr, "kelvanto pack: cannot read the picture '%s'\n", options.picture.c_str());
      return 1;
    }
    const auto decoded = PNGPlugin::PNGDecoderC::decode(payload.picture);
    if (!decoded.ok) {
      std::fprintf(stderr, "kelvanto pack: the picture '%s' is not a PNG image (%s)\n", options.picture.c_str(),
                   decoded.error.c_str());
      return 1;
    }
  }
  payload.title = options.title.empty() ? std::filesystem::path(options.document).stem().string() : options.title;
  return 0;
}

int run_pack(const PackOptionsS& options) {
  Player::PayloadS payload;
  if (const int status = read_payload(options, payload)) return status;
  const std::string player = options.player.empty() ? find_player() : options.player;
  if (player.empty()) {
    std::fprintf(stderr,
                 "kelvanto pack: the portable kelvanto-player was not found beside this tool: "
                 "give --player PATH\n");
    return 1;
  }
  const std::filesystem::path output(options.output);
  std::vector<std::string> inputs = {options.document, options.music};
  if (!options.picture.empty()) inputs.push_back(options.picture);
  const std::string error = write_pack(player, payload, output, inputs);
  if (!error.empty()) {
    std::fprintf(stderr, "kelvanto pack: %s\n", error.c_str());
    return 1;
  }
  const std::filesystem::path name = output.filename().empty() ? output.parent_path().filename() : output.filename();
  std::printf("kelvanto pack: wrote %s (run %s)\n", options.output.c_str(), (output / name).c_str());
  return 0;
}

}  // namespace

void add_pack_command(CLI::App& app, std::vector<CommandS>& commands) {
  auto options = std::make_shared<PackOptionsS>();
  CLI::App* cmd = app.add_subcommand(
      "pack",
      "Write a stand-alone player: a folder with the portable kelvanto-player, the production appended to it, and "
      "the libraries it carries");
  cmd->add_option("DOCUMENT", options->document, "Document file")->required();
  cmd->add_option("MUSIC", options->music, "MP3 file")->required();
  cmd->add_option("-o,--output", options->output, "The folder to write; the player in it is named after it (demo/demo)")
      ->required();
  cmd->add_option("--title", options->title, "Title of the production (default: the document's file name)");
  cmd->add_option("--picture", options->picture, "PNG picture for the setup dialog");
  cmd->add_option("--player", options->player,
                  "The kelvanto-player to copy, with the lib/ folder beside it (default: the portable player of "
                  "this tool's build or installation)");
  commands.push_back({cmd, [options]() { return run_pack(*options); }});
}

}  // namespace Tools
