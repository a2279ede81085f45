// Set-up, loading with progress, the music, document swaps and shutdown.
#include "tools/play/debug_player.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <thread>

#include <nlohmann/json.hpp>

#include "composition/edit/data_block.h"
#include "composition/scene.h"
#include "composition/tiva_system/device_context.h"
#include "composition/tiva_system/graphics_viewport.h"
#include "composition/tiva_system/time_context.h"
#include "fileio/file_read.h"
#include "foundation/message_box.h"
#include "opengl/gl_ext/gl_extensions.h"
#include "opengl/opengl_device.h"
#include "platform/launcher/window_chrome.h"
#include "platform/video/device_window.h"
#include "platform/video/display_mode.h"
#include "platform/video/window_event.h"
#include "player/kelvanto_player.h"
#include "player/platform_sound_source.h"
#include "player/progress_screen.h"
#include "player/steady_counter.h"
#include "runtime/device_start.h"
#include "runtime/video_session.h"
#include "tools/description/description_error.h"
#include "tools/description/description_node.h"
#include "tools/description/time_notation.h"
#include "tools/play/play_source.h"

namespace Tools {

namespace {

constexpr int DEFAULT_WINDOW_WIDTH = 640;
constexpr int DEFAULT_WINDOW_HEIGHT = 480;
// A reload that prepares faster than this shows no progress bar: the
// picture would only flicker.
constexpr std::chrono::milliseconds RELOAD_PROGRESS_AFTER{150};

void say(const std::string& text) { std::fprintf(stderr, "kelvanto play: %s\n", text.c_str()); }

// A time as descriptions write it: whole ticks, "12.5s" or "bar:beat".
bool parse_time(const TimeNotationC& notation, const std::string& text, std::int32_t& ticks, std::string& error) {
  bool integer = !text.empty() && text.size() < 19;
  for (std::size_t i = 0; i < text.size() && integer; ++i)
    integer = std::isdigit(static_cast<unsigned char>(text[i])) || (i == 0 && text[i] == '-' && text.size() > 1);
  const nlohmann::json value = integer ? nlohmann::json(std::stoll(text)) : nlohmann::json(text);
  try {
    ticks = notation.parse(DescriptionNodeC(value, ""));
    return true;
  } catch (const DescriptionErrorC& e) {
    error = e.get_message();
    return false;
  }
}

int first_opengl_device(TivaSystem::DeviceContextC& devices) {
  for (int i = 0; i < devices.get_device_count(); ++i)
    if (Runtime::as_opengl_device(devices.get_device(i))) return i;
  return -1;
}

}  // namespace

DebugPlayerC::DebugPlayerC(std::filesystem::path source, DocumentJobF job, DebugPlayOptionsS options,
                           std::shared_ptr<DrawingThreadProgramsC> programs)
    : source_(std::move(source)),
      options_(std::move(options)),
      programs_(std::move(programs)),
      reloader_(std::move(job)) {}

DebugPlayerC::~DebugPlayerC() { shut_down(); }

void DebugPlayerC::set_clock_parts(std::unique_ptr<Player::SoundSourceI> sound,
                                   std::unique_ptr<Player::HighResCounterI> counter) {
  sound_ = std::move(sound);
  counter_ = std::move(counter);
}

int DebugPlayerC::run() {
  std::string error;
  std::int32_t from = 0;
  // The form of --from is checked before anything opens; its value needs
  // the scene's tempo, known after loading.
  if (!options_.from.empty() && !parse_time(TimeNotationC(120, 4, 4), options_.from, from, error)) {
    say("--from '" + options_.from + "': " + error);
    return 2;
  }
  // As the player: without a display the demo would play unseen on the
  // off-screen driver.
  if (!Player::KelvantoPlayerC::has_display()) {
    Foundation::show_message_box("Error", Player::KelvantoPlayerC::NO_DISPLAY_TEXT);
    return 1;
  }
  Runtime::VideoSessionC video;
  if (!video.start(&error)) {
    say("cannot start the window system: " + error);
    return 1;
  }
  if (!sound_ || !counter_) {
    sound_ = std::make_unique<Player::PlatformSoundSourceC>();
    counter_ = std::make_unique<Player::SteadyCounterC>();
  }
  clock_ = std::make_unique<Player::MusicClockC>(*sound_, *counter_);
  controller_ = std::make_unique<Player::PlaybackControllerC>(*clock_);

  int status = 1;
  [&] {
    if (!open_window(error)) {
      say(error);
      return;
    }
    Player::LoadProgressC progress([this](float f, const std::string& caption) { show_progress(f, caption); },
                                   source_.filename().string());
    progress.report(Player::LoadProgressC::StepE::LOAD, 0.0f);
    BuiltDocumentS first;
    if (!wait_for_first_document(progress, first, error)) {
      if (!error.empty()) say(error);
      status = error.empty() ? 0 : 1;
      return;
    }
    if (!open_music(first, progress, error)) {
      if (!error.empty()) say(error);
      return;
    }
    if (!adopt(first, &progress, error)) {
      say(error);
      return;
    }
    progress.finish();
    if (quit_requested_) {
      status = 0;
      return;
    }
    Composition::SceneC* scene = current_.document->get_scene();
    if (!options_.from.empty()) {
      const TimeNotationC notation(scene->get_beats_per_minute(), scene->get_beat_divisions(),
                                   scene->get_beats_per_measure());
      if (!parse_time(notation, options_.from, from, error)) {
        say("--from '" + options_.from + "': " + error);
        status = 2;
        return;
      }
    }
    clock_->start_clock(
        Player::MusicClockC::ticks_per_second(scene->get_beats_per_minute(), scene->get_beat_divisions()));
    set_timeline();
    if (from != 0) {
      if (options_.debug)
        controller_->seek(from);
      else
        clock_->seek(std::max(from, 0));
    }
    status = frame_loop();
  }();
  shut_down();
  return status;
}

bool DebugPlayerC::open_window(std::string& error) {
  device_ = new TivaSystem::OpenGLDeviceC;
  device_owned_ = true;
  Runtime::DeviceStartS start;
  const Player::LaunchChoiceS& choice = options_.choice;
  if (choice.fullscreen) {
    start.mode = TivaSystem::DEVICE_MODE_FULLSCREEN;
    start.width = choice.width;
    start.height = choice.height;
    if (start.width <= 0 || start.height <= 0) {
      // Not the layout's size, which is not known yet: the desktop's, so
      // the display keeps its mode and the layout is letterboxed into it.
      const auto desktop = Platform::desktop_display_mode();
      start.width = desktop ? desktop->width : DEFAULT_WINDOW_WIDTH;
      start.height = desktop ? desktop->height : DEFAULT_WINDOW_HEIGHT;
    }
    size_given_ = true;
  } else {
    start.mode = TivaSystem::DEVICE_MODE_WINDOWED;
    size_given_ = choice.width > 0 && choice.height > 0;
    start.width = size_given_ ? choice.width : DEFAULT_WINDOW_WIDTH;
    start.height = size_given_ ? choice.height : DEFAULT_WINDOW_HEIGHT;
  }
  if (choice.bits_per_pixel > 0) start.bits_per_pixel = choice.bits_per_pixel;
  // Until a document brings its layout, the layout is the window's pixels.
  if (!Runtime::start_device(*device_, start.width, start.height, start, nullptr)) {
    error = choice.fullscreen ? "Could not initialise graphics device (init fullscreen)."
                              : "Could not initialise graphics device (init windowed).";
    return false;
  }
  Platform::set_window_title(device_->get_window_id(),
                             options_.title.empty() ? source_.filename().string() : options_.title);
  if (choice.fullscreen) Platform::set_cursor_visible(false);
  device_->activate();
  // Loaded here, with the context current, before any worker builds: code
  // that asks for extensions from the worker (which has no context) then
  // finds everything loaded and changes nothing.
  GLExt::load_gl_extensions();
  TivaSystem::OpenGLDeviceC::set_swap_interval(1);
  return true;
}

void DebugPlayerC::show_progress(float fraction, const std::string& caption) {
  if (progress_hook_) progress_hook_(fraction, caption);
  Player::draw_progress_screen(*device_, fraction, caption);
  pump_events_while_loading();
}

void DebugPlayerC::pump_events_while_loading() {
  Platform::WindowEventS event;
  while (Platform::poll_event(event))
    if (device_->handle_event(event)) quit_requested_ = true;
}

bool DebugPlayerC::wait_for_first_document(Player::LoadProgressC& progress, BuiltDocumentS& out, std::string& error) {
  reloader_.start();
  while (true) {
    if (std::optional<DocumentReloaderC::ResultS> result = reloader_.take_result()) {
      if (!result->ok) {
        error = result->error;
        return false;
      }
      out = std::move(result->built);
      progress.report(Player::LoadProgressC::StepE::LOAD, 1.0f);
      // Closed while loading: nothing more to do, and nothing went wrong.
      return !quit_requested_;
    }
    progress.report(Player::LoadProgressC::StepE::LOAD, reloader_.progress());
    pump_events_while_loading();
    serve_programs(std::chrono::milliseconds(15));
  }
}

void DebugPlayerC::serve_programs(std::chrono::milliseconds wait) {
  if (!programs_) {
    std::this_thread::sleep_for(wait);
    return;
  }
  // Effects and the progress screen may leave another target current.
  device_->activate();
  programs_->serve(wait);
  device_->activate();
}

bool DebugPlayerC::open_music(BuiltDocumentS& first, Player::LoadProgressC& progress, std::string& error) {
  std::string path = options_.music;
  if (path.empty()) {
    const std::string& stored = first.document->get_music_path();
    if (stored.empty()) {
      error = "the document names no music, and the demo lasts as long as its music: give --music FILE.mp3";
      return false;
    }
    path = find_stored_music(stored, source_);
    if (path.empty()) {
      error = "the document's music '" + stored + "' was not found: give --music FILE.mp3";
      return false;
    }
  }
  if (!FileIO::read_whole_file(path, music_) || music_.empty() || music_.size() > 0x7FFFFFFFu) {
    error = "cannot read the music '" + path + "'";
    return false;
  }
  progress.report(Player::LoadProgressC::StepE::MUSIC, 0.0f);
  clock_->set_music_data(music_.data(), static_cast<std::int32_t>(music_.size()));
  clock_->open_music();
  if (!sound_->has_stream()) {
    // Said as the player says it, in its own words when the clock has them.
    const std::string& why = clock_->music_failure_text();
    Foundation::show_message_box("Error", why.empty() ? "The music cannot be played: '" + path + "'." : why);
    return false;
  }
  progress.report(Player::LoadProgressC::StepE::MUSIC, 1.0f);
  return true;
}

bool DebugPlayerC::adopt(BuiltDocumentS& next, Player::LoadProgressC* progress, std::string& error) {
  TivaSystem::DeviceContextC* their_devices = next.document->get_device_context();
  const int index = first_opengl_device(*their_devices);
  if (index < 0) {
    error = "the document has no OpenGL device to draw with";
    return false;
  }
  device_->activate();
  if (current_.document) {
    // The window's device leaves the old document first, so that releasing
    // it (effects and importables free their GL objects, with this context
    // current) leaves the window open.
    TivaSystem::DeviceContextC* devices = current_.document->get_device_context();
    for (int i = 0; i < devices->get_device_count(); ++i)
      if (devices->get_device(i) == device_) devices->replace_device(i, nullptr);
    device_owned_ = true;
    current_.document.reset();
    current_.factory.reset();
    device_->activate();
  }
  // The new document's own device never opened a window; it goes unused.
  Edit::release(their_devices->replace_device(index, device_));
  device_owned_ = false;
  current_ = std::move(next);

  Composition::SceneC* scene = current_.document->get_scene();
  current_.document->get_time_context()->set_tempo(scene->get_beats_per_minute(), scene->get_beat_divisions(),
                                                   scene->get_edit_accuracy());
  lay_out(generation_ == 0);
  initialise_document(progress);
  ++generation_;
  return true;
}

bool DebugPlayerC::swap_in(BuiltDocumentS& next, std::string& error) {
  // The music and composition time hold while the new document is
  // prepared, so that its first frame is at the time the old one's last
  // frame was, and the music goes on from there.
  const bool was_paused = clock_->is_paused();
  clock_->set_paused(true);
  const bool adopted = adopt(next, nullptr, error);
  if (adopted) {
    set_timeline();
    if (clock_->current_time() > controller_->last_tick()) controller_->seek(controller_->last_tick());
  }
  if (!was_paused) clock_->set_paused(false);
  return adopted;
}

void DebugPlayerC::lay_out(bool fit_window) {
  Composition::SceneC* scene = current_.document->get_scene();
  const float layout_w = static_cast<float>(std::max(scene->get_layout_width(), 1));
  const float layout_h = static_cast<float>(std::max(scene->get_layout_height(), 1));
  auto* viewport =
      static_cast<TivaSystem::GraphicsViewportI*>(device_->query_interface(PluginClass::SUPERCLASS_GRAPHICSVIEWPORT));
  auto* window = static_cast<Platform::DeviceWindowC*>(device_->get_window());
  if (!viewport || !window) return;
  if (fit_window && !size_given_) {
    // The layout's size, as the player opens its window, but never larger
    // than most of the desktop.
    float scale = 1.0f;
    if (const auto desktop = Platform::desktop_display_mode()) {
      scale = std::min({1.0f, 0.9f * static_cast<float>(desktop->width) / layout_w,
                        0.9f * static_cast<float>(desktop->height) / layout_h});
    }
    window->set_client_size(std::max(static_cast<int>(layout_w * scale), 1),
                            std::max(static_cast<int>(layout_h * scale), 1));
  }
  const TivaTypes::BBox2C layout{{0.0f, 0.0f}, {layout_w, layout_h}};
  viewport->set_layout(layout);
  viewport->set_viewport(layout);
  device_->set_size(0, 0, window->client_width(), window->client_height());
  device_->notify_layout_size(static_cast<std::int32_t>(layout_w), static_cast<std::int32_t>(layout_h));
}

void DebugPlayerC::initialise_document(Player::LoadProgressC* progress) {
  device_->activate();
  const auto started = std::chrono::steady_clock::now();
  Runtime::initialise_all(*current_.document, [&](int done, int total) {
    const float fraction = total > 0 ? static_cast<float>(done) / static_cast<float>(total) : 1.0f;
    if (progress)
      progress->report(Player::LoadProgressC::StepE::PREPARE, fraction);
    else if (std::chrono::steady_clock::now() - started > RELOAD_PROGRESS_AFTER)
      show_progress(fraction, Player::LoadProgressC::caption_of(Player::LoadProgressC::StepE::PREPARE, ""));
    // Effects may leave another context or target current.
    device_->activate();
  });
  device_->activate();
}

void DebugPlayerC::set_timeline() {
  Composition::SceneC* scene = current_.document->get_scene();
  const double tps = Player::MusicClockC::ticks_per_second(scene->get_beats_per_minute(), scene->get_beat_divisions());
  clock_->set_ticks_per_second(tps);
  std::vector<std::int32_t> markers;
  for (const Composition::MarkerS& marker : scene->get_markers()) markers.push_back(marker.key);
  controller_->set_timeline(tps, clock_->get_music_length_ticks(), std::move(markers));
}

void DebugPlayerC::report_rebuild(DocumentReloaderC::ResultS& result) {
  if (!result.ok) {
    alerts_ = {"rebuild failed, the last good version plays on: " + result.error};
    say(alerts_.front());
    return;
  }
  std::string error;
  if (!swap_in(result.built, error)) {
    alerts_ = {"rebuilt, but cannot play it: " + error};
    say(alerts_.front());
    return;
  }
  alerts_.clear();
  say("reloaded " + source_.filename().string());
}

void DebugPlayerC::shut_down() {
  // A build still running must not wait for this thread any more.
  if (programs_) programs_->close();
  if (clock_) clock_->stop_music();
  if (device_) device_->activate();
  // The document releases its objects' device resources and then its
  // devices, the window's among them.
  current_.document.reset();
  current_.factory.reset();
  if (device_owned_ && device_) Edit::release(device_);
  device_ = nullptr;
  device_owned_ = false;
  if (clock_) clock_->close_music();
  if (options_.choice.fullscreen) Platform::set_cursor_visible(true);
}

}  // namespace Tools
