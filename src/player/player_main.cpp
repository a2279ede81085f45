// kelvanto-player: one production as one program. It plays the production
// appended to this executable by `kelvanto pack` when there is one, else the
// one compiled into it; the setup dialog asks for full screen or a window
// size first unless the command line (or KELVANTO_AUTOPLAY=1) skips it.
// Exit status: 0 played or the viewer chose Exit, 1 something failed (the
// viewer was told), 2 a known option misused. Arguments it does not know are
// ignored with one line on standard error: a desktop launch shows no
// terminal, and nothing but a person at one passes arguments on purpose.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "fileio/decode_budget.h"
#include "foundation/memory_policy.h"
#include "foundation/message_box.h"
#include "platform/launcher/setup_dialog.h"
#include "platform/video/display_mode.h"
#include "platform/video/message_box.h"
#include "platform/video/video_system.h"
#include "player/embedded_production.h"
#include "player/kelvanto_player.h"
#include "player/launch_options.h"
#include "player/mode_list.h"
#include "player/payload.h"
#include "plugins/png/png_decoder.h"

namespace {

bool autoplay_requested() {
  const char* value = std::getenv("KELVANTO_AUTOPLAY");
  return value && *value && std::strcmp(value, "0") != 0;
}

// The dialog wants RGBA rows from the top; the decoder gives 8, 24 or 32
// bits per pixel from the bottom row up.
void picture_for_dialog(std::span<const std::uint8_t> png, Platform::SetupDialogInputS& input) {
  if (png.empty()) return;
  const auto decoded = PNGPlugin::PNGDecoderC::decode(png);
  if (!decoded.ok) return;  // a picture that does not decode leaves the title on its own
  const auto& image = decoded.image;
  const int channels = image.bpp / 8;
  input.picture_width = image.width;
  input.picture_height = image.height;
  input.picture_rgba.resize(std::size_t(image.width) * std::size_t(image.height) * 4u);
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* src = image.pixels.data() + std::size_t(image.height - 1 - y) * std::size_t(image.pitch);
    std::uint8_t* dst = input.picture_rgba.data() + std::size_t(y) * std::size_t(image.width) * 4u;
    for (int x = 0; x < image.width; ++x, src += channels, dst += 4) {
      dst[0] = src[0];
      dst[1] = channels >= 3 ? src[1] : src[0];
      dst[2] = channels >= 3 ? src[2] : src[0];
      dst[3] = channels == 4 ? src[3] : 255;
    }
  }
}

std::vector<std::string> labels_of(const Player::ModeListS& list) {
  std::vector<std::string> labels;
  for (const auto& entry : list.entries) labels.push_back(entry.label);
  return labels;
}

// Shows the setup dialog and, on PLAY, sets `choice`. FAILED when the
// dialog cannot be shown (the viewer has been told why). Needs the window
// system started.
Platform::SetupDialogOutcomeE ask_viewer(const Player::ProductionS& production, Player::LaunchChoiceS& choice) {
  std::string error;
  if (Platform::video_driver_name() == "offscreen") {
    Foundation::show_message_box("Error",
                                 "The off-screen video driver has no display to show the setup dialog on. Run with "
                                 "--play to play without it.");
    return Platform::SetupDialogOutcomeE::FAILED;
  }
  const std::vector<Platform::DisplayModeS> modes = Platform::enumerate_display_modes();
  const Player::ModeListS fullscreen = Player::fill_mode_list(modes, true);
  const Player::ModeListS windowed = Player::fill_mode_list(modes, false);

  Platform::SetupDialogInputS input;
  input.title = std::string(production.title);
  picture_for_dialog(production.picture, input);
  input.fullscreen_modes = labels_of(fullscreen);
  input.fullscreen_default = fullscreen.default_index;
  input.windowed_modes = labels_of(windowed);
  input.windowed_default = windowed.default_index;

  Platform::SetupDialogResultS result;
  switch (Platform::SetupDialogC::run(input, result, &error)) {
    case Platform::SetupDialogOutcomeE::EXIT: return Platform::SetupDialogOutcomeE::EXIT;
    case Platform::SetupDialogOutcomeE::FAILED:
      Foundation::show_message_box("Error", "The setup dialog cannot be shown: " + error);
      return Platform::SetupDialogOutcomeE::FAILED;
    case Platform::SetupDialogOutcomeE::PLAY: break;
  }
  choice = Player::LaunchChoiceS{};
  choice.fullscreen = result.fullscreen;
  const Player::ModeListS& list = result.fullscreen ? fullscreen : windowed;
  if (result.mode_index >= 0 && result.mode_index < static_cast<int>(list.entries.size())) {
    const Player::ModeEntryS& mode = list.entries[static_cast<std::size_t>(result.mode_index)];
    choice.width = mode.width;
    choice.height = mode.height;
    choice.bits_per_pixel = mode.bits_per_pixel;
    choice.refresh_rate = result.fullscreen ? mode.refresh_rate : 0;
  } else if (result.fullscreen) {
    choice.width = choice.height = 0;  // no listed mode: the layout size
  }
  return Platform::SetupDialogOutcomeE::PLAY;
}

int run_player(int argc, char** argv) {
  const std::string program = argc > 0 ? argv[0] : "kelvanto-player";
  Player::LaunchOptionsS options;
  std::string error;
  if (!Player::parse_launch_options(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), options, error)) {
    std::fprintf(stderr, "kelvanto-player: %s\n%s", error.c_str(), Player::launch_usage(program).c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(Player::launch_usage(program).c_str(), stdout);
    return 0;
  }
  if (options.memory_budget != 0) FileIO::DecodeBudgetC::set_override(options.memory_budget);
  if (!FileIO::DecodeBudgetC::check_environment(error)) {
    std::fprintf(stderr, "kelvanto-player: %s\n", error.c_str());
    return 2;
  }
  if (!options.ignored.empty()) {
    std::string line = "kelvanto-player: ignoring what it does not know:";
    for (const std::string& a : options.ignored) line += " '" + a + "'";
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  Platform::install_dialog_messages();
  // Without a display the window system would fall back to drawing off
  // screen, and the whole demo would play unseen.
  if (!Player::KelvantoPlayerC::has_display()) {
    Foundation::show_message_box("Error", Player::KelvantoPlayerC::NO_DISPLAY_TEXT);
    return 1;
  }

  Player::PayloadC::ReadResultS packed = Player::PayloadC::read_executable("/proc/self/exe");
  if (packed.status == Player::PayloadC::StatusE::DAMAGED) {
    Foundation::show_message_box("Error", "The production packed into this player is damaged: " + packed.error +
                                              ".\nPack it again with `kelvanto pack`.");
    return 1;
  }
  Player::ProductionS production;
  if (packed.status == Player::PayloadC::StatusE::OK) {
    production.document = packed.payload.document;
    production.music = packed.payload.music;
    production.title = packed.payload.title;
    production.picture = packed.payload.picture;
  } else {
    production = Player::embedded_production();
  }
  if (production.document.empty()) {
    Foundation::show_message_box("Error",
                                 "This player holds no production. Make one with `kelvanto pack DOCUMENT MUSIC -o "
                                 "FOLDER`, which copies this player with the production packed behind it.");
    return 1;
  }

  // The window system stays up from the dialog to the end of the demo, so
  // the display is not closed and reopened in between.
  struct VideoHoldS {
    bool started = false;
    ~VideoHoldS() {
      if (started) Platform::shutdown_video();
    }
  } video;
  Player::LaunchChoiceS choice;  // windowed at the layout size
  if (options.size_given) {
    choice = options.choice;
  } else if (!options.play && !autoplay_requested()) {
    if (!(video.started = Platform::init_video(&error))) {
      Foundation::show_message_box("Error", "Cannot start the window system: " + error);
      return 1;
    }
    switch (ask_viewer(production, choice)) {
      case Platform::SetupDialogOutcomeE::PLAY: break;
      case Platform::SetupDialogOutcomeE::EXIT: return 0;
      case Platform::SetupDialogOutcomeE::FAILED: return 1;
    }
  }
  return Player::KelvantoPlayerC::play_demo(production, choice) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Foundation::MemoryPolicyC::apply();
  // Failures the player expects are shown where they happen; anything else
  // (memory running out, a library's exception) is shown too, never an abort.
  try {
    return run_player(argc, argv);
  } catch (const std::bad_alloc&) {
    Foundation::show_message_box("Error", "Out of memory.");
  } catch (const std::exception& e) {
    Foundation::show_message_box("Error", e.what());
  } catch (...) {
    Foundation::show_message_box("Error", "The player failed with an unknown error.");
  }
  return 1;
}
