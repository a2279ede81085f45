// Start to first presented frame of a document shaped like a real production
// (bench/support/synthetic_production.h), against its floor: decoding the
// same PNG and LZO data in a bare single-threaded loop. Also the document
// load alone and the peak memory of the whole start. Argument 0 is the
// synthetic production, 1 the same with engine scenes.
//
// The start is what the player does: window system, document from memory,
// device (off-screen here, at the layout size), first initialisation of
// every importable and effect, one frame drawn and finished.
#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>
#include <png.h>

#include <GL/gl.h>

#include <chrono>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "composition/scene.h"
#include "composition/tiva_system/time_context.h"
#include "document/document.h"
#include "foundation/memory_policy.h"
#include "foundation/plugin_class/factory.h"
#include "opengl/opengl_device.h"
#include "plugins/builtin_classes.h"
#include "runtime/device_start.h"
#include "runtime/scene_renderer.h"
#include "runtime/video_session.h"
#include "support/memory_sampler.h"
#include "support/process_stats.h"
#include "support/synthetic_production.h"

namespace {

using Clock = std::chrono::steady_clock;

struct ProductionS {
  std::string error;
  std::vector<std::uint8_t> bytes;
  BenchSupport::StoredPicturesS pictures;
  // Pixels the pictures decode to, and the textures they become with their
  // mipmap chains.
  double decoded_bytes = 0;
};

ProductionS load_production(BenchSupport::SyntheticVariantE variant) {
  ProductionS p;
  BenchSupport::SyntheticProductionS made;
  if (!BenchSupport::synthetic_production(BenchSupport::default_cache_dir(), made, p.error, variant)) return p;
  p.bytes = BenchSupport::read_file(made.document);
  if (p.bytes.empty()) p.error = "cannot read " + made.document.string();
  if (p.error.empty()) BenchSupport::stored_pictures(p.bytes, p.pictures, p.error);
  return p;
}

// Argument 0: the pictures only; 1: with engine scenes. Each is read once.
const ProductionS& production(std::int64_t variant) {
  if (variant != 0) {
    static const ProductionS engine = load_production(BenchSupport::SyntheticVariantE::WITH_ENGINE_SCENES);
    return engine;
  }
  static const ProductionS loaded = [] {
    ProductionS p;
    BenchSupport::SyntheticProductionS made;
    if (!BenchSupport::synthetic_production(BenchSupport::default_cache_dir(), made, p.error)) return p;
    p.bytes = BenchSupport::read_file(made.document);
    if (p.bytes.empty()) p.error = "cannot read " + made.document.string();
    if (p.error.empty()) BenchSupport::stored_pictures(p.bytes, p.pictures, p.error);
    return p;
  }();
  return loaded;
}

// --- the floor: a bare decoding loop --------------------------------------

struct ReaderS {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t position;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t count) {
  auto* r = static_cast<ReaderS*>(png_get_io_ptr(png));
  if (count > r->size - r->position) png_error(png, "truncated");
  std::memcpy(out, r->data + r->position, count);
  r->position += count;
}

// Decodes to the layout the importer keeps (8-bit samples, palettes and
// small greys expanded, grey + alpha widened to RGBA, bottom row first),
// straight into the result. Returns the decoded size, 0 on failure.
std::size_t bare_png_decode(const std::vector<std::uint8_t>& file, std::vector<std::uint8_t>& pixels, int& channels) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  ReaderS reader{file.data(), file.size(), 0};
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return 0;
  }
  png_set_read_fn(png, &reader, read_from_memory);
  png_read_info(png, info);
  png_set_strip_16(png);
  png_set_expand(png);
  const int type = png_get_color_type(png, info);
  if (type == PNG_COLOR_TYPE_GRAY_ALPHA || (type == PNG_COLOR_TYPE_GRAY && png_get_valid(png, info, PNG_INFO_tRNS)))
    png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  const std::size_t pitch = png_get_rowbytes(png, info);
  channels = png_get_channels(png, info);
  pixels.resize(pitch * height);
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + pitch * (height - 1 - y);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  (void)width;
  return pixels.size();
}

struct DecodedS {
  double bytes = 0;
  // What the textures hold: the decoded pixels (three-byte ones padded to
  // four, as drivers store them) with their mipmap chains.
  double texture_bytes = 0;
};

double texture_bytes(double decoded, int channels) { return decoded * (channels == 3 ? 4.0 / 3.0 : 1.0) * 4.0 / 3.0; }

DecodedS decode_all(const BenchSupport::StoredPicturesS& pictures) {
  DecodedS decoded;
  for (const auto& file : pictures.png) {
    std::vector<std::uint8_t> pixels;
    int channels = 0;
    const double size = static_cast<double>(bare_png_decode(file, pixels, channels));
    decoded.bytes += size;
    decoded.texture_bytes += texture_bytes(size, channels);
    benchmark::DoNotOptimize(pixels.data());
  }
  for (const auto& block : pictures.lzo) {
    std::vector<std::uint8_t> pixels(block.decoded_size);
    lzo_uint produced = pixels.size();
    lzo1x_decompress_safe(block.bytes.data(), block.bytes.size(), pixels.data(), &produced, nullptr);
    decoded.bytes += static_cast<double>(produced);
    decoded.texture_bytes += texture_bytes(static_cast<double>(produced), block.bits_per_pixel / 8);
    benchmark::DoNotOptimize(pixels.data());
  }
  return decoded;
}

void BM_DecodeFloor(benchmark::State& state) {
  const ProductionS& p = production(state.range(0));
  if (!p.error.empty()) return state.SkipWithError(p.error.c_str());
  DecodedS decoded;
  double cpu = 0;
  for (auto _ : state) {
    const double before = BenchSupport::process_cpu_seconds();
    decoded = decode_all(p.pictures);
    cpu = BenchSupport::process_cpu_seconds() - before;
  }
  state.counters["process_cpu_ms"] = cpu * 1e3;
  state.counters["decoded_MB"] = decoded.bytes / 1e6;
  state.counters["pictures"] = static_cast<double>(p.pictures.png.size() + p.pictures.lzo.size());
}
BENCHMARK(BM_DecodeFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// --- the real thing --------------------------------------------------------

struct StartS {
  double seconds = 0;
  // Where the time went: window system and document, device, first
  // initialisation (uploads, programs), first frame.
  double load = 0, device = 0, initialise = 0, frame = 0;
  // CPU seconds of every thread of the process over the start, and of the
  // drawing thread (the one that loads, uploads and draws) alone.
  double cpu = 0, main_thread_cpu = 0;
  // Resident memory after each phase.
  double rss_load = 0, rss_device = 0, rss_initialise = 0, rss_frame = 0;
  // The process's own (anonymous) memory after each phase.
  double anon_load = 0, anon_device = 0, anon_initialise = 0, anon_frame = 0;
  bool ok = false;
  std::string error;
};

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Everything from nothing to the first frame finished; the teardown that
// follows is not counted.
StartS start_to_first_frame(const std::vector<std::uint8_t>& bytes) {
  // As the player's main() does before anything else.
  Foundation::MemoryPolicyC::apply();
  StartS result;
  PluginClass::FactoryC factory;
  Plugins::register_builtin_classes(factory);
  const auto begin = Clock::now();
  const double cpu_before = BenchSupport::process_cpu_seconds();
  const double thread_cpu_before = BenchSupport::thread_cpu_seconds();
  Runtime::VideoSessionC session;
  if (!session.start(&result.error)) return result;
  Document::DocumentC document(&factory);
  // As the player loads its production: the block outlives the document.
  if (document.load_from_kept_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size())) != 0) {
    result.error = "the document did not load";
    return result;
  }
  result.load = since(begin);
  result.rss_load = static_cast<double>(BenchSupport::resident_bytes());
  result.anon_load = static_cast<double>(BenchSupport::MemorySamplerC::anonymous_bytes());
  Composition::SceneC* scene = document.get_scene();
  TivaSystem::OpenGLDeviceC* device = Runtime::find_opengl_device(*document.get_device_context());
  TivaSystem::TimeContextC* time = document.get_time_context();
  time->set_tempo(scene->get_beats_per_minute(), scene->get_beat_divisions(), scene->get_edit_accuracy());
  Runtime::DeviceStartS start;
  start.mode = TivaSystem::DEVICE_MODE_OFFSCREEN;
  start.width = scene->get_layout_width();
  start.height = scene->get_layout_height();
  if (!device || !Runtime::start_device(*device, start.width, start.height, start, document.get_device_feedback())) {
    result.error = "the device did not start";
    return result;
  }
  result.device = since(begin) - result.load;
  result.rss_device = static_cast<double>(BenchSupport::resident_bytes());
  result.anon_device = static_cast<double>(BenchSupport::MemorySamplerC::anonymous_bytes());
  Runtime::initialise_all(document);
  result.initialise = since(begin) - result.load - result.device;
  result.rss_initialise = static_cast<double>(BenchSupport::resident_bytes());
  result.anon_initialise = static_cast<double>(BenchSupport::MemorySamplerC::anonymous_bytes());
  Runtime::SceneRendererC renderer;
  renderer.render_frame(*scene, *device, 0, time);
  glFinish();
  result.seconds = since(begin);
  result.cpu = BenchSupport::process_cpu_seconds() - cpu_before;
  result.main_thread_cpu = BenchSupport::thread_cpu_seconds() - thread_cpu_before;
  result.rss_frame = static_cast<double>(BenchSupport::resident_bytes());
  result.anon_frame = static_cast<double>(BenchSupport::MemorySamplerC::anonymous_bytes());
  result.frame = result.seconds - result.load - result.device - result.initialise;
  result.ok = true;
  return result;
}

void BM_StartToFirstFrame(benchmark::State& state) {
  const ProductionS& p = production(state.range(0));
  if (!p.error.empty()) return state.SkipWithError(p.error.c_str());
  for (auto _ : state) {
    const StartS s = start_to_first_frame(p.bytes);
    if (!s.ok) return state.SkipWithError(s.error.c_str());
    state.SetIterationTime(s.seconds);
    state.counters["load_ms"] = s.load * 1e3;
    state.counters["device_ms"] = s.device * 1e3;
    state.counters["initialise_ms"] = s.initialise * 1e3;
    state.counters["frame_ms"] = s.frame * 1e3;
    state.counters["process_cpu_ms"] = s.cpu * 1e3;
    state.counters["main_thread_cpu_ms"] = s.main_thread_cpu * 1e3;
  }
  state.counters["document_MB"] = static_cast<double>(p.bytes.size()) / 1e6;
}
BENCHMARK(BM_StartToFirstFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The document alone, no window system and no GL.
void BM_LoadDocument(benchmark::State& state) {
  const ProductionS& p = production(state.range(0));
  if (!p.error.empty()) return state.SkipWithError(p.error.c_str());
  PluginClass::FactoryC factory;
  Plugins::register_builtin_classes(factory);
  for (auto _ : state) {
    Document::DocumentC document(&factory);
    if (document.load_from_kept_memory(p.bytes.data(), static_cast<std::uint32_t>(p.bytes.size())) != 0)
      return state.SkipWithError("the document did not load");
    benchmark::DoNotOptimize(document.get_scene());
  }
}
BENCHMARK(BM_LoadDocument)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

// Peak resident memory over the whole start, counted from before the
// document was in memory, against the budget: the document, the textures
// (with their mipmap chains, three-byte pixels padded to four as the
// driver keeps them) and 64 MiB.
void BM_StartPeakMemory(benchmark::State& state) {
  const ProductionS& p = production(state.range(0));
  if (!p.error.empty()) return state.SkipWithError(p.error.c_str());
  DecodedS decoded;
  for (auto _ : state) {
    if (decoded.bytes == 0) {
      state.PauseTiming();
      decoded = decode_all(p.pictures);
      state.ResumeTiming();
    }
    // The document block is resident already; it is part of the budget and
    // of the figure alike. The figure is the process's own (anonymous)
    // memory; the libraries' file-backed pages (the driver's code) are
    // reported beside it, and the whole resident set's peak too.
    const double before = static_cast<double>(BenchSupport::resident_bytes());
    const double anonymous_before = static_cast<double>(BenchSupport::MemorySamplerC::anonymous_bytes());
    const double file_before = static_cast<double>(BenchSupport::MemorySamplerC::file_bytes());
    if (!BenchSupport::reset_peak_resident()) return state.SkipWithError("the kernel cannot reset the peak");
    BenchSupport::MemorySamplerC sampler;
    const StartS s = start_to_first_frame(p.bytes);
    sampler.stop();
    if (!s.ok) return state.SkipWithError(s.error.c_str());
    const double peak = static_cast<double>(BenchSupport::peak_resident_bytes()) - before;
    const double document = static_cast<double>(p.bytes.size());
    state.counters["peak_MB"] =
        (static_cast<double>(sampler.peak_anonymous_bytes()) - anonymous_before + document) / 1e6;
    state.counters["resident_peak_MB"] = (peak + document) / 1e6;
    state.counters["file_backed_MB"] = static_cast<double>(sampler.peak_file_bytes()) / 1e6;
    state.counters["file_backed_added_MB"] = (static_cast<double>(sampler.peak_file_bytes()) - file_before) / 1e6;
    // Where it goes, on the same scale: after the load, the device's start,
    // the first initialisation and the first frame.
    state.counters["after_load_MB"] = (s.rss_load - before + document) / 1e6;
    state.counters["after_device_MB"] = (s.rss_device - before + document) / 1e6;
    state.counters["after_initialise_MB"] = (s.rss_initialise - before + document) / 1e6;
    state.counters["after_frame_MB"] = (s.rss_frame - before + document) / 1e6;
    state.counters["own_after_load_MB"] = (s.anon_load - anonymous_before + document) / 1e6;
    state.counters["own_after_device_MB"] = (s.anon_device - anonymous_before + document) / 1e6;
    state.counters["own_after_initialise_MB"] = (s.anon_initialise - anonymous_before + document) / 1e6;
    state.counters["own_after_frame_MB"] = (s.anon_frame - anonymous_before + document) / 1e6;
  }
  const double textures = decoded.texture_bytes;
  state.counters["document_MB"] = static_cast<double>(p.bytes.size()) / 1e6;
  state.counters["textures_MB"] = textures / 1e6;
  state.counters["budget_MB"] = (static_cast<double>(p.bytes.size()) + textures) / 1e6 + 64.0 * 1.048576;
}
BENCHMARK(BM_StartPeakMemory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
