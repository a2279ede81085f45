// run(): start-up (music, devices, first initialisation, clock), the frame
// loop and the shutdown that releases everything in reverse.
#include <string>

#include "foundation/diagnostics.h"
#include "foundation/message_box.h"
#include "opengl/opengl_device.h"
#include "platform/launcher/window_chrome.h"
#include "platform/video/window_event.h"
#include "player/kelvanto_player.h"
#include "runtime/device_start.h"

namespace Player {

bool KelvantoPlayerC::init_device(TivaSystem::OpenGLDeviceC& device, std::int32_t width, std::int32_t height) {
  Composition::SceneC* scene = document_->get_scene();
  const std::int32_t layout_w = scene->get_layout_width();
  const std::int32_t layout_h = scene->get_layout_height();
  Runtime::DeviceStartS start;
  start.bits_per_pixel = bits_per_pixel_;
  start.device_mode_byte = device_mode_byte_;
  // Only the layout's size, when nothing else is chosen, and no larger than
  // frames may be by default (a damaged document's layout must not ask for
  // gigabytes of frame buffer).
  const Runtime::FrameSizeS fit = Runtime::default_frame_size(layout_w, layout_h);
  if (fullscreen_) {
    if (screen_width_ <= 0 || screen_height_ <= 0) {
      screen_width_ = fit.width;
      screen_height_ = fit.height;
    }
    start.mode = TivaSystem::DEVICE_MODE_FULLSCREEN;
    start.width = screen_width_;
    start.height = screen_height_;
  } else {
    start.mode = TivaSystem::DEVICE_MODE_WINDOWED;
    start.width = width;
    start.height = height;
    if (height == -1 || width <= 0 || height <= 0) {
      start.width = fit.width;
      start.height = fit.height;
    }
  }
  if (!Runtime::start_device(device, layout_w, layout_h, start, document_->get_device_feedback())) {
    Foundation::show_message_box("Error", fullscreen_ ? "Could not initialise graphics device (init fullscreen)."
                                                      : "Could not initialise graphics device (init windowed).");
    return false;
  }
  if (!title_.empty()) Platform::set_window_title(device.get_window_id(), title_);
  return true;
}

int KelvantoPlayerC::run(std::int32_t width, std::int32_t height) {
  if (!document_ || ran_) return -1;
  ran_ = true;
  Composition::SceneC* scene = document_->get_scene();
  if (!scene || !document_->get_file_list()) return -1;

  clock_.set_music_data(music_data_, music_size_);
  clock_.set_music_path(document_->get_music_path());
  // Without any music the length reads 0 and the loop ends at once; music
  // that was given but does not play is a failure the viewer must hear of,
  // not a demo of no frames that ends as if it had played.
  clock_.open_music();
  if (clock_.music_failed()) {
    if (!clock_.music_failure_text().empty()) Foundation::show_message_box("Error", clock_.music_failure_text());
    shut_down();
    return -1;
  }
  TivaSystem::TimeContextC* time = document_->get_time_context();
  time->set_tempo(scene->get_beats_per_minute(), scene->get_beat_divisions(), scene->get_edit_accuracy());

  TivaSystem::DeviceContextC* devices = document_->get_device_context();
  TivaSystem::OpenGLDeviceC* device = nullptr;
  for (int i = 0; i < devices->get_device_count(); ++i) {
    TivaSystem::OpenGLDeviceC* candidate = Runtime::as_opengl_device(devices->get_device(i));
    if (!candidate) continue;
    if (!init_device(*candidate, width, height)) {
      shut_down();
      return -1;
    }
    if (!device) device = candidate;
  }
  if (!device) {
    shut_down();
    return -1;
  }
  device->activate();
  initialise_all();
  device->activate();
  TivaSystem::OpenGLDeviceC::set_swap_interval(1);

  clock_.start_clock(MusicClockC::ticks_per_second(scene->get_beats_per_minute(), scene->get_beat_divisions()));
  const std::int32_t end_time = clock_.get_music_length_ticks();
  renderer_.set_frame_number(1);

  while (true) {
    Platform::WindowEventS event;
    if (Platform::poll_event(event)) {
      // Events are taken one per pass, between frames, like a message pump:
      // a burst of input delays drawing but never stalls the clock.
      if (device->handle_event(event)) break;
      continue;
    }
    const std::int32_t t = clock_.current_time();
    if (t >= end_time) break;
    if (renderer_.render_frame(*scene, *device, t, time)) ++frames_drawn_;
  }

  shut_down();
  Foundation::debug_output("Frames drawn: " + std::to_string(frames_drawn_));
  return 0;
}

void KelvantoPlayerC::shut_down() {
  clock_.stop_music();
  // Effects and importables release their device resources before the
  // devices (and their windows) go; DocumentC keeps that order.
  document_.reset();
  clock_.close_music();
}

}  // namespace Player
