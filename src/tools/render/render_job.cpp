#include "tools/render/render_job.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <memory>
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
#include "tools/description/time_notation.h"
#include "tools/render/frame_path.h"
#include "tools/render/frame_schedule.h"
#include "tools/render/frame_writer.h"
#include "tools/render/progress_bar.h"
#include "tools/render/video_pipe.h"

namespace Tools {

namespace {

constexpr int USAGE = 2;
constexpr int FAILED = 1;
// Frames on their way back from the driver, and frames drawn ahead of the
// writer: enough to keep every stage busy, few enough to bound memory.
constexpr int READ_AHEAD = 2;
constexpr int WRITE_AHEAD = 3;

bool parse_frames(const std::string& text, std::int64_t& first, std::int64_t& last, std::int64_t& step) {
  std::vector<std::int64_t> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t colon = text.find(':', start);
    const std::string part = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (part.empty() || part.size() > 10 || part.find_first_not_of("0123456789") != std::string::npos) return false;
    parts.push_back(std::stoll(part));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (parts.size() < 2 || parts.size() > 3) return false;
  first = parts[0];
  last = parts[1];
  step = parts.size() == 3 ? parts[2] : 1;
  return true;
}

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

std::string resolve_music(const RenderOptionsS& options, const Document::DocumentC& document, std::FILE* err,
                          bool& failed) {
  namespace fs = std::filesystem;
  failed = false;
  if (!options.music.empty()) {
    std::error_code ec;
    if (!fs::is_regular_file(options.music, ec)) {
      std::fprintf(err, "kelvanto render: music file '%s' not found\n", options.music.c_str());
      failed = true;
      return {};
    }
    return options.music;
  }
  std::string stored = document.get_music_path();
  if (stored.empty()) return {};
  for (char& c : stored)
    if (c == '\\') c = '/';
  fs::path path(stored);
  if (path.is_relative()) path = fs::path(options.document).parent_path() / path;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    std::fprintf(err,
                 "kelvanto render: the document's music '%s' was not found; the video has no sound "
                 "(give --music FILE.mp3)\n",
                 Foundation::escape_for_terminal(stored).c_str());
    return {};
  }
  return path.string();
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

int RenderJobC::run(PluginClass::FactoryC& factory, const RenderOptionsS& options, std::FILE* err) {
  const int timings = (options.time ? 1 : 0) + (options.frames ? 1 : 0) + (options.fps ? 1 : 0);
  if (timings != 1) {
    std::fprintf(err, "kelvanto render: give exactly one of --time, --frames and --fps\n");
    return USAGE;
  }
  if ((options.from || options.to) && !options.fps) {
    std::fprintf(err, "kelvanto render: --from and --to need --fps\n");
    return USAGE;
  }
  const bool video = VideoPipeC::is_video_path(options.out);
  if (video && options.time) {
    std::fprintf(err, "kelvanto render: a video needs several frames: use --fps or --frames\n");
    return USAGE;
  }
  std::string extension = std::filesystem::path(options.out).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool webm = video && extension == ".webm";
  static constexpr const char* PRESETS[] = {"ultrafast", "superfast", "veryfast", "faster",   "fast",
                                            "medium",    "slow",      "slower",   "veryslow", "placebo"};
  const auto usage = [&](const std::string& text) {
    std::fprintf(err, "kelvanto render: %s\n", text.c_str());
    return USAGE;
  };
  if ((options.crf || !options.preset.empty()) && !video) return usage("--crf and --preset are for videos");
  if (options.png_level && video) return usage("--png-level is for PNG output");
  if (options.crf && (*options.crf < 0 || *options.crf > (webm ? 63 : 51)))
    return usage(std::string("--crf must be 0..") + (webm ? "63 for VP9" : "51 for H.264"));
  if (!options.preset.empty()) {
    if (webm) return usage("--preset is for H.264 (.mp4, .mkv)");
    if (std::find(std::begin(PRESETS), std::end(PRESETS), options.preset) == std::end(PRESETS))
      return usage("--preset '" + options.preset +
                   "' is not one of ultrafast, superfast, veryfast, faster, fast, "
                   "medium, slow, slower, veryslow, placebo");
  }
  if (options.png_level && (*options.png_level < 0 || *options.png_level > 9)) return usage("--png-level must be 0..9");
  std::string error;
  const auto path = FramePathC::parse(options.out, &error);
  if (!path) {
    std::fprintf(err, "kelvanto render: %s\n", error.c_str());
    return USAGE;
  }
  std::optional<FrameScheduleC::RateS> rate;
  if (options.fps && !(rate = FrameScheduleC::parse_rate(*options.fps))) {
    std::fprintf(err, "kelvanto render: --fps '%s' is not a rate such as 25, 29.97 or 60000/1001\n",
                 options.fps->c_str());
    return USAGE;
  }
  std::int64_t first = 0, last = 0, step = 1;
  if (options.frames && !parse_frames(*options.frames, first, last, step)) {
    std::fprintf(err, "kelvanto render: --frames '%s' is not FIRST:LAST[:STEP] in ticks\n", options.frames->c_str());
    return USAGE;
  }

  // The document, and so its device, must go before the window system.
  Runtime::VideoSessionC session;
  if (!session.start(&error)) {
    std::fprintf(err, "kelvanto render: cannot start the window system: %s\n", error.c_str());
    return FAILED;
  }
  Document::DocumentC document(&factory);
  document.set_detailed_messages(true);
  const int loaded =
      options.load ? options.load(document, options.document) : document.load_from_file(options.document);
  if (loaded != 0) return FAILED;  // the loader has reported
  Composition::SceneC* scene = document.get_scene();
  TivaSystem::OpenGLDeviceC* device = Runtime::find_opengl_device(*document.get_device_context());
  if (!device) {
    std::fprintf(err, "kelvanto render: the document names no OpenGL device\n");
    return FAILED;
  }
  const std::int32_t layout_w = scene->get_layout_width();
  const std::int32_t layout_h = scene->get_layout_height();
  if (layout_w <= 0 || layout_h <= 0) {
    std::fprintf(err, "kelvanto render: the scene's layout size %dx%d cannot be drawn\n", layout_w, layout_h);
    return FAILED;
  }
  const Runtime::FrameSizeS fit = Runtime::default_frame_size(layout_w, layout_h);
  const bool given = options.width > 0 && options.height > 0;
  const std::int32_t width = given ? options.width : fit.width;
  const std::int32_t height = given ? options.height : fit.height;
  if (!given && (fit.width != layout_w || fit.height != layout_h))
    std::fprintf(err,
                 "kelvanto render: the layout %dx%d is larger than frames are drawn by default; drawing %dx%d "
                 "(give --size for another size)\n",
                 layout_w, layout_h, width, height);

  TivaSystem::TimeContextC* time = document.get_time_context();
  time->set_tempo(scene->get_beats_per_minute(), scene->get_beat_divisions(), scene->get_edit_accuracy());
  const double tps = time->get_ticks_per_second();
  // Times in the document's own notations, now that its tempo is known.
  const TimeNotationC notation = TimeNotationC::for_scene(*scene);
  const auto read_time = [&](const char* option, const std::optional<TimeArgumentS>& given, std::int32_t& ticks) {
    if (!given) return true;
    if (!notation.parse_text(given->text, ticks, error)) {
      std::fprintf(err, "kelvanto render: %s: %s\n", option, error.c_str());
      return false;
    }
    if (ticks < 0) {
      std::fprintf(err, "kelvanto render: %s: \"%s\" lies before the start of the demo\n", option, given->text.c_str());
      return false;
    }
    return true;
  };
  std::int32_t at = 0, from_ticks = 0, to_ticks = scene->get_length();
  if (!read_time("--time", options.time, at) || !read_time("--from", options.from, from_ticks) ||
      !read_time("--to", options.to, to_ticks))
    return USAGE;
  std::optional<FrameScheduleC> schedule;
  if (options.time) {
    // Drawn all the same (a frame there is what the player would show if
    // its music ran on), but a frame past the end is rarely what was meant.
    if (at >= scene->get_length())
      std::fprintf(err,
                   "kelvanto render: warning: --time \"%s\" is at or past the end of the demo (%.3f s); the "
                   "frame shows what is on after the end\n",
                   options.time->text.c_str(), static_cast<double>(scene->get_length()) / tps);
    schedule = FrameScheduleC::single(at);
  } else if (options.frames) {
    schedule = FrameScheduleC::tick_range(first, last, step, tps, &error);
  } else {
    const double from = static_cast<double>(from_ticks) / tps;
    const double to = static_cast<double>(to_ticks) / tps;
    if (!options.to && to <= from) {
      std::fprintf(err, "kelvanto render: the scene ends at %.3f s, before --from; give --to\n", to);
      return USAGE;
    }
    schedule = FrameScheduleC::frame_rate(*rate, from, to, tps, &error);
  }
  if (!schedule) {
    std::fprintf(err, "kelvanto render: %s\n", error.c_str());
    return USAGE;
  }
  if (!video && schedule->count() > 1 && !path->has_number()) {
    std::fprintf(err, "kelvanto render: %lld frames need a numbered output such as frame_%%05d.png\n",
                 static_cast<long long>(schedule->count()));
    return USAGE;
  }

  Runtime::DeviceStartS start;
  start.mode = TivaSystem::DEVICE_MODE_OFFSCREEN;
  start.width = width;
  start.height = height;
  if (!Runtime::start_device(*device, layout_w, layout_h, start, document.get_device_feedback())) {
    std::fprintf(err, "kelvanto render: could not initialise the graphics device off-screen\n");
    return FAILED;
  }
  Runtime::initialise_all(document);

  // Frames and videos are written whole or not at all, only over regular
  // files, and never over the document or the music.
  FileIO::OutputOptionsS outputs;
  outputs.inputs.push_back(options.document);
  if (!options.music.empty()) outputs.inputs.push_back(options.music);
  FileIO::OutputFileC video_file;
  VideoPipeC pipe;
  if (video) {
    bool music_failed = false;
    VideoPipeC::SettingsS settings;
    settings.music = resolve_music(options, document, err, music_failed);
    if (music_failed) return USAGE;
    if (!settings.music.empty()) outputs.inputs.push_back(settings.music);
    // ffmpeg writes a temporary file of the same kind, renamed when it ends well.
    outputs.suffix = std::filesystem::path(options.out).extension().string();
    if (!video_file.create(options.out, outputs, &error)) {
      std::fprintf(err, "kelvanto render: %s\n", error.c_str());
      return FAILED;
    }
    settings.output = video_file.get_temporary_path();
    settings.width = width;
    settings.height = height;
    settings.rate = schedule->rate();
    settings.music_offset_seconds = schedule->start_seconds();
    settings.crf = options.crf.value_or(-1);
    settings.preset = options.preset;
    if (!pipe.open(settings, &error)) {
      std::fprintf(err, "kelvanto render: %s\n", error.c_str());
      return FAILED;
    }
  }

  // Three threads share the work: this one draws frame k+1 while the
  // driver copies frame k into a pixel buffer, and the writer encodes the
  // frames before (PNG compression, or ffmpeg reading its pipe).
  const std::int64_t count = schedule->count();
  ProgressBarC progress(err, count);
  const bool show_progress = options.progress && count > 1;
  // Sequences are written for further work, not for keeping: the fast
  // encoding lets the writer keep up with drawing at a modest cost in size.
  // The frames written so far, touched by the writer's thread only until
  // it has finished: a render that fails takes them away again.
  std::vector<std::string> written;
  const auto discard_frames = [&written]() {
    std::error_code ec;
    for (const std::string& file : written) std::filesystem::remove(file, ec);
  };
  FrameWriterC writer(
      [&](std::int64_t index, std::span<const std::uint8_t> rgb, std::int32_t w, std::int32_t h) -> std::string {
        if (video) return pipe.write_frame(rgb) ? std::string() : std::string("ffmpeg");
        PNGPlugin::PNGEncoderC::SourceS source;
        source.width = w;
        source.height = h;
        source.channels = 3;
        source.order = PNGPlugin::PNGEncoderC::RowOrderE::TOP_DOWN;
        source.pixels = rgb;
        source.fast = count > 1;
        source.level = options.png_level.value_or(-1);
        const std::string file = path->format(index);
        const PNGPlugin::PNGEncoderC::ResultS png = PNGPlugin::PNGEncoderC::encode(source);
        std::string failure = png.ok ? std::string() : "cannot encode " + file + ": " + png.error;
        if (png.ok && FileIO::write_output_file(file, png.bytes, outputs, &failure)) written.push_back(file);
        return failure;
      },
      WRITE_AHEAD);
  TivaSystem::PixelReadbackC readback(*device, READ_AHEAD);
  std::int64_t handed = 0;
  // The oldest frame read back goes to the writer; false once a write has
  // failed (the writer says why).
  const auto hand_over = [&]() -> bool {
    std::vector<std::uint8_t>* buffer = writer.acquire();
    if (!buffer) return false;
    std::int32_t w = 0, h = 0;
    if (!readback.finish([&](const std::uint8_t* rgba, std::int32_t width, std::int32_t height) {
          to_screen_rgb(rgba, *buffer, width, height);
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
    renderer.render_frame(*scene, *device, schedule->tick_at(k), time);
    if (!readback.start() || (readback.pending() == readback.slots() && !hand_over() && !writer.failed()))
      read_failed = true;
  }
  while (!read_failed && readback.pending() > 0 && !writer.failed())
    if (!hand_over() && !writer.failed()) read_failed = true;
  const std::string failure = writer.finish();
  if (show_progress) progress.finish();
  if (read_failed && failure.empty()) {
    std::fprintf(err, "kelvanto render: the frame could not be read back\n");
    discard_frames();
    return FAILED;
  }
  if (!failure.empty()) {
    if (video) {
      std::string reason;
      pipe.close(&reason);
      std::fprintf(err, "kelvanto render: ffmpeg stopped taking frames%s%s\n", reason.empty() ? "" : ": ",
                   reason.c_str());
    } else {
      std::fprintf(err, "kelvanto render: %s\n", failure.c_str());
      discard_frames();
    }
    return FAILED;
  }
  if (video && (!pipe.close(&error) || !video_file.commit(&error))) {
    std::fprintf(err, "kelvanto render: %s\n", error.c_str());
    return FAILED;
  }
  return 0;
}

}  // namespace Tools
