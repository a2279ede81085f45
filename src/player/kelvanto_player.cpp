/*
 * Sets up a player, loads a document from memory and, in play_demo, takes one production from
 * starting the window system to a result code. The constructors tie the music clock to the sound
 * source and counter the player owns, and sound errors reach the user as message boxes. play_demo
 * checks for a display and starts the video session before it builds the player. It then registers
 * the first class group ahead of set_up, which registers the second, applies the launch choice,
 * loads and runs.
 */
#include "player/kelvanto_player.h"

#include <string>

#include "foundation/message_box.h"
#include "platform/launcher/window_chrome.h"
#include "platform/video/display_mode.h"
#include "platform/video/video_system.h"
#include "player/platform_sound_source.h"
#include "player/steady_counter.h"
#include "plugins/builtin_classes.h"
#include "runtime/device_start.h"
#include "runtime/video_session.h"

namespace Player {

namespace {

// Handed to the music clock, so sound failures are shown in a message box rather than printed to
// standard error.
void report_sound_error(std::string_view caption, std::string_view text) {
  Foundation::show_message_box(std::string(caption), std::string(text));
}

}  // namespace

KelvantoPlayerC::KelvantoPlayerC()
    : KelvantoPlayerC(std::make_unique<PlatformSoundSourceC>(), std::make_unique<SteadyCounterC>()) {}

// clock_ keeps the sound source and counter that sound_ and counter_ own; they are declared before
// clock_, so both exist when it is built.
KelvantoPlayerC::KelvantoPlayerC(std::unique_ptr<SoundSourceI> sound, std::unique_ptr<HighResCounterI> counter)
    : sound_(std::move(sound)), counter_(std::move(counter)), clock_(*sound_, *counter_, report_sound_error) {
  // A fresh player has heard no music yet.
  clock_.reset_last_music_position();
}

// The document goes before the music closes; after run's shut_down both steps find nothing left,
// since document_ is null and close_music returns early once sound is shut down.
KelvantoPlayerC::~KelvantoPlayerC() {
  document_.reset();
  clock_.close_music();
}

bool KelvantoPlayerC::set_up(bool fullscreen) {
  fullscreen_ = fullscreen;
  // The desktop's depth, when the window system can tell; devices treat the
  // usual 32 as "as the desktop" anyway.
  if (const auto desktop = Platform::desktop_display_mode()) bits_per_pixel_ = desktop->bits_per_pixel;
  document_ = std::make_unique<Document::DocumentC>(&factory_);
  Plugins::register_second_group(factory_);
  return true;
}

void KelvantoPlayerC::set_music_data(const void* data, std::int32_t size) {
  // A size of 0 or less drops the pointer: (data, 0) becomes (nullptr, 0), and the clock then
  // plays the document's music path.
  music_data_ = size > 0 ? data : nullptr;
  music_size_ = music_data_ ? size : 0;
}

int KelvantoPlayerC::load_from_memory(const void* data, std::uint32_t size) {
  // Before set_up there is no document to load into.
  if (!document_) return 3;
  return document_->load_from_kept_memory(data, size);
}

void KelvantoPlayerC::initialise_all() {
  if (document_) Runtime::initialise_all(*document_);
}

bool KelvantoPlayerC::has_display() { return Platform::display_available() || Platform::video_driver_requested(); }

int KelvantoPlayerC::play_demo(const ProductionS& production, const LaunchChoiceS& choice) {
  if (!has_display()) {
    Foundation::show_message_box("Error", NO_DISPLAY_TEXT);
    return -1;
  }
  // The window system is held for the player's whole life, so the
  // document's windows always close before it stops.
  Runtime::VideoSessionC video;
  std::string error;
  if (!video.start(&error)) {
    Foundation::show_message_box("Error", "Cannot start the window system: " + error);
    return -1;
  }
  KelvantoPlayerC player;
  // The first class group goes in before set_up, which adds the second.
  player.set_device_mode_byte(0);
  Plugins::register_first_group(player.get_factory());
  player.set_up(choice.fullscreen);
  player.set_screen_size(choice.width, choice.height);
  // Set after set_up so an explicit depth overrides the desktop depth that set_up took; -1 keeps
  // the desktop's.
  if (choice.bits_per_pixel != -1) player.set_bits_per_pixel(choice.bits_per_pixel);
  player.set_refresh_rate(choice.refresh_rate);
  player.set_music_data(production.music.data(), static_cast<std::int32_t>(production.music.size()));
  player.set_title(std::string(production.title));

  // A block larger than the 32-bit size the loader takes is refused before the cast could cut its
  // size.
  if (production.document.size() > 0xFFFFFFFFu ||
      player.load_from_memory(production.document.data(), static_cast<std::uint32_t>(production.document.size())) !=
          0) {
    Foundation::show_message_box("Load Error", "Failed to load the demo");
    return -1;
  }
  int result;
  if (choice.fullscreen) {
    Platform::set_cursor_visible(false);
    // Full screen passes -1 x -1, so init_device uses the size given to set_screen_size; the
    // cursor is hidden only while the demo runs.
    result = player.run(-1, -1);
    Platform::set_cursor_visible(true);
  } else {
    result = player.run(choice.width, choice.height);
  }
  // Every nonzero result of run becomes -1.
  return result == 0 ? 0 : -1;
}

}  // namespace Player
