#include "tools/render/render_job.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "composition/import/file_handle.h"
#include "composition/import/importable.h"
#include "document/document.h"
#include "fileio/file_write.h"
#include "foundation/utf8_text.h"
#include "opengl/opengl_device.h"
#include "opengl/pixel_readback.h"
#include "plugins/png/png_encoder.h"
#include "runtime/device_start.h"
#include "runtime/scene_renderer.h"
#include "runtime/video_session.h"
#include "tools/description/music_path.h"
#include "tools/description/time_notation.h"
#include "tools/render/frame_path.h"
#include "tools/render/frame_schedule.h"
#include "tools/render/frame_writer.h"
#include "tools/render/progress_bar.h"
#include "tools/render/render_plan.h"
#include "tools/render/video_pipe.h"

namespace Tools {

namespace {

constexpr int USAGE = 2;
constexpr int FAILED = 1;
// Frames on their way back from the driver, and frames drawn ahead of the
// writer: enough to keep every stage busy, few enough to bound memory.
constexpr int READ_AHEAD = 2;
constexpr int WRITE_AHEAD = 3;

// GL reads RGBA bottom row first; files and videos start at the top and,
// like the screen, show no alpha.
void to_screen_rgb(const std::uint8_t* in, std::vector<std::uint8_t>& out, std::int32_t width, std::int32_t height) {
  const std::size_t w = static_cast<std::size_t>(width);
  out.resize(w * static_cast<std::size_t>(height) * 3u);
  for (std::int32_t y = 0; y < height; ++y) {
    const std::uint8_t* src = in + static_cast<std::size_t>(height - 1 - y) * w * 4u;
    std::uint8_t* dst = out.data() + static_cast<std::size_t>(y) * w * 3u;
    for (std::size_t x = 0; x < w; ++x) {
      dst[x * 3 + 0] = src[x * 4 + 0];
      dst[x * 3 + 1] = src[x * 4 + 1];
      dst[x * 3 + 2] = src[x * 4 + 2];
    }
  }
}

// The music to mux: --music, or else the document's own when it is there
// (a missing one is only a warning). Empty: a silent video; nothing: --music
// names no file (said on `err`).
std::optional<std::string> resolve_music(const RenderOptionsS& options, const Document::DocumentC& document,
                                         std::FILE* err) {
  namespace fs = std::filesystem;
  if (!options.music.empty()) {
    std::error_code ec;
    if (!fs::is_regular_file(options.music, ec)) {
      std::fprintf(err, "kelvanto render: music file '%s' not found\n", options.music.c_str());
      return std::nullopt;
    }
    return options.music;
  }
  const std::string& stored = document.get_music_path();
  if (stored.empty()) return std::string();
  const std::string path = stored_music_path(stored, options.document);
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    std::fprintf(err,
                 "kelvanto render: the document's music '%s' was not found; the video has no sound "
                 "(give --music FILE.mp3)\n",
                 Foundation::escape_for_terminal(stored).c_str());
    return std::string();
  }
  return path;
}

}  // namespace

bool RenderJobC::parse_size(const std::string& text, std::int32_t& width, std::int32_t& height) {
  const auto x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  const std::string w = text.substr(0, x), h = text.substr(x + 1);
  for (const std::string* s : {&w, &h})
    if (s->empty() || s->size() > 5 || s->find_first_not_of("0123456789") != std::string::npos) return false;
  width = std::stoi(w);
  height = std::stoi(h);
  return width >= 1 && height >= 1 && width <= 16384 && height <= 16384;
}

namespace {

// One render, phase by phase. Each phase says on `err` why it fails and
// returns the exit status, 0 to go on. The members are declared in the
// order they must outlive each other: the document, and so its device, goes
// before the window system; the video pipe and its file before the document.
class RenderRunC {
public:
  RenderRunC(PluginClass::FactoryC& factory, const RenderOptionsS& options, const RenderPlanS& plan, std::FILE* err)
      : factory_(factory), options_(options), plan_(plan), err_(err) {}

  int load_document();
  int choose_frame_size();
  int schedule_frames();
  int start_device();
  int open_outputs();
  int render_frames();

private:
  int fail(int status, const std::string& text) const;
  bool read_time(const TimeNotationC& notation, const char* option, const std::optional<TimeArgumentS>& given,
                 std::int32_t& ticks);
  // On the writer's thread: `rgba` as read back (bottom row first).
  std::string write_frame(std::int64_t index, std::span<const std::uint8_t> rgba, std::int32_t w, std::int32_t h);
  int finish(bool read_failed, const std::string& failure);
  void discard_frames();
  // fail(FAILED, text) for a render whose frames are not all there: the
  // frames it wrote go too.
  int fail_and_discard(const std::string& text);

  PluginClass::FactoryC& factory_;
  const RenderOptionsS& options_;
  const RenderPlanS& plan_;
  std::FILE* err_;
  std::string error_;

  Runtime::VideoSessionC session_;
  std::optional<Document::DocumentC> document_;
  Composition::SceneC* scene_ = nullptr;
  TivaSystem::OpenGLDeviceC* device_ = nullptr;
  TivaSystem::TimeContextC* time_ = nullptr;
  std::int32_t layout_w_ = 0;
  std::int32_t layout_h_ = 0;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::optional<FrameScheduleC> schedule_;
  // Frames and videos are written whole or not at all, only over regular
  // files, and never over the document or the music.
  FileIO::OutputOptionsS outputs_;
  FileIO::OutputFileC video_file_;
  VideoPipeC pipe_;
  // The writer thread's: each frame flipped and without alpha, as ffmpeg reads it.
  std::vector<std::uint8_t> video_rgb_;
  // The frames written so far, by the writer's thread and this one: a
  // render that fails takes them away again.
  std::vector<std::string> written_;
  std::mutex written_mutex_;
};

int RenderRunC::fail(int status, const std::string& text) const {
  std::fprintf(err_, "kelvanto render: %s\n", text.c_str());
  return status;
}

int RenderRunC::load_document() {
  if (!session_.start(&error_)) return fail(FAILED, "cannot start the window system: " + error_);
  document_.emplace(&factory_);
  document_->set_detailed_messages(true);
  const int loaded =
      options_.load ? options_.load(*document_, options_.document) : document_->load_from_file(options_.document);
  if (loaded != 0) return FAILED;  // the loader has reported
  scene_ = document_->get_scene();
  time_ = document_->get_time_context();
  device_ = Runtime::find_opengl_device(*document_->get_device_context());
  if (!device_) return fail(FAILED, "the document names no OpenGL device");
  return 0;
}

int RenderRunC::choose_frame_size() {
  layout_w_ = scene_->get_layout_width();
  layout_h_ = scene_->get_layout_height();
  if (layout_w_ <= 0 || layout_h_ <= 0)
    return fail(FAILED, "the scene's layout size " + std::to_string(layout_w_) + "x" + std::to_string(layout_h_) +
                            " cannot be drawn");
  const Runtime::FrameSizeS fit = Runtime::default_frame_size(layout_w_, layout_h_);
  const bool given = options_.width > 0 && options_.height > 0;
  width_ = given ? options_.width : fit.width;
  height_ = given ? options_.height : fit.height;
  if (!given && (fit.width != layout_w_ || fit.height != layout_h_))
    std::fprintf(err_,
                 "kelvanto render: the layout %dx%d is larger than frames are drawn by default; drawing %dx%d "
                 "(give --size for another size)\n",
                 layout_w_, layout_h_, width_, height_);
  return 0;
}

bool RenderRunC::read_time(const TimeNotationC& notation, const char* option, const std::optional<TimeArgumentS>& given,
                           std::int32_t& ticks) {
  if (!given) return true;
  if (!notation.parse_text(given->text, ticks, error_)) {
    std::fprintf(err_, "kelvanto render: %s: %s\n", option, error_.c_str());
    return false;
  }
  if (ticks < 0) {
    std::fprintf(err_, "kelvanto render: %s: \"%s\" lies before the start of the demo\n", option, given->text.c_str());
    return false;
  }
  return true;
}

// Times in the document's own notations, now that its tempo is known.
int RenderRunC::schedule_frames() {
  time_->set_tempo(scene_->get_beats_per_minute(), scene_->get_beat_divisions(), scene_->get_edit_accuracy());
  const double tps = time_->get_ticks_per_second();
  const TimeNotationC notation = TimeNotationC::for_scene(*scene_);
  std::int32_t at = 0, from_ticks = 0, to_ticks = scene_->get_length();
  if (!read_time(notation, "--time", options_.time, at) || !read_time(notation, "--from", options_.from, from_ticks) ||
      !read_time(notation, "--to", options_.to, to_ticks))
    return USAGE;
  if (options_.time) {
    // Drawn all the same (a frame there is what the player would show if
    // its music ran on), but a frame past the end is rarely what was meant.
    if (at >= scene_->get_length())
      std::fprintf(err_,
                   "kelvanto render: warning: --time \"%s\" is at or past the end of the demo (%.3f s); the "
                   "frame shows what is on after the end\n",
                   options_.time->text.c_str(), static_cast<double>(scene_->get_length()) / tps);
    schedule_ = FrameScheduleC::single(at);
  } else if (options_.frames) {
    schedule_ = FrameScheduleC::tick_range(plan_.first, plan_.last, plan_.step, tps, &error_);
  } else {
    const double from = static_cast<double>(from_ticks) / tps;
    const double to = static_cast<double>(to_ticks) / tps;
    if (!options_.to && to <= from) {
      std::fprintf(err_, "kelvanto render: the scene ends at %.3f s, before --from; give --to\n", to);
      return USAGE;
    }
    schedule_ = FrameScheduleC::frame_rate(*plan_.rate, from, to, tps, &error_);
  }
  if (!schedule_) return fail(USAGE, error_);
  if (!plan_.video && schedule_->count() > 1 && !plan_.path.has_number())
    return fail(USAGE, std::to_string(schedule_->count()) + " frames need a numbered output such as frame_%05d.png");
  return 0;
}

int RenderRunC::start_device() {
  Runtime::DeviceStartS start;
  start.mode = TivaSystem::DEVICE_MODE_OFFSCREEN;
  start.width = width_;
  start.height = height_;
  if (!Runtime::start_device(*device_, layout_w_, layout_h_, start, document_->get_device_feedback()))
    return fail(FAILED, "could not initialise the graphics device off-screen");
  Runtime::initialise_all(*document_);
  return 0;
}

int RenderRunC::open_outputs() {
  outputs_.inputs.push_back(options_.document);
  if (!options_.music.empty()) outputs_.inputs.push_back(options_.music);
  // A sequence's frames are synced together once all are written.
  outputs_.sync = plan_.video || schedule_->count() == 1;
  if (!plan_.video) return 0;
  VideoPipeC::SettingsS settings;
  const std::optional<std::string> music = resolve_music(options_, *document_, err_);
  if (!music) return USAGE;
  settings.music = *music;
  if (!settings.music.empty()) outputs_.inputs.push_back(settings.music);
  // ffmpeg writes a temporary file of the same kind, renamed when it ends well.
  outputs_.suffix = std::filesystem::path(options_.out).extension().string();
  if (!video_file_.create(options_.out, outputs_, &error_)) return fail(FAILED, error_);
  settings.output = video_file_.get_temporary_path();
  settings.width = width_;
  settings.height = height_;
  settings.rate = schedule_->rate();
  settings.music_offset_seconds = schedule_->start_seconds();
  settings.crf = options_.crf.value_or(-1);
  settings.preset = options_.preset;
  if (!pipe_.open(settings, &error_)) return fail(FAILED, error_);
  return 0;
}

// On the writer's thread.
std::string RenderRunC::write_frame(std::int64_t index, std::span<const std::uint8_t> rgba, std::int32_t w,
                                    std::int32_t h) {
  if (plan_.video) {
    to_screen_rgb(rgba.data(), video_rgb_, w, h);
    return pipe_.write_frame(video_rgb_) ? std::string() : std::string("ffmpeg");
  }
  PNGPlugin::PNGEncoderC::SourceS source;
  source.width = w;
  source.height = h;
  source.channels = 4;
  source.drop_alpha = true;
  source.order = PNGPlugin::PNGEncoderC::RowOrderE::BOTTOM_UP;
  source.pixels = rgba;
  // Sequences are written for further work, not for keeping: the fast
  // encoding lets the writer keep up with drawing at a modest cost in size.
  source.fast = schedule_->count() > 1;
  source.level = options_.png_level.value_or(-1);
  const std::string file = plan_.path.format(index);
  const PNGPlugin::PNGEncoderC::ResultS png = PNGPlugin::PNGEncoderC::encode(source);
  std::string failure = png.ok ? std::string() : "cannot encode " + file + ": " + png.error;
  if (png.ok && FileIO::write_output_file(file, png.bytes, outputs_, &failure)) {
    const std::lock_guard<std::mutex> lock(written_mutex_);
    written_.push_back(file);
  }
  return failure;
}

// Three threads share the work: this one draws frame k+1 while the driver
// copies frame k into a pixel buffer, and the writer encodes the frames
// before (PNG compression, or ffmpeg reading its pipe). The drawing thread
// only copies each frame out as read back; flipping and dropping alpha are
// the writer's. Frames to files are written in any order: the writer then
// fills the gaps drawing leaves, and this thread writes where it would
// otherwise wait (frame_writer.h).
int RenderRunC::render_frames() {
  const std::int64_t count = schedule_->count();
  ProgressBarC progress(err_, count);
  const bool show_progress = options_.progress && count > 1;
  FrameWriterC writer([this](std::int64_t index, std::span<const std::uint8_t> rgba, std::int32_t w,
                             std::int32_t h) { return write_frame(index, rgba, w, h); },
                      WRITE_AHEAD, plan_.video ? FrameWriterC::OrderE::IN_ORDER : FrameWriterC::OrderE::ANY_ORDER);
  TivaSystem::PixelReadbackC readback(*device_, READ_AHEAD);
  std::int64_t handed = 0;
  // The oldest frame read back goes to the writer; false once a write has
  // failed (the writer says why).
  const auto hand_over = [&]() -> bool {
    std::vector<std::uint8_t>* buffer = writer.acquire();
    if (!buffer) return false;
    std::int32_t w = 0, h = 0;
    if (!readback.finish([&](const std::uint8_t* rgba, std::int32_t width, std::int32_t height) {
          buffer->assign(rgba, rgba + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u);
          w = width;
          h = height;
        })) {
      writer.give_back(buffer);
      return false;
    }
    writer.submit(buffer, handed++, w, h);
    if (show_progress) progress.update(handed);
    return true;
  };

  Runtime::SceneRendererC renderer;
  bool read_failed = false;
  for (std::int64_t k = 0; k < count && !read_failed && !writer.failed(); ++k) {
    renderer.render_frame(*scene_, *device_, schedule_->tick_at(k), time_);
    if (!readback.start() || (readback.pending() == readback.slots() && !hand_over() && !writer.failed()))
      read_failed = true;
  }
  while (!read_failed && readback.pending() > 0 && !writer.failed())
    if (!hand_over() && !writer.failed()) read_failed = true;
  const std::string failure = writer.finish();
  if (show_progress) progress.finish();
  return finish(read_failed, failure);
}

int RenderRunC::fail_and_discard(const std::string& text) {
  fail(FAILED, text);
  discard_frames();
  return FAILED;
}

void RenderRunC::discard_frames() {
  std::error_code ec;
  for (const std::string& file : written_) std::filesystem::remove(file, ec);
}

// Once the writer has finished: a video is kept only when ffmpeg took every
// frame and ended well, frames only when every one was written.
int RenderRunC::finish(bool read_failed, const std::string& failure) {
  if (read_failed && failure.empty()) return fail_and_discard("the frame could not be read back");
  if (!failure.empty()) {
    if (plan_.video) {
      std::string reason;
      pipe_.close(&reason);
      return fail(FAILED, "ffmpeg stopped taking frames" + (reason.empty() ? std::string() : ": " + reason));
    }
    return fail_and_discard(failure);
  }
  if (plan_.video && (!pipe_.close(&error_) || !video_file_.commit(&error_))) return fail(FAILED, error_);
  if (!outputs_.sync && !FileIO::sync_files(written_, &error_)) return fail_and_discard(error_);
  return 0;
}

}  // namespace

int RenderJobC::run(PluginClass::FactoryC& factory, const RenderOptionsS& options, std::FILE* err) {
  std::string error;
  const std::optional<RenderPlanS> plan = RenderPlanS::parse(options, &error);
  if (!plan) {
    std::fprintf(err, "kelvanto render: %s\n", error.c_str());
    return USAGE;
  }
  RenderRunC job(factory, options, *plan, err);
  int status = job.load_document();
  if (status == 0) status = job.choose_frame_size();
  if (status == 0) status = job.schedule_frames();
  if (status == 0) status = job.start_device();
  if (status == 0) status = job.open_outputs();
  if (status == 0) status = job.render_frames();
  return status;
}

}  // namespace Tools
