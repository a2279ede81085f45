// Frames of engine scenes drawn off-screen (256 x 256) through a real
// OpenGL device: boxes from the shared buffer pools, a morphing mesh, the
// metaball surface and a light's full particle stream. Each frame is the
// engine effect's work on a scene (update, then render) followed by
// glFinish, so the renderer's own time is counted. Needs a display: run
// under xvfb-run on a machine without one.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdio>
#include <memory>
#include <string>

#include "composition/import/file_list.h"
#include "composition/param_file.h"
#include "composition/param_int.h"
#include "composition/tiva_system/graphics_device.h"
#include "document/document.h"
#include "engine/engine_test_scenes.h"
#include "engine/light.h"
#include "engine/scene.h"
#include "engine/shader_program_resolver.h"
#include "foundation/plugin_class/factory.h"
#include "platform/video/video_system.h"
#include "plugins/builtin_classes.h"
#include "plugins/png/png_encoder.h"
#include "plugins/png/png_import.h"
#include "plugins/shader/shader_import.h"

namespace {

using namespace DemoEngine;

// Width and height of the off-screen target; view() uses the same value for the viewport.
constexpr int SIZE = 256;

// The material colour, shaded by how much the surface faces the viewer.
constexpr const char* FLAT_PROGRAM =
    "#version 130\nin vec3 Vertex;\nin vec3 Normal;\nuniform vec4 DiffuseColor;\nout vec4 colour;\n"
    "void main() { colour = DiffuseColor * (0.5 + 0.5 * normalize(gl_NormalMatrix * Normal).z);\n"
    "  gl_Position = gl_ModelViewProjectionMatrix * vec4(Vertex, 1.0); }\n"
    "//SPLIT\n#version 130\nin vec4 colour;\nout vec4 MyFragColor;\nvoid main() { MyFragColor = colour; }\n";

// One off-screen device for the whole run.
struct Context {
  PluginClass::FactoryC factory;
  std::unique_ptr<Document::DocumentC> document;
  TivaSystem::GraphicsDeviceI* device = nullptr;
  Import::FileHandleC* program = nullptr;
  Import::FileHandleC* picture = nullptr;
  // Set only at the end of the constructor, after every step; each benchmark skips when it is
  // false.
  bool ok = false;

  // Builds everything once, in order: video, the class factory, a document, an OpenGL device from
  // the factory added to the document's device context, then initialised off-screen at SIZE x SIZE
  // and made current before the shader and picture files are added. A failed video start or device
  // init returns early, leaving ok false.
  Context() {
    std::string error;
    if (!Platform::init_video(&error)) {
      std::fprintf(stderr, "no video: %s\n", error.c_str());
      return;
    }
    Plugins::register_builtin_classes(factory);
    document = std::make_unique<Document::DocumentC>(&factory);
    // The cast takes the factory's object for this class as a GraphicsDeviceI.
    device = static_cast<TivaSystem::GraphicsDeviceI*>(factory.create(PluginClass::CLASS_OPENGL_DEVICE));
    document->get_device_context()->add_device(device);
    if (!device->init(nullptr, nullptr, 0, TivaSystem::DEVICE_MODE_OFFSCREEN, SIZE, SIZE, 0, nullptr)) return;
    device->activate();
    auto* shader = new ShaderPlugin::ShaderImportC;
    shader->set_source(FLAT_PROGRAM);
    program = document->get_file_list()->add_file(shader, nullptr);
    // Four RGBA pixels, 2 x 2 x 4 = 16 bytes, all 255.
    const std::uint8_t white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    PNGPlugin::PNGEncoderC::SourceS source;
    source.width = source.height = 2;
    source.channels = 4;
    source.pixels = white;
    auto* png = new PNGPlugin::PNGImportC;
    // The encoded 2 x 2 picture becomes the import's frame; picture later serves as the particle
    // texture.
    png->add_png_frame(PNGPlugin::PNGEncoderC::encode(source).bytes);
    picture = document->get_file_list()->add_file(png, nullptr);
    png->initialise(1, document->get_demo_interface());
    ok = true;
  }

  // Each benchmark's scene, at 60 composition ticks per second so each step of t in frame() is a
  // sixtieth of a second, drawing through the shared device and the one program resolver.
  std::unique_ptr<Scene> make_scene() {
    auto scene = std::make_unique<Scene>();
    scene->set_time_base(1, 60);
    scene->set_composition_ticks_per_second(60);
    scene->set_debug_output({});
    scene->set_demo_interface(document->get_demo_interface());
    scene->set_device(device);
    scene->set_program_resolver(&ShaderProgramResolver::instance());
    return scene;
  }

  // A perspective view of the box [-half, half]³ from far down -z.
  static void view(double half) {
    // Near plane 1 with edges at ±1 gives a 90° view, reaching ±d at distance d. The camera sits
    // 2.2 × half back and the box's near face 1.2 × half away, covered to ±1.2 × half: half = 5
    // puts the camera at z = -11, showing ±6 at the face. Far 10000 keeps view(400), 880 away,
    // inside.
    glViewport(0, 0, SIZE, SIZE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -1, 1, 1, 10000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(0, 0, -2.2 * half);
  }

  // The scene's frame at t, as the engine effect draws it.
  static void frame(Scene& scene, std::int32_t t) {
    // Clears both buffers, sets the scene's time and updates it at t, enables depth testing before
    // every render, and glFinish makes the timed iteration wait for the GPU.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene.set_current_time(t);
    scene.update(t);
    glEnable(GL_DEPTH_TEST);
    scene.render();
    glFinish();
  }
};

Context& context() {
  // Built by the first benchmark that asks and kept for the whole run, so every benchmark draws
  // through the same device and files.
  static Context c;
  return c;
}

void BM_BoxesFromBuffers(benchmark::State& state) {
  Context& c = context();
  if (!c.ok) return state.SkipWithError("no OpenGL context");
  auto scene = c.make_scene();
  const std::int32_t material = EngineTest::add_material(*scene, c.program, {1, 0.5f, 0.25f});
  const int side = static_cast<int>(state.range(0));
  // Box i sits at column i % side, row i / side, shifted by side / 2: with side 8, box 0 is at
  // (-4, -4) and box 63 at (3, 3); each box is its own mesh.
  for (int i = 0; i < side * side; ++i) {
    Mesh* box = EngineTest::add_mesh(*scene);
    EngineTest::set_box(*box->add_part(), material, {0, 0, 0}, 0.4f);
    EngineTest::add_node(*scene, "Box" + std::to_string(i),
                         {static_cast<float>(i % side) - side / 2.0f, static_cast<float>(i / side) - side / 2.0f, 0},
                         box);
  }
  scene->link_objects();
  scene->attach_gizmos();
  // Half-size side / 2 + 1 frames the grid with a margin: side 32 gives 17.
  Context::view(side / 2.0 + 1);
  std::int32_t t = 0;
  for (auto _ : state) Context::frame(*scene, ++t);
  state.counters["boxes"] = side * side;
  // Entries in the scene's vertex and index pools after the timed frames.
  state.counters["pool buffers"] =
      static_cast<double>(scene->get_vertex_pool().get_entries().size() + scene->get_index_pool().get_entries().size());
}
BENCHMARK(BM_BoxesFromBuffers)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_MorphingBox(benchmark::State& state) {
  Context& c = context();
  if (!c.ok) return state.SkipWithError("no OpenGL context");
  auto scene = c.make_scene();
  const std::int32_t material = EngineTest::add_material(*scene, c.program);
  Mesh* small = EngineTest::add_mesh(*scene);
  EngineTest::set_box(*small->add_part(), material, {0, 0, 0}, 1);
  Mesh* large = EngineTest::add_mesh(*scene);
  EngineTest::set_box(*large->add_part(), material, {0, 0, 0}, 3);
  Node* node = EngineTest::add_node(*scene, "Morpher", {0, 0, 0}, small);
  // Morph keys at times 0 and 60, from the size-1 box to the size-3 one; ++t % 60 below runs 1 ..
  // 59 then 0, so every frame stays within the track.
  node->tracks().morph = {{0, small->get_index()}, {60, large->get_index()}};
  node->link_morph_keys();
  scene->link_objects();
  scene->attach_gizmos();
  Context::view(4);
  std::int32_t t = 0;
  for (auto _ : state) Context::frame(*scene, ++t % 60);
}
BENCHMARK(BM_MorphingBox)->Unit(benchmark::kMillisecond);

void BM_MetaballMesh(benchmark::State& state) {
  Context& c = context();
  if (!c.ok) return state.SkipWithError("no OpenGL context");
  auto scene = c.make_scene();
  Mesh* mesh = EngineTest::add_mesh(*scene);
  EngineTest::set_box(*mesh->add_part(), EngineTest::add_material(*scene, c.program), {0, 0, 0}, 1);
  EngineTest::add_node(*scene, "metaballs", {0, 0, 0}, mesh);
  scene->link_objects();
  scene->attach_gizmos();
  Context::view(400);
  std::int32_t t = 0;
  for (auto _ : state) Context::frame(*scene, ++t);
}
BENCHMARK(BM_MetaballMesh)->Unit(benchmark::kMillisecond);

void BM_ParticleStream(benchmark::State& state) {
  Context& c = context();
  if (!c.ok) return state.SkipWithError("no OpenGL context");
  auto scene = c.make_scene();
  Node* node = EngineTest::add_omni(*scene, "parti01", {0, 0, 0}, {1, 1, 1, 1});
  scene->link_objects();
  scene->attach_gizmos();
  Composition::AutoGizmoC* a = static_cast<Light*>(node->get_object())->get_attributes_gizmo();
  // Both parameters are set at time 0: the 2 x 2 white picture as the particle texture and the
  // argument, 100 or 5000, as the particle count.
  static_cast<Composition::ParamFileC*>(a->get_param_by_id(LIGHT_PARTICLE_TEXTURE))->set_file(0, c.picture);
  static_cast<Composition::ParamIntC*>(a->get_param_by_id(LIGHT_PARTICLE_COUNT))
      ->set_value(0, static_cast<std::int32_t>(state.range(0)));
  Context::view(60);
  std::int32_t t = 0;
  for (auto _ : state) Context::frame(*scene, ++t);
  state.counters["particles"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ParticleStream)->Arg(100)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
