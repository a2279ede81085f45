#pragma once
// The player: turns a production (document and music) into a running demo.
//
// It owns the class factory and the loaded document (scene, file list,
// device context, time context, demo interface and device feedback live in
// Document::DocumentC), the music clock with its sound source and counter, and
// the frame loop's renderer. Order of use:
//   construct → register the first class group → set_up (registers the
//   second) → load_from_memory → run → destroy,
// which is what play_demo does for one production. run() can be entered
// once per player. One thread: the one that started the window system; the
// music plays on the sound layer's own thread and is only polled.
//
// The facets are split over sources: set-up, loading and play_demo in
// kelvanto_player.cpp, run's start-up, frame loop and shutdown in
// kelvanto_player_run.cpp.
#include <cstdint>
#include <memory>
#include <string>

#include "document/document.h"
#include "foundation/plugin_class/factory.h"
#include "player/high_res_counter.h"
#include "player/music_clock.h"
#include "player/production.h"
#include "player/sound_source.h"
#include "runtime/scene_renderer.h"

namespace TivaSystem {
class OpenGLDeviceC;
}

namespace Player {

class KelvantoPlayerC {
public:
  // Plays on the platform's sound layer (silent real-time output when the
  // machine has no audio device) and the process's steady clock.
  KelvantoPlayerC();
  // With a sound source and counter of the caller's (tests); owned.
  KelvantoPlayerC(std::unique_ptr<SoundSourceI> sound, std::unique_ptr<HighResCounterI> counter);
  virtual ~KelvantoPlayerC();
  KelvantoPlayerC(const KelvantoPlayerC&) = delete;
  KelvantoPlayerC& operator=(const KelvantoPlayerC&) = delete;

  // The whole life of one player for one production: start the window
  // system, set up, load, run, release, stop the window system. Failures
  // are shown to the user (through Foundation::show_message_box). Returns 0
  // after a completed run, -1 when the production could not be loaded or
  // nothing could be started, also when there is no display to play on
  // (see has_display).
  static int play_demo(const ProductionS& production, const LaunchChoiceS& choice);

  // Whether the demo can be seen: the environment names a display, or asks
  // for a video driver by name (a headless one included, for those who
  // want exactly that). Otherwise the window system would fall back to its
  // off-screen driver and the whole demo would play unseen.
  static bool has_display();
  // The message shown when has_display() is false.
  static constexpr const char* NO_DISPLAY_TEXT =
      "There is no display to play the demo on: neither DISPLAY nor WAYLAND_DISPLAY is set. "
      "Set SDL_VIDEODRIVER to play with a video driver of your choice.";

  PluginClass::FactoryC& get_factory() { return factory_; }

  // Creates the empty document (scene, file list, device context, time
  // context, demo interface, device feedback), takes the full-screen choice
  // and the desktop's colour depth, and registers the second class group.
  // Always true.
  bool set_up(bool fullscreen);

  // Loads the document from the block. 0 on success, else the loader's
  // code (3 for a null or empty block); the user has been told why in a
  // "Load Error" message. Needs set_up. The block must outlive the player:
  // pictures keep views into it.
  int load_from_memory(const void* data, std::uint32_t size);

  // Runtime::initialise_all on the document. Needs a graphics device
  // initialised (a current GL context).
  void initialise_all();

  // Opens the music, initialises the document's OpenGL devices, runs the
  // frame loop until the music's length has played or the user quits
  // (Escape, closing the window), then releases the document and closes the
  // music. Windowed at width x height (height -1: the scene's layout size);
  // full screen in the mode set with set_screen_size (0: the layout size).
  // Returns 0 after a completed run, -1 when nothing could be started:
  // music that is given (as data or as the document's path) but does not
  // play is such a failure, told to the user with the caption "Error".
  int run(std::int32_t width, std::int32_t height);

  void set_device_mode_byte(std::uint8_t value) { device_mode_byte_ = value; }
  void set_screen_size(std::int32_t width, std::int32_t height) {
    screen_width_ = width;
    screen_height_ = height;
  }
  void set_bits_per_pixel(std::int32_t bits) { bits_per_pixel_ = bits; }
  // Refresh rate of the chosen full-screen mode; 0 takes any.
  void set_refresh_rate(std::int32_t hz) { refresh_rate_ = hz; }
  std::int32_t get_bits_per_pixel() const { return bits_per_pixel_; }
  // The MP3 block; not owned, alive until run() returns. Null or empty: the
  // path stored in the document is played instead.
  void set_music_data(const void* data, std::int32_t size);
  // Shown as the device window's title.
  void set_title(std::string title) { title_ = std::move(title); }

  // The loaded document (null before set_up and after run).
  Document::DocumentC* get_document() const { return document_.get(); }
  // Frames drawn by run().
  std::int32_t get_frames_drawn() const { return frames_drawn_; }

private:
  // Initialises one OpenGL device for windowed or full-screen play; false
  // after telling the user.
  bool init_device(TivaSystem::OpenGLDeviceC& device, std::int32_t width, std::int32_t height);
  void shut_down();

  std::uint8_t device_mode_byte_ = 0;
  PluginClass::FactoryC factory_;
  // Declared after the factory: the document's objects go first.
  std::unique_ptr<Document::DocumentC> document_;
  bool fullscreen_ = false;
  std::string title_;
  std::int32_t screen_width_ = 0;
  std::int32_t screen_height_ = 0;
  std::int32_t bits_per_pixel_ = 32;
  std::int32_t refresh_rate_ = 0;

  std::unique_ptr<SoundSourceI> sound_;
  std::unique_ptr<HighResCounterI> counter_;
  MusicClockC clock_;
  const void* music_data_ = nullptr;
  std::int32_t music_size_ = 0;

  Runtime::SceneRendererC renderer_;
  bool ran_ = false;
  std::int32_t frames_drawn_ = 0;
};

}  // namespace Player
