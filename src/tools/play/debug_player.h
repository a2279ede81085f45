#pragma once
// `kelvanto play`: plays a document or a description in a window of its
// own, as the player does, with what a demo maker needs around it.
//
// - The window opens first and shows a progress bar while the document is
//   read or built (on a worker thread), the music decoded and textures and
//   programs prepared, so the first frame of the demo never stalls.
// - With `debug`, keys steer playback (PlaybackControllerC: pause, seek,
//   markers, loop, frame step) and an overlay shows the time, frame rate and
//   the active layers and effects; playing to the end pauses there.
//   Without it, playback runs to the music's end or Escape, as the player.
// - With `watch`, a change of the document or of any file a description
//   names rebuilds it in the background; the new document is swapped in
//   between frames at the same composition time with the music where it
//   was (see swap_in). A failed rebuild is shown over the picture and on
//   standard error, and the last good document plays on.
//
// The window belongs to one OpenGL device made here, before any document
// exists; each document gets that device in place of its own (which never
// opened a window), so reloading never closes the window. GL resources of
// a document are released with it, on this thread, with the device's
// context current, before the next one is initialised.
//
// One thread (the one that runs run()) for windows, GL and the clock; the
// worker only builds. The facets are split: set-up, loading and document
// swaps in debug_player.cpp, the frame loop and overlay in
// debug_player_run.cpp.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player/high_res_counter.h"
#include "player/load_progress.h"
#include "player/music_clock.h"
#include "player/playback_controller.h"
#include "player/playback_overlay.h"
#include "player/production.h"
#include "player/sound_source.h"
#include "runtime/scene_renderer.h"
#include "tools/play/document_reloader.h"
#include "tools/play/drawing_thread_programs.h"

namespace TivaSystem {
class OpenGLDeviceC;
}

namespace Tools {

struct DebugPlayOptionsS {
  bool debug = false;
  bool watch = false;
  // Where to start: ticks, "12.5s" or "bar:beat", read with the scene's
  // tempo. Empty: the start.
  std::string from;
  // The MP3 to play; empty: the one the document names.
  std::string music;
  // Windowed at width x height (height -1: the layout's size, fitted to the
  // desktop), or full screen (0 x 0: the desktop's size).
  Player::LaunchChoiceS choice;
  std::string title;
};

// What a frame showed, for the frame hook.
struct DebugFrameS {
  std::int32_t time = 0;
  bool paused = false;
  // Documents taken in so far: 1 for the first, +1 per swap.
  int generation = 0;
  std::int64_t frame = 0;  // frames drawn, from 1
  std::uint32_t window_id = 0;
  Document::DocumentC* document = nullptr;
  const Player::PlaybackControllerC* controller = nullptr;
  // The overlay's lines as composed for this frame (drawn when visible).
  const std::vector<Player::OverlayLineS>* overlay = nullptr;
  const std::vector<std::string>* alerts = nullptr;
};

class DebugPlayerC {
public:
  // Returning false ends the run after that frame.
  using FrameHookF = std::function<bool(const DebugFrameS&)>;
  using ProgressHookF = std::function<void(float fraction, const std::string& caption)>;

  // `source` names the document or description in messages and is where a
  // stored music path is looked for; `job` makes its document. `programs`,
  // when the job compiles shader programs through it, is served on this
  // thread while documents are made, and closed at shutdown.
  DebugPlayerC(std::filesystem::path source, DocumentJobF job, DebugPlayOptionsS options,
               std::shared_ptr<DrawingThreadProgramsC> programs = nullptr);
  ~DebugPlayerC();
  DebugPlayerC(const DebugPlayerC&) = delete;
  DebugPlayerC& operator=(const DebugPlayerC&) = delete;

  // A sound source and counter of the caller's instead of the platform's
  // (tests); owned. Before run().
  void set_clock_parts(std::unique_ptr<Player::SoundSourceI> sound, std::unique_ptr<Player::HighResCounterI> counter);
  // Called after every frame, on this thread (tests drive the player with it).
  void set_frame_hook(FrameHookF hook) { frame_hook_ = std::move(hook); }
  // Called with every value the progress bar shows.
  void set_progress_hook(ProgressHookF hook) { progress_hook_ = std::move(hook); }

  // Everything: window, load, music, frames until the user quits (or, not
  // debugging, the music ends), release. Returns the exit status: 0 after a
  // run, 1 when the work failed, 2 for a bad option found late (a --from
  // that is no time); the reason is on standard error.
  int run();

  // Frames drawn by run().
  std::int64_t get_frames_drawn() const { return frames_drawn_; }

private:
  // debug_player.cpp
  bool open_window(std::string& error);
  bool wait_for_first_document(Player::LoadProgressC& progress, BuiltDocumentS& out, std::string& error);
  bool open_music(BuiltDocumentS& first, Player::LoadProgressC& progress, std::string& error);
  // Takes `next` in: the device moves into it, the old document goes (its
  // GL resources first), the new one is laid out and initialised, with
  // progress shown. False, leaving everything as it was, when `next` has no
  // OpenGL device to replace.
  bool adopt(BuiltDocumentS& next, Player::LoadProgressC* progress, std::string& error);
  // adopt() between frames: the clock is held meanwhile and goes on from
  // where it was.
  bool swap_in(BuiltDocumentS& next, std::string& error);
  void lay_out(bool fit_window);
  void initialise_document(Player::LoadProgressC* progress);
  void set_timeline();
  void show_progress(float fraction, const std::string& caption);
  void pump_events_while_loading();
  // Runs the GL work a build in progress asks for, for up to `wait`.
  void serve_programs(std::chrono::milliseconds wait);
  void report_rebuild(DocumentReloaderC::ResultS& result);
  void shut_down();

  // debug_player_run.cpp
  int frame_loop();
  void draw_frame(std::int32_t t);
  std::vector<Player::OverlayLineS> compose_overlay(std::int32_t t) const;
  void measure_frame();

  std::filesystem::path source_;
  DebugPlayOptionsS options_;
  std::shared_ptr<DrawingThreadProgramsC> programs_;
  DocumentReloaderC reloader_;
  FrameHookF frame_hook_;
  ProgressHookF progress_hook_;

  std::unique_ptr<Player::SoundSourceI> sound_;
  std::unique_ptr<Player::HighResCounterI> counter_;
  std::unique_ptr<Player::MusicClockC> clock_;
  std::unique_ptr<Player::PlaybackControllerC> controller_;
  std::vector<std::uint8_t> music_;

  // The window's device: owned here until the first document takes it,
  // then by the current document's device context.
  TivaSystem::OpenGLDeviceC* device_ = nullptr;
  bool device_owned_ = false;
  BuiltDocumentS current_;
  int generation_ = 0;
  bool size_given_ = false;
  bool quit_requested_ = false;

  Runtime::SceneRendererC renderer_;
  std::vector<std::string> alerts_;
  std::vector<Player::OverlayLineS> overlay_;
  std::int64_t frames_drawn_ = 0;
  std::chrono::steady_clock::time_point last_frame_{};
  double frame_ms_ = 0.0;
  double frames_per_second_ = 0.0;
  std::chrono::steady_clock::time_point rate_since_{};
  int rate_frames_ = 0;
};

}  // namespace Tools
