// run(): start-up (music, devices, first initialisation, clock), the frame
// loop and the shutdown that releases everything in reverse.
#include <string>

#include "composition/graphics_viewport.h"
#include "foundation/message_box.h"
#include "opengl/opengl_device.h"
#include "platform/launcher/window_chrome.h"
#include "platform/video/diagnostics.h"
#include "platform/video/window_event.h"
#include "player/kelvanto_player.h"

namespace Player {

namespace {

// Other classes may claim the graphics family (tools and tests register
// their own); only this class is known to be an OpenGLDeviceC.
TivaSystem::OpenGLDeviceC* as_opengl_device(TivaSystem::DeviceInterfaceI* device) {
  if (device && device->get_super_class_id() == PluginClass::SUPERCLASS_GRAPHICSDEVICE &&
      device->get_class_id() == PluginClass::CLASS_OPENGL_DEVICE)
    return static_cast<TivaSystem::OpenGLDeviceC*>(device);
  return nullptr;
}

}  // namespace

bool KelvantoPlayerC::init_device(TivaSystem::OpenGLDeviceC& device, std::int32_t width, std::int32_t height) {
  Composition::SceneC* scene = document_->get_scene();
  const std::int32_t layout_w = scene->get_layout_width();
  const std::int32_t layout_h = scene->get_layout_height();
  device.set_device_mode_byte(device_mode_byte_);
  auto* viewport = static_cast<TivaSystem::GraphicsViewportI*>(
      device.query_interface(PluginClass::SUPERCLASS_GRAPHICSVIEWPORT));
  const TivaTypes::BBox2C layout{{0.0f, 0.0f}, {static_cast<float>(layout_w), static_cast<float>(layout_h)}};
  if (viewport) {
    viewport->set_viewport(layout);
    viewport->set_layout(layout);
  }
  TivaSystem::DeviceFeedbackC* feedback = document_->get_device_feedback();
  if (fullscreen_) {
    if (screen_width_ <= 0 || screen_height_ <= 0) {
      screen_width_ = layout_w;
      screen_height_ = layout_h;
    }
    if (viewport)
      viewport->set_viewport(
          {{0.0f, 0.0f}, {static_cast<float>(screen_width_), static_cast<float>(screen_height_)}});
    if (!device.init(nullptr, nullptr, DEVICE_CHILD_ID, TivaSystem::DEVICE_MODE_FULLSCREEN, screen_width_,
                     screen_height_, bits_per_pixel_, feedback)) {
      TivaSystem::show_message_box("Error", "Could not initialise graphics device (init fullscreen).");
      return false;
    }
    device.notify_layout_size(layout_w, layout_h);
  } else {
    std::int32_t w = width, h = height;
    if (h == -1 || w <= 0 || h <= 0) {
      w = layout_w;
      h = layout_h;
    }
    if (!device.init(nullptr, nullptr, DEVICE_CHILD_ID, TivaSystem::DEVICE_MODE_WINDOWED, w, h, bits_per_pixel_,
                     feedback)) {
      TivaSystem::show_message_box("Error", "Could not initialise graphics device (init windowed).");
      return false;
    }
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
  clock_.open_music();  // without music the length reads 0 and the loop ends at once
  TivaSystem::TimeContextC* time = document_->get_time_context();
  time->set_tempo(scene->get_beats_per_minute(), scene->get_beat_divisions(), scene->get_edit_accuracy());

  TivaSystem::DeviceContextC* devices = document_->get_device_context();
  TivaSystem::OpenGLDeviceC* device = nullptr;
  for (int i = 0; i < devices->get_device_count(); ++i) {
    TivaSystem::OpenGLDeviceC* candidate = as_opengl_device(devices->get_device(i));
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
  Platform::debug_output("Frames drawn: " + std::to_string(frames_drawn_));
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
