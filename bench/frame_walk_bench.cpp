// What the player itself spends on a frame, apart from drawing.
//
// BM_RecordingWalk: the frame walk over the synthetic production's scene
// (one layer of 43 effects, 3 of them post-process passes) into a recording
// device, every effect evaluating every parameter it has at its local time
// instead of drawing. The effects are the document's own, loaded by their
// real classes; only do_frame (and the post-process buffer, which would
// need a context) is replaced. Pictures are not decoded: the walk never
// looks at them.
//
// BM_SampleFrame: the sample production drawn through the real device,
// the CPU time of the drawing thread per frame. Run it with GALLIUM_NOOP=1
// (scripts/bench does) and Mesa keeps its GL front end but drops the
// renderer, so the figure is the player's own work plus the driver's API
// layer; without it the figure includes llvmpipe's share of the thread.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "composition/gizmo.h"
#include "composition/layer.h"
#include "composition/param_color.h"
#include "composition/param_file.h"
#include "composition/param_float.h"
#include "composition/param_int.h"
#include "composition/param_quat.h"
#include "composition/param_vector2.h"
#include "composition/param_vector3.h"
#include "composition/scene.h"
#include "composition/tiva_system/time_context.h"
#include "document/document.h"
#include "fileio/chunk_loop.h"
#include "foundation/plugin_class/factory.h"
#include "opengl/opengl_device.h"
#include "plugins/builtin_classes.h"
#include "plugins/image/image_effect.h"
#include "plugins/shaderpost/shader_post_effect.h"
#include "runtime/device_start.h"
#include "runtime/scene_renderer.h"
#include "runtime/video_session.h"
#include "support/process_stats.h"
#include "support/recording_device.h"
#include "support/synthetic_production.h"
#include "support/test_classes.h"

namespace {

using namespace Composition;

// Reads every parameter of every gizmo at t, as drawing reads them.
void evaluate_parameters(EffectI& effect, std::int32_t t) {
  // Walks the gizmos and their parameters in index order, skipping null gizmos, and passes each
  // value read to DoNotOptimize so the compiler cannot drop the evaluation that drawing would do.
  for (int g = 0; g < effect.get_gizmo_count(); ++g) {
    GizmoI* gizmo = effect.get_gizmo(g);
    if (!gizmo) continue;
    for (int p = 0; p < gizmo->get_param_count(); ++p) {
      ParamI* param = gizmo->get_param(p);
      // A null parameter is switched on 0 rather than dereferenced; a type without a case here is
      // not read at all.
      switch (param ? param->get_type() : 0) {
        case PARAM_TYPE_INT: {
          std::int32_t v = 0;
          // Each cast relies on get_type naming the concrete class of the parameter; a mismatch
          // between the two would read through the wrong type.
          static_cast<ParamIntC*>(param)->get_value(t, v);
          benchmark::DoNotOptimize(v);
          break;
        }
        case PARAM_TYPE_FLOAT: {
          float v = 0;
          static_cast<ParamFloatC*>(param)->get_value(t, v);
          benchmark::DoNotOptimize(v);
          break;
        }
        case PARAM_TYPE_VECTOR2: {
          TivaTypes::Vector2C v;
          static_cast<ParamVector2C*>(param)->get_value(t, v);
          benchmark::DoNotOptimize(v);
          break;
        }
        case PARAM_TYPE_VECTOR3: {
          TivaTypes::Vector3C v;
          static_cast<ParamVector3C*>(param)->get_value(t, v);
          benchmark::DoNotOptimize(v);
          break;
        }
        case PARAM_TYPE_COLOR: {
          ColorC v;
          static_cast<ParamColorC*>(param)->get_value(t, v);
          benchmark::DoNotOptimize(v);
          break;
        }
        case PARAM_TYPE_QUAT: {
          TivaTypes::QuatC v;
          static_cast<ParamQuatC*>(param)->get_value(t, v);
          benchmark::DoNotOptimize(v);
          break;
        }
        case PARAM_TYPE_FILE: {
          Import::FileHandleC* file = nullptr;
          std::int32_t local = 0;
          // File parameters yield both a handle and a local time; only the handle is kept alive
          // for the optimiser.
          static_cast<ParamFileC*>(param)->get_file(t, file, local);
          benchmark::DoNotOptimize(file);
          break;
        }
        default: break;
      }
    }
  }
}

// Keeps the image effect's own loading and parameters but swaps drawing for the parameter walk;
// create returns this class, so copies the factory makes stay walkers.
class WalkImageEffectC : public ImagePlugin::ImageEffectC {
public:
  Edit::DataBlockI* create() override { return new WalkImageEffectC; }
  // Calls EffectI::initialise directly, bypassing the image effect's own initialisation, and
  // always passes 1 whatever the caller gives.
  void initialise(int, TivaSystem::DemoInterfaceC* demo) override { Composition::EffectI::initialise(1, demo); }
  void do_frame(std::int32_t t) override { evaluate_parameters(*this, t); }
};

class WalkPostEffectC : public ShaderPostPlugin::ShaderPostEffectC {
public:
  Edit::DataBlockI* create() override { return new WalkPostEffectC; }
  // The cast assumes the document's graphics device is a RecordingDeviceC, which holds only
  // because BM_RecordingWalk registers that class under the OpenGL device id.
  void initialise(int, TivaSystem::DemoInterfaceC* demo) override {
    Composition::EffectI::initialise(1, demo);
    auto* device = static_cast<TestSupport::RecordingDeviceC*>(
        demo->get_device_context()->find_device_by_family(PluginClass::SUPERCLASS_GRAPHICSDEVICE));
    buffer_.reset(device->create_graphics_buffer());
    buffer_->init(0, 1280, 720);
  }
  void do_frame(std::int32_t t) override { evaluate_parameters(*this, t); }
  // Null until initialise has run, since the buffer is made there.
  TivaSystem::GraphicsBufferI* get_render_buffer() override { return buffer_.get(); }

private:
  // Owned by the effect and released with it.
  std::unique_ptr<TivaSystem::GraphicsBufferI> buffer_;
};

// Pictures whose stored data is skipped: the walk never draws them.
class UndecodedPictureC : public Import::ImportableImageI {
public:
  Edit::DataBlockI* create() override { return new UndecodedPictureC; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI*) override { return nullptr; }
  void copy(Edit::EditableI*) override {}
  void restore(Edit::EditableI*) override {}
  int save(FileIO::SaveC*) override { return 0; }
  // The callback accepts every chunk without reading it, so the stored data is passed over;
  // reaching IO_END counts as success, and any other code is returned as it came.
  int load(FileIO::LoadC* load) override {
    const int r = FileIO::for_each_chunk(*load, [](std::uint32_t, std::uint32_t) { return FileIO::IO_OK; });
    return r == FileIO::IO_END ? FileIO::IO_OK : r;
  }
  const char* get_file_name() override { return ""; }
  void set_file_name(const char*) override {}
  PluginClass::SuperClassIdC get_super_class_id() override { return PluginClass::SUPERCLASS_IMAGE; }
  PluginClass::ClassIdC get_class_id() override { return PluginClass::CLASS_PNG_IMPORT; }
  const char* get_class_name() override { return "PNG Image"; }
  std::string get_info_text() override { return {}; }
  PluginClass::ClassIdC get_default_effect() override { return PluginClass::CLASS_IMAGE_EFFECT; }
  // Reports a fixed 256 by 256, 32-bit picture with no pixel data behind it (get_data gives null).
  float get_width() override { return 256; }
  float get_height() override { return 256; }
  int get_data_width() override { return 256; }
  int get_data_height() override { return 256; }
  int get_data_pitch() override { return 256; }
  TivaTypes::BBox2C get_tex_rect() override { return {{0, 0}, {1, 1}}; }
  int get_data_bpp() override { return 32; }
  std::uint8_t* get_data() override { return nullptr; }
  void bind_texture(TivaSystem::GraphicsDeviceI*, int, std::uint32_t) override {}
};

void BM_RecordingWalk(benchmark::State& state) {
  BenchSupport::SyntheticProductionS made;
  std::string error;
  // Builds the synthetic production or reuses it from the cache; on failure the benchmark is
  // skipped with the builder's message.
  if (!BenchSupport::synthetic_production(BenchSupport::default_cache_dir(), made, error))
    return state.SkipWithError(error.c_str());
  const std::vector<std::uint8_t> bytes = BenchSupport::read_file(made.document);

  // The real classes, but the effects' drawing, the pictures and the
  // device replaced: the first class registered under an id is the one the
  // factory makes.
  PluginClass::FactoryC factory;
  // The descriptors are locals registered by address, so they must stay alive for the whole
  // benchmark, the loaded document included.
  TestClasses::DescC<WalkImageEffectC> image(PluginClass::CLASS_IMAGE_EFFECT, PluginClass::SUPERCLASS_EFFECT, "Image");
  TestClasses::DescC<WalkPostEffectC> post(PluginClass::CLASS_SHADERPOST_EFFECT,
                                           PluginClass::SUPERCLASS_EFFECT_POSTPROCESS, "ShaderPost");
  TestClasses::DescC<UndecodedPictureC> picture(PluginClass::CLASS_PNG_IMPORT, PluginClass::SUPERCLASS_IMAGE,
                                                "PNG Image");
  TestClasses::DescC<TestSupport::RecordingDeviceC> device(
      PluginClass::CLASS_OPENGL_DEVICE, PluginClass::SUPERCLASS_GRAPHICSDEVICE, "OpenGL Device Driver");
  factory.register_class(&image);
  factory.register_class(&post);
  factory.register_class(&picture);
  factory.register_class(&device);
  // Built-ins go in after the four replacements so that, under a shared id, the replacement is the
  // one made.
  Plugins::register_builtin_classes(factory);

  Document::DocumentC document(&factory);
  if (document.load_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size())) != 0)
    return state.SkipWithError("the document did not load");
  // The device the document created is the recording one because of the registration above.
  auto* recorder = static_cast<TestSupport::RecordingDeviceC*>(
      document.get_device_context()->find_device_by_family(PluginClass::SUPERCLASS_GRAPHICSDEVICE));
  SceneC* scene = document.get_scene();
  // The time context takes the scene's tempo before effects are initialised and frames are walked.
  document.get_time_context()->set_tempo(scene->get_beats_per_minute(), scene->get_beat_divisions(),
                                         scene->get_edit_accuracy());
  scene->initialise_effects(1, document.get_demo_interface());

  int effects = 0;
  // Totals effects over every layer, only for the reported counter.
  for (int l = 0; l < scene->get_layer_count(); ++l) effects += scene->get_layer(l)->get_effect_count();
  Runtime::SceneRendererC renderer;
  // Ticks per 60 Hz frame; with 960 ticks per second that is 16 ticks.
  const double ticks_per_frame = document.get_time_context()->get_ticks_per_second() / 60.0;
  std::int64_t frame = 0;
  for (auto _ : state) {
    // Cycles through 3600 frames, one minute at 60 Hz; with 16 ticks per frame, iteration 3601
    // maps to frame 1 and t = 16.
    const auto t = static_cast<std::int32_t>(static_cast<double>(frame % 3600) * ticks_per_frame);
    renderer.render_frame(*scene, *recorder, t, document.get_time_context());
    // Clearing the log each frame keeps it from growing across iterations, so each frame records
    // into the same empty log.
    recorder->log().clear();
    ++frame;
  }
  // The budget is one 60 Hz frame, about 16666.7 microseconds, for comparison with the measured
  // time.
  state.counters["effects"] = effects;
  state.counters["frame_budget_us"] = 1e6 / 60.0;
}
BENCHMARK(BM_RecordingWalk)->Unit(benchmark::kMicrosecond);

void BM_SampleFrame(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = BenchSupport::read_file(KELVANTO_SAMPLE_DOCUMENT_PATH);
  // An empty read means the sample file is absent or unreadable; the benchmark is skipped rather
  // than loading nothing.
  if (bytes.empty()) return state.SkipWithError("the sample production has not been built");
  PluginClass::FactoryC factory;
  Plugins::register_builtin_classes(factory);
  Runtime::VideoSessionC session;
  std::string error;
  // The video session is started before the document loads and is kept alive, as a local, through
  // the whole benchmark.
  if (!session.start(&error)) return state.SkipWithError(error.c_str());
  Document::DocumentC document(&factory);
  if (document.load_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size())) != 0)
    return state.SkipWithError("the sample did not load");
  SceneC* scene = document.get_scene();
  TivaSystem::OpenGLDeviceC* device = Runtime::find_opengl_device(*document.get_device_context());
  TivaSystem::TimeContextC* time = document.get_time_context();
  time->set_tempo(scene->get_beats_per_minute(), scene->get_beat_divisions(), scene->get_edit_accuracy());
  Runtime::DeviceStartS start;
  start.mode = TivaSystem::DEVICE_MODE_OFFSCREEN;
  start.width = 1280;
  start.height = 720;
  // The null check on the device comes first, so start_device is only reached with a device; it
  // starts off screen at 1280 by 720 with the scene's layout size passed beside it.
  if (!device || !Runtime::start_device(*device, scene->get_layout_width(), scene->get_layout_height(), start,
                                        document.get_device_feedback()))
    return state.SkipWithError("the device did not start");
  // Every importable and effect is initialised once before any frame is drawn.
  Runtime::initialise_all(document);
  Runtime::SceneRendererC renderer;
  const double ticks_per_frame = time->get_ticks_per_second() / 60.0;
  // Length of the production in 60 Hz frames, truncated.
  const std::int64_t frames = static_cast<std::int64_t>(scene->get_length() / ticks_per_frame);
  std::int64_t frame = 0;
  double thread_cpu = 0;
  for (auto _ : state) {
    // Spread over the whole production, so every part of it counts.
    const auto t = static_cast<std::int32_t>(static_cast<double>((frame * 37) % frames) * ticks_per_frame);
    // Only render_frame's thread CPU time is summed; glFinish lies outside that span, but its wait
    // still falls within the iteration's wall time.
    const double before = BenchSupport::thread_cpu_seconds();
    renderer.render_frame(*scene, *device, t, time);
    thread_cpu += BenchSupport::thread_cpu_seconds() - before;
    glFinish();
    ++frame;
  }
  // Mean thread CPU per frame in microseconds; frame equals the number of iterations run.
  state.counters["thread_cpu_us"] = thread_cpu / static_cast<double>(frame) * 1e6;
  const char* noop = std::getenv("GALLIUM_NOOP");
  // Counts as set when GALLIUM_NOOP is non-empty and its first character is not '0': "1" gives 1,
  // while "0", "" and "01" give 0.
  state.counters["no_renderer"] = noop && *noop && *noop != '0' ? 1 : 0;
  state.counters["frame_budget_us"] = 1e6 / 60.0;
}
BENCHMARK(BM_SampleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
