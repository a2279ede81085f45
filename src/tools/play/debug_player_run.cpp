// The frame loop: keys, reloads between frames, the frame with its
// overlay, and frame timing.
#include <thread>

#include "composition/scene.h"
#include "composition/tiva_system/graphics_viewport.h"
#include "composition/tiva_system/gui_draw_interface.h"
#include "composition/tiva_system/time_context.h"
#include "foundation/diagnostics.h"
#include "opengl/opengl_device.h"
#include "platform/video/window_event.h"
#include "tools/play/debug_player.h"

namespace Tools {

namespace {

constexpr std::uint32_t CLEAR_ALL = 15;
// A held picture is drawn again at about a display's rate, not as fast as
// the machine can (swap intervals are not honoured everywhere).
constexpr std::chrono::milliseconds PAUSED_FRAME_TIME{16};
// GL work of a rebuild done between two frames at most: the picture stays
// live while a description with many shaders rebuilds.
constexpr std::chrono::milliseconds REBUILD_WORK_PER_FRAME{8};

}  // namespace

int DebugPlayerC::frame_loop() {
  while (true) {
    bool quit = false;
    Platform::WindowEventS event;
    // All queued input before each frame: a key's effect shows in the very
    // next frame.
    while (!quit && Platform::poll_event(event)) {
      if (device_->handle_event(event)) {
        quit = true;
      } else if (options_.debug && event.code == Platform::KEY_PRESSED && event.window_id == device_->get_window_id()) {
        controller_->handle_key(event.key, event.repeat);
      }
    }
    if (quit) break;

    if (options_.watch) {
      // A rebuild compiles its programs here, a little each frame.
      if (reloader_.busy() && programs_) {
        device_->activate();
        programs_->serve(REBUILD_WORK_PER_FRAME);
      }
      reloader_.poll_changes(std::chrono::steady_clock::now());
      if (std::optional<DocumentReloaderC::ResultS> result = reloader_.take_result()) report_rebuild(*result);
      // Closed while a long reload showed its progress.
      if (quit_requested_) break;
    }

    std::int32_t t;
    if (options_.debug) {
      t = controller_->frame_time();
    } else {
      t = clock_->current_time();
      if (t >= clock_->get_music_length_ticks()) break;
    }
    overlay_ = compose_overlay(t);
    const auto frame_start = std::chrono::steady_clock::now();
    draw_frame(t);
    ++frames_drawn_;
    measure_frame();

    if (frame_hook_) {
      DebugFrameS info;
      info.time = t;
      info.paused = clock_->is_paused();
      info.generation = generation_;
      info.frame = frames_drawn_;
      info.window_id = device_->get_window_id();
      info.document = current_.document.get();
      info.controller = controller_.get();
      info.overlay = &overlay_;
      info.alerts = &alerts_;
      if (!frame_hook_(info)) break;
    }
    if (clock_->is_paused()) std::this_thread::sleep_until(frame_start + PAUSED_FRAME_TIME);
  }
  Foundation::debug_output("Frames drawn: " + std::to_string(frames_drawn_));
  return 0;
}

void DebugPlayerC::draw_frame(std::int32_t t) {
  Composition::SceneC* scene = current_.document->get_scene();
  // As Runtime::SceneRendererC::render_frame, with the overlay drawn after
  // the walk and before the frame is presented.
  current_.document->get_time_context()->set_frame(renderer_.get_frame_number());
  renderer_.set_frame_number(renderer_.get_frame_number() + 1);
  device_->activate();
  const Composition::ColorC& bg = scene->get_background();
  device_->clear_device(CLEAR_ALL, bg.r, bg.g, bg.b, bg.a, 1.0f, 0);
  if (!device_->begin_draw()) return;
  device_->push_state();
  renderer_.walk(*scene, *device_, t, Runtime::SceneRendererC::frame_style(*scene));
  device_->pop_state();

  // A failed rebuild is shown even without the overlay: it must be seen.
  const bool full = options_.debug && controller_->overlay_visible();
  if (full || !alerts_.empty()) {
    auto* gui =
        static_cast<TivaSystem::GUIDrawInterfaceI*>(device_->query_interface(PluginClass::SUPERCLASS_GUIDRAWINTERFACE));
    auto* viewport =
        static_cast<TivaSystem::GraphicsViewportI*>(device_->query_interface(PluginClass::SUPERCLASS_GRAPHICSVIEWPORT));
    if (gui && viewport) {
      std::vector<Player::OverlayLineS> lines;
      if (full) {
        lines = overlay_;
      } else {
        for (const std::string& alert : alerts_) lines.push_back({alert, true});
      }
      device_->push_state();
      Player::draw_overlay(*gui, *viewport, lines);
      device_->pop_state();
    }
  }
  device_->end_draw();
  device_->flush();
}

std::vector<Player::OverlayLineS> DebugPlayerC::compose_overlay(std::int32_t t) const {
  const Composition::SceneC& scene = *current_.document->get_scene();
  Player::OverlayStateS state;
  state.ticks = t;
  state.ticks_per_second = clock_->get_ticks_per_second();
  state.beat_divisions = scene.get_beat_divisions();
  state.beats_per_measure = scene.get_beats_per_measure();
  state.paused = clock_->is_paused();
  state.loop_first = controller_->get_loop_first();
  state.loop_second = controller_->get_loop_second();
  state.frame_ms = frame_ms_;
  state.frames_per_second = frames_per_second_;
  state.marker = Player::marker_at(scene, t);
  state.active = Player::describe_active(scene, t);
  state.alerts = alerts_;
  return Player::overlay_lines(state);
}

void DebugPlayerC::measure_frame() {
  const auto now = std::chrono::steady_clock::now();
  if (frames_drawn_ > 1) frame_ms_ = std::chrono::duration<double, std::milli>(now - last_frame_).count();
  last_frame_ = now;
  if (rate_frames_ == 0) rate_since_ = now;
  ++rate_frames_;
  const double seconds = std::chrono::duration<double>(now - rate_since_).count();
  if (seconds >= 1.0) {
    frames_per_second_ = static_cast<double>(rate_frames_ - 1) / seconds;
    rate_frames_ = 1;
    rate_since_ = now;
  }
}

}  // namespace Tools
