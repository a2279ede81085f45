// The references `kelvanto render` is measured against (scripts/bench times
// the tool itself on the same frames, in the same run):
//
// BM_DrawAlone: the sample production drawn and read back at 1280 x 720,
// frame after frame as the render tool schedules them, nothing written.
// The read-back is the tool's (pixel buffers, one frame behind).
//
// BM_EncodeAlone: ffmpeg fed ready frames of the same part, through the
// same pipe with the same settings (H.264, the music muxed in), from
// start to the finished file.
//
// BM_PngSequenceEncodeAlone: the same frames compressed as a PNG sequence
// is written (the fast encoding), one after the other on one thread, as
// the render's writer does; nothing is drawn.
//
// BM_PngEncode: one frame compressed as the tool writes single frames (0)
// and sequences (1), to see what a PNG sequence costs beside drawing.
//
// Frames: seconds KELVANTO_BENCH_FROM .. KELVANTO_BENCH_TO of the sample at
// 30 per second (default 20 .. 25: the tunnel and the zoom, post-process
// passes included).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <GL/gl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "composition/scene.h"
#include "composition/tiva_system/time_context.h"
#include "document/document.h"
#include "opengl/opengl_device.h"
#include "opengl/pixel_readback.h"
#include "plugins/builtin_classes.h"
#include "plugins/png/png_encoder.h"
#include "runtime/device_start.h"
#include "runtime/scene_renderer.h"
#include "runtime/video_session.h"
#include "support/process_stats.h"
#include "support/synthetic_production.h"
#include "tools/render/frame_schedule.h"
#include "tools/render/video_pipe.h"

namespace {

using Clock = std::chrono::steady_clock;
// Every frame is drawn, read and encoded at this fixed size; to_screen_rgb and the PNG sources use
// it rather than the width and height read_pixels reports.
constexpr std::int32_t WIDTH = 1280;
constexpr std::int32_t HEIGHT = 720;

// An unset or empty variable gives the fallback; otherwise std::atof reads it, so text that is not
// a number gives 0, e.g. KELVANTO_BENCH_FROM=abc starts the schedule at second 0.
double env_seconds(const char* name, double fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::atof(text) : fallback;
}

// The sample, started off-screen as the render tool starts it.
class SampleRunC {
public:
  // Each step needs the ones before it: classes are registered before the document that uses the
  // factory exists, the document is loaded before its scene, device and time context are asked
  // for, and the device is started before initialise_all. Every failure returns false with error
  // filled in, here or by the call that failed.
  bool start(std::string& error) {
    bytes_ = BenchSupport::read_file(KELVANTO_SAMPLE_DOCUMENT_PATH);
    if (bytes_.empty()) {
      error = "the sample production has not been built";
      return false;
    }
    Plugins::register_builtin_classes(factory_);
    if (!session_.start(&error)) return false;
    document_ = std::make_unique<Document::DocumentC>(&factory_);
    if (document_->load_from_memory(bytes_.data(), static_cast<std::uint32_t>(bytes_.size())) != 0) {
      error = "the sample did not load";
      return false;
    }
    Composition::SceneC* scene = document_->get_scene();
    // Null when the document has no OpenGL device; the check below turns that into the "did not
    // start" error instead of a dereference.
    device_ = Runtime::find_opengl_device(*document_->get_device_context());
    time_ = document_->get_time_context();
    time_->set_tempo(scene->get_beats_per_minute(), scene->get_beat_divisions(), scene->get_edit_accuracy());
    Runtime::DeviceStartS start;
    start.mode = TivaSystem::DEVICE_MODE_OFFSCREEN;
    start.width = WIDTH;
    start.height = HEIGHT;
    if (!device_ || !Runtime::start_device(*device_, scene->get_layout_width(), scene->get_layout_height(), start,
                                           document_->get_device_feedback())) {
      error = "the device did not start";
      return false;
    }
    Runtime::initialise_all(*document_);
    // Frames at 30 per second from the environment's start to end seconds (20 and 25 by default),
    // expressed in the time context's ticks, which is why the tempo is set first.
    auto schedule = Tools::FrameScheduleC::frame_rate({30, 1}, env_seconds("KELVANTO_BENCH_FROM", 20.0),
                                                      env_seconds("KELVANTO_BENCH_TO", 25.0),
                                                      time_->get_ticks_per_second(), &error);
    if (!schedule) return false;
    schedule_ = *schedule;
    return true;
  }
  // Releases the document first; by declaration order it would otherwise be destroyed after
  // renderer_, though still before session_ and factory_.
  ~SampleRunC() { document_.reset(); }

  std::int64_t frame_count() const { return schedule_.count(); }
  double start_seconds() const { return schedule_.start_seconds(); }
  // Frame k is drawn at the schedule's tick for k, so draw(0) is the schedule's first frame.
  void draw(std::int64_t k) { renderer_.render_frame(*document_->get_scene(), *device_, schedule_.tick_at(k), time_); }
  TivaSystem::OpenGLDeviceC& device() { return *device_; }

private:
  std::vector<std::uint8_t> bytes_;
  PluginClass::FactoryC factory_;
  Runtime::VideoSessionC session_;
  std::unique_ptr<Document::DocumentC> document_;
  TivaSystem::OpenGLDeviceC* device_ = nullptr;
  TivaSystem::TimeContextC* time_ = nullptr;
  Runtime::SceneRendererC renderer_;
  Tools::FrameScheduleC schedule_ = Tools::FrameScheduleC::single(0);
};

// CPU of finished child processes (ffmpeg), user and system.
double children_cpu_seconds() {
  // RUSAGE_CHILDREN covers only children that have ended and been waited for. Seconds and
  // microseconds are summed apart: 1 s 500000 µs user and 0 s 750000 µs system give 1 + 1.25 =
  // 2.25 s.
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Turns a bottom-up RGBA read-back into top-down RGB: output row y comes from input row HEIGHT - 1
// - y (row 0 from row 719) and each pixel's fourth byte is dropped. rgba must hold WIDTH x HEIGHT
// x 4 bytes; rgb ends at 1280 x 720 x 3 = 2,764,800 bytes.
void to_screen_rgb(const std::uint8_t* rgba, std::vector<std::uint8_t>& rgb) {
  rgb.resize(static_cast<std::size_t>(WIDTH) * HEIGHT * 3);
  for (std::int32_t y = 0; y < HEIGHT; ++y) {
    const std::uint8_t* src = rgba + static_cast<std::size_t>(HEIGHT - 1 - y) * WIDTH * 4;
    std::uint8_t* dst = rgb.data() + static_cast<std::size_t>(y) * WIDTH * 3;
    for (std::int32_t x = 0; x < WIDTH; ++x) {
      dst[x * 3 + 0] = src[x * 4 + 0];
      dst[x * 3 + 1] = src[x * 4 + 1];
      dst[x * 3 + 2] = src[x * 4 + 2];
    }
  }
}

void BM_DrawAlone(benchmark::State& state) {
  SampleRunC run;
  std::string error;
  if (!run.start(error)) return state.SkipWithError(error.c_str());
  // Two slots: each frame's read is queued right after its draw and collected only when both are
  // waiting, so the copy of one frame overlaps drawing the next.
  TivaSystem::PixelReadbackC readback(run.device(), 2);
  std::uint8_t seen = 0;
  // Folding the first byte into seen keeps each collected frame in use without adding per-pixel
  // work.
  const auto take = [&](const std::uint8_t* rgba, std::int32_t, std::int32_t) { seen ^= rgba[0]; };
  for (auto _ : state) {
    const auto begin = Clock::now();
    const double cpu_before = BenchSupport::process_cpu_seconds();
    for (std::int64_t k = 0; k < run.frame_count(); ++k) {
      run.draw(k);
      readback.start();
      // Frame 0 leaves one read pending; after frame 1 both slots are full, so frame 0 is
      // collected; from then on each frame collects the one before it.
      if (readback.pending() == readback.slots()) readback.finish(take);
    }
    while (readback.pending() > 0) readback.finish(take);
    // Waits for any remaining GPU work so the wall time below includes it.
    glFinish();
    const double wall = std::chrono::duration<double>(Clock::now() - begin).count();
    state.SetIterationTime(wall);
    // The whole process's CPU over wall time: 3 s of CPU in a 2 s pass gives 1.5.
    state.counters["cores_busy"] = (BenchSupport::process_cpu_seconds() - cpu_before) / wall;
  }
  benchmark::DoNotOptimize(seen);
  state.counters["frames"] = static_cast<double>(run.frame_count());
  // Frames drawn over all iterations, reported by the library as a rate; with one iteration the
  // count is the schedule's frame count.
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(run.frame_count() * state.iterations()), benchmark::Counter::kIsRate);
}
// One pass over every frame, timed by SetIterationTime rather than the library's clock.
BENCHMARK(BM_DrawAlone)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_EncodeAlone(benchmark::State& state) {
  std::vector<std::vector<std::uint8_t>> frames;
  double start_seconds = 0;
  {
    // The run lives only in this scope, so its document and device are released before ffmpeg
    // starts; only the converted frames remain.
    SampleRunC run;
    std::string error;
    if (!run.start(error)) return state.SkipWithError(error.c_str());
    start_seconds = run.start_seconds();
    std::vector<std::uint8_t> rgba;
    std::int32_t w = 0, h = 0;
    for (std::int64_t k = 0; k < run.frame_count(); ++k) {
      run.draw(k);
      // A synchronous read-back is enough here, since preparing frames is outside the timed loop;
      // w and h are not used, conversion takes WIDTH x HEIGHT.
      run.device().read_pixels(rgba, w, h);
      frames.emplace_back();
      to_screen_rgb(rgba.data(), frames.back());
    }
  }
  const std::filesystem::path out = BenchSupport::default_cache_dir() / "encode-alone.mp4";
  std::filesystem::create_directories(out.parent_path());
  Tools::VideoPipeC::SettingsS settings;
  settings.output = out.string();
  settings.width = WIDTH;
  settings.height = HEIGHT;
  settings.rate = {30, 1};
  settings.music = KELVANTO_SAMPLE_MUSIC_PATH;
  // The music starts at the part's first second, so sound and frames line up in the file.
  settings.music_offset_seconds = start_seconds;
  for (auto _ : state) {
    const auto begin = Clock::now();
    const double children_before = children_cpu_seconds();
    Tools::VideoPipeC pipe;
    std::string error;
    if (!pipe.open(settings, &error)) return state.SkipWithError(error.c_str());
    for (const auto& frame : frames)
      if (!pipe.write_frame(frame)) return state.SkipWithError("ffmpeg stopped taking frames");
    // The children reading below comes after close, since RUSAGE_CHILDREN counts ffmpeg only once
    // it has ended.
    if (!pipe.close(&error)) return state.SkipWithError(error.c_str());
    const double wall = std::chrono::duration<double>(Clock::now() - begin).count();
    state.SetIterationTime(wall);
    // ffmpeg's CPU over the pass's wall time, e.g. 12 s of CPU over 4 s gives 3.
    state.counters["cores_busy"] = (children_cpu_seconds() - children_before) / wall;
  }
  state.counters["frames"] = static_cast<double>(frames.size());
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(frames.size() * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EncodeAlone)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_PngSequenceEncodeAlone(benchmark::State& state) {
  std::vector<std::vector<std::uint8_t>> frames;
  {
    SampleRunC run;
    std::string error;
    if (!run.start(error)) return state.SkipWithError(error.c_str());
    std::vector<std::uint8_t> rgba;
    std::int32_t w = 0, h = 0;
    for (std::int64_t k = 0; k < run.frame_count(); ++k) {
      run.draw(k);
      run.device().read_pixels(rgba, w, h);
      frames.emplace_back();
      to_screen_rgb(rgba.data(), frames.back());
    }
  }
  // Totalled over all frames and iterations; with one iteration, kB_per_frame below is this total
  // divided by the frame count.
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto begin = Clock::now();
    const double cpu_before = BenchSupport::process_cpu_seconds();
    for (const auto& frame : frames) {
      PNGPlugin::PNGEncoderC::SourceS source;
      source.width = WIDTH;
      source.height = HEIGHT;
      source.channels = 3;
      source.pixels = frame;
      // The fast setting, as the render writes sequences; BM_PngEncode sets it beside the other.
      source.fast = true;
      auto encoded = PNGPlugin::PNGEncoderC::encode(source);
      if (!encoded.ok) return state.SkipWithError(encoded.error.c_str());
      bytes += encoded.bytes.size();
    }
    const double wall = std::chrono::duration<double>(Clock::now() - begin).count();
    state.SetIterationTime(wall);
    state.counters["cores_busy"] = (BenchSupport::process_cpu_seconds() - cpu_before) / wall;
  }
  state.counters["frames"] = static_cast<double>(frames.size());
  // For example 150 frames totalling 300,000,000 bytes give 300,000,000 / 1000 / 150 = 2000 kB per
  // frame.
  state.counters["kB_per_frame"] = static_cast<double>(bytes) / 1e3 / static_cast<double>(frames.size());
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(frames.size() * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PngSequenceEncodeAlone)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_PngEncode(benchmark::State& state) {
  SampleRunC run;
  std::string error;
  if (!run.start(error)) return state.SkipWithError(error.c_str());
  std::vector<std::uint8_t> rgba, rgb;
  std::int32_t w = 0, h = 0;
  // The frame halfway through the schedule, e.g. frame 75 of 150.
  run.draw(run.frame_count() / 2);
  run.device().read_pixels(rgba, w, h);
  to_screen_rgb(rgba.data(), rgb);
  PNGPlugin::PNGEncoderC::SourceS source;
  source.width = WIDTH;
  source.height = HEIGHT;
  source.channels = 3;
  source.pixels = rgb;
  // Argument 0 encodes as single frames are written, 1 with the fast setting used for sequences.
  source.fast = state.range(0) != 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto encoded = PNGPlugin::PNGEncoderC::encode(source);
    // Overwritten each iteration, so kB reports one encoding's size.
    bytes = encoded.bytes.size();
    benchmark::DoNotOptimize(encoded.bytes.data());
  }
  state.counters["kB"] = static_cast<double>(bytes) / 1e3;
}
BENCHMARK(BM_PngEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
