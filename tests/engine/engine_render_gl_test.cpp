// Engine scenes drawn with a real context, one pixel per unit: the shared
// buffer pools and their release, light glows, a particle burst from the
// engine's random sequence, the metaball surface, morphing between meshes,
// and the additive blend an "OpacityMap" picture switches on.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "composition/import/file_list.h"
#include "composition/param_file.h"
#include "composition/param_float.h"
#include "composition/param_int.h"
#include "engine/buffer_pool.h"
#include "engine/engine_test_scenes.h"
#include "engine/light.h"
#include "engine/scene.h"
#include "engine/shader_program_resolver.h"
#include "foundation/random.h"
#include "platform/video/video_system.h"
#include "plugins/engine/engine_effect.h"
#include "plugins/engine/rmd_import.h"
#include "plugins/png/png_encoder.h"
#include "plugins/png/png_import.h"
#include "plugins/shader/shader_import.h"
#include "support/offscreen_gl_fixture.h"

namespace {

using namespace DemoEngine;
using namespace Composition;
using EngineTest::add_material;
using EngineTest::add_mesh;
using EngineTest::add_node;
using EngineTest::add_omni;

// One colour from the material, no lighting.
constexpr const char* FLAT_PROGRAM =
    "#version 130\nin vec3 Vertex;\nin vec3 Normal;\nuniform vec4 DiffuseColor;\nout vec4 colour;\n"
    "void main() { colour = DiffuseColor; gl_Position = gl_ModelViewProjectionMatrix * vec4(Vertex, 1.0); }\n"
    "//SPLIT\n#version 130\nin vec4 colour;\nout vec4 MyFragColor;\nvoid main() { MyFragColor = colour; }\n";

// The material colour through an "OpacityMap" sampler that never changes
// it (alpha at most 1), so the sampler stays active.
constexpr const char* OPACITY_PROGRAM =
    "#version 130\nin vec3 Vertex;\nin vec2 Texture;\nout vec2 uv;\n"
    "void main() { uv = Texture; gl_Position = gl_ModelViewProjectionMatrix * vec4(Vertex, 1.0); }\n"
    "//SPLIT\n#version 130\nuniform vec4 DiffuseColor;\nuniform sampler2D OpacityMap;\nin vec2 uv;\n"
    "out vec4 MyFragColor;\n"
    "void main() { MyFragColor = vec4(DiffuseColor.rgb, max(texture(OpacityMap, uv).a, 1.0)); }\n";

// Looks up a GL entry point by name through the platform layer and casts it to the function
// pointer type F; callers assert the result is non-null before they call through it.
template <typename F>
F gl_entry(const char* name) {
  return reinterpret_cast<F>(Platform::gl_proc_address(name));
}

// Each test gets an offscreen context from the base fixture and a fresh scene, scene_, set up the
// way the engine effect sets one up; tests that need several independent scenes call make_scene
// themselves.
class EngineGlTest : public OffscreenGlTest {
protected:
  void SetUp() override {
    OffscreenGlTest::SetUp();
    scene_ = make_scene();
    // Starts every test from a cleared depth buffer, so depth left by an earlier draw cannot hide
    // this test's geometry.
    glClear(GL_DEPTH_BUFFER_BIT);
  }
  // Drops the fixture's scene through the base fixture's release hook.
  void release_objects() override { scene_.reset(); }

  // Builds a scene with a time base of 1/100 and 100 composition ticks per second, so a time of 50
  // is half a second; it has silent debug output and is wired to the test's demo interface, device
  // and the shared program resolver.
  std::unique_ptr<Scene> make_scene() {
    auto scene = std::make_unique<Scene>();
    scene->set_time_base(1, 100);
    scene->set_composition_ticks_per_second(100);
    scene->set_debug_output({});
    scene->set_demo_interface(demo());
    scene->set_device(device_);
    scene->set_program_resolver(&ShaderProgramResolver::instance());
    return scene;
  }

  // Wraps the shader source, with both of its stages in one string, in a shader importer and adds
  // it to the document's file list; materials take the returned handle as their program.
  Import::FileHandleC* add_program(const char* source) {
    auto* shader = new ShaderPlugin::ShaderImportC;
    shader->set_file_name("test.shader");
    shader->set_source(source);
    return document_->get_file_list()->add_file(shader, nullptr);
  }

  // A 2 x 2 picture of one RGBA colour, uploaded.
  Import::FileHandleC* add_picture(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    // 16 bytes: four pixels of RGBA, all the same colour.
    const std::vector<std::uint8_t> pixels = {r, g, b, a, r, g, b, a, r, g, b, a, r, g, b, a};
    PNGPlugin::PNGEncoderC::SourceS source;
    source.width = 2;
    source.height = 2;
    source.channels = 4;
    source.pixels = pixels;
    auto encoded = PNGPlugin::PNGEncoderC::encode(source);
    EXPECT_TRUE(encoded.ok) << encoded.error;
    auto* png = new PNGPlugin::PNGImportC;
    png->set_file_name("picture.png");
    EXPECT_TRUE(png->add_png_frame(encoded.bytes));
    Import::FileHandleC* file = document_->get_file_list()->add_file(png, nullptr);
    // Initialising after the file is listed uploads the picture.
    png->initialise(1, demo());
    return file;
  }

  // What a frame of the engine effect does with the scene at t.
  void draw(Scene& scene, std::int32_t t) {
    // The time is set before update so the update and render both see t.
    scene.set_current_time(t);
    scene.update(t);
    scene.render();
  }

  // Symmetric orthographic view of ±half in x and y, with depth -1000..1000 so nothing in the
  // tests is clipped; modelview is reset to identity.
  static void ortho(double half) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-half, half, -half, half, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }

  // Alpha is ignored; only the three colour channels must be zero.
  static bool is_black(const Pixel& p) { return p[0] == 0 && p[1] == 0 && p[2] == 0; }

  std::unique_ptr<Scene> scene_;
};

::testing::AssertionResult near(const std::array<int, 4>& got, int r, int g, int b, int tolerance = 1) {
  // Each colour channel may differ by up to tolerance, default 1, to allow for rounding such as
  // 0.5 * 255 = 127.5 reading as 128; alpha is not checked.
  if (std::abs(got[0] - r) <= tolerance && std::abs(got[1] - g) <= tolerance && std::abs(got[2] - b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got[0] << ", " << got[1] << ", " << got[2] << "), want (" << r
                                       << ", " << g << ", " << b << ")";
}

// A 700 KB piece is 716800 bytes, so two do not fit in one 1048576-byte (0x100000) buffer. A 300
// KB piece (307200) fits after the first, ending at 1024000. A 2 MB piece gets a buffer of exactly
// its size. A zero-byte piece gets buffer 0. That makes three entries.
TEST_F(EngineGlTest, PoolsShareMegabyteBuffersAndGiveLargerDataItsOwn) {
  auto is_buffer = gl_entry<PFNGLISBUFFERPROC>("glIsBuffer");
  auto parameter = gl_entry<PFNGLGETBUFFERPARAMETERIVPROC>("glGetBufferParameteriv");
  ASSERT_TRUE(is_buffer && parameter);
  auto size_of = [&](GLuint name) {
    GLint size = 0;
    GLExt::glBindBuffer(GL_ARRAY_BUFFER, name);
    parameter(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    return size;
  };
  // Names are copied out before the pool's scope ends, so they can be checked after the pool's
  // destructor has run.
  std::vector<GLuint> names;
  {
    BufferPool pool(BufferPool::TargetE::VERTICES);
    const std::vector<std::uint8_t> kb700(700 * 1024, 1), kb300(300 * 1024, 2), mb2(2 * 1024 * 1024, 3);
    const BufferPool::PlacementS a = pool.place(kb700.data(), kb700.size());
    const BufferPool::PlacementS b = pool.place(kb700.data(), kb700.size());
    const BufferPool::PlacementS c = pool.place(kb300.data(), kb300.size());
    const BufferPool::PlacementS d = pool.place(mb2.data(), mb2.size());
    ASSERT_NE(a.buffer, 0u);
    EXPECT_NE(b.buffer, a.buffer) << "two 700 KB pieces do not share a megabyte";
    EXPECT_EQ(b.offset, 0);
    EXPECT_EQ(c.buffer, a.buffer) << "the first buffer with room";
    EXPECT_EQ(c.offset, 700 * 1024);
    EXPECT_NE(d.buffer, a.buffer);
    EXPECT_NE(d.buffer, b.buffer);
    EXPECT_EQ(size_of(a.buffer), 0x100000);
    EXPECT_EQ(size_of(d.buffer), 2 * 1024 * 1024) << "a buffer of its own size";
    EXPECT_EQ(pool.place(kb300.data(), 0).buffer, 0u) << "nothing to place";
    ASSERT_EQ(pool.get_entries().size(), 3u);
    for (const auto& e : pool.get_entries()) names.push_back(e.name);
  }
  // size_of left a buffer bound; binding 0 leaves no binding of the test's own making when
  // glIsBuffer is asked.
  GLExt::glBindBuffer(GL_ARRAY_BUFFER, 0);
  for (GLuint name : names) EXPECT_FALSE(is_buffer(name)) << "deleted with the pool";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A flat square drawn from the pools: drawn again after the device's
// resources were released, and its buffers gone with the scene.
TEST_F(EngineGlTest, SceneBuffersAreReleasedAndPlacedAgain) {
  // The scene is built in code, written out as a scene block and loaded back through the importer.
  // This gives the loaded scene stored bytes to decode from, unlike a scene made in code.
  auto is_buffer = gl_entry<PFNGLISBUFFERPROC>("glIsBuffer");
  ASSERT_NE(is_buffer, nullptr);
  Import::FileHandleC* program = add_program(FLAT_PROGRAM);
  Scene scene;
  scene.set_time_base(1, 100);
  Mesh* square = add_mesh(scene);
  // With pixel_projection a square from 4 to 12 covers pixels 4..11, so (8, 8) is inside and (2,
  // 8) is outside.
  EngineTest::set_rectangle(*square->add_part(), add_material(scene, program, {0, 1, 0}), 4, 4, 12, 12);
  add_node(scene, "Square", {0, 0, 0}, square);
  scene.link_objects();
  scene.attach_gizmos();
  Import::FileHandleC* file = EngineTest::add_scene_file(*document_->get_file_list(), scene, "square.3ds");
  ASSERT_NE(file, nullptr);
  auto* importer = static_cast<EnginePlugin::RMDImportC*>(file->get_importable());
  // Initialising with 1 and the demo is what loads the scene used below.
  importer->initialise(1, demo());
  Scene& loaded = *importer->get_scene();
  loaded.set_device(device_);
  loaded.set_program_resolver(&ShaderProgramResolver::instance());
  loaded.attach_gizmos();

  // One frame: black colour, cleared depth, one unit per pixel, scene time 0.
  auto frame = [&] {
    clear(0, 0, 0, 1);
    glClear(GL_DEPTH_BUFFER_BIT);
    pixel_projection();
    draw(loaded, 0);
  };
  // The part is taken from the loaded scene, not from the one built in code, because only the
  // loaded one has stored arrays to release.
  const MeshPart& part = *static_cast<Mesh*>(loaded.get_object(0))->get_part(0);
  frame();
  EXPECT_TRUE(near(pixel(8, 8), 0, 255, 0));
  EXPECT_TRUE(is_black(pixel(2, 8)));
  // After placement the part holds no decoded arrays, so the redraw after release must decode them
  // again from the stored bytes.
  EXPECT_FALSE(part.holds_decoded_arrays()) << "the driver holds them once placed";
  std::vector<GLuint> first;
  for (auto* pool : {&loaded.get_vertex_pool(), &loaded.get_index_pool()})
    for (const auto& e : pool->get_entries()) first.push_back(e.name);
  ASSERT_EQ(first.size(), 2u) << "one vertex and one index buffer";

  // Initialising with 2 releases the device's resources; the old buffer names must be gone before
  // the next frame places new ones.
  importer->initialise(2, demo());
  for (GLuint name : first) EXPECT_FALSE(is_buffer(name)) << "released with the device";
  frame();
  EXPECT_TRUE(near(pixel(8, 8), 0, 255, 0)) << "placed again on the next draw, decoded from the stored bytes";
  EXPECT_FALSE(part.holds_decoded_arrays());
  std::vector<GLuint> second;
  for (auto* pool : {&loaded.get_vertex_pool(), &loaded.get_index_pool()})
    for (const auto& e : pool->get_entries()) second.push_back(e.name);
  ASSERT_EQ(second.size(), 2u);

  // The file leaves the list before the importer and the handle are released; the second set of
  // buffers must go with the scene.
  document_->get_file_list()->remove_file(file);
  Edit::release(importer);
  Edit::release(file);
  for (GLuint name : second) EXPECT_FALSE(is_buffer(name)) << "deleted with the scene";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Glow lights draw one camera-facing square of half-size "GlowSize" in
// their colour, added to what is there; a name that matches only when case
// is ignored draws nothing.
TEST_F(EngineGlTest, GlowLightsDrawAnAdditiveSquare) {
  // The light is at (8, 8) with colour (1, 0.5, 0.25) and half-size 3, so pixels 5..10 get about
  // (255, 128, 64) added to the background of (0, 0, 64), giving a blue of 128. Pixels 4 and 11
  // keep the background.
  Import::FileHandleC* white = add_picture(255, 255, 255, 255);
  for (const char* name : {"glow01", "Glow01"}) {
    SCOPED_TRACE(name);
    auto scene = make_scene();
    Node* node = add_omni(*scene, name, {8, 8, 0}, {1, 0.5f, 0.25f, 1});
    scene->link_objects();
    scene->attach_gizmos();
    AutoGizmoC* attributes = static_cast<Light*>(node->get_object())->get_attributes_gizmo();
    static_cast<ParamFileC*>(attributes->get_param_by_id(LIGHT_PARTICLE_TEXTURE))->set_file(0, white);
    static_cast<ParamFloatC*>(attributes->get_param_by_id(LIGHT_GLOW_SIZE))->set_value(0, 3);
    clear(0, 0, 0.25f, 1);
    pixel_projection();
    draw(*scene, 0);
    // Only the lower-case name draws; "Glow01" must leave the background untouched at the centre.
    if (name[0] == 'g') {
      // Pixels 5..10 on both axes, over the blue background.
      for (int y : {5, 8, 10})
        for (int x : {5, 8, 10}) EXPECT_TRUE(near(pixel(x, y), 255, 128, 64 + 64)) << x << ", " << y;
      for (const auto& [x, y] : {std::pair{4, 8}, std::pair{11, 8}, std::pair{8, 4}, std::pair{8, 11}})
        EXPECT_TRUE(near(pixel(x, y), 0, 0, 64)) << x << ", " << y;
    } else {
      EXPECT_TRUE(near(pixel(8, 8), 0, 0, 64));
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Twelve particles born at the light, moved for half a second, drawn half
// spent: each at its recorded place with at least its own colour, nothing
// outside the burst, and the same picture again from a fresh sequence.
TEST_F(EngineGlTest, ParticleBurstIsDrawnWhereTheStreamPutIt) {
  // Twelve particles with a life of 100, spew speed 0.1 and half-size 2. Each burst resets the
  // engine's random sequence before its frames, so two bursts must give the same particles and
  // pixels.
  Import::FileHandleC* white = add_picture(255, 255, 255, 255);
  auto burst = [&](std::vector<Light::ParticleS>& particles) {
    auto scene = make_scene();
    Node* node = add_omni(*scene, "parti01", {8, 8, 0}, {1, 1, 1, 1});
    scene->link_objects();
    scene->attach_gizmos();
    AutoGizmoC* a = static_cast<Light*>(node->get_object())->get_attributes_gizmo();
    static_cast<ParamFileC*>(a->get_param_by_id(LIGHT_PARTICLE_TEXTURE))->set_file(0, white);
    static_cast<ParamFloatC*>(a->get_param_by_id(LIGHT_GLOW_SIZE))->set_value(0, 2);
    static_cast<ParamFloatC*>(a->get_param_by_id(LIGHT_SPEW_SPEED))->set_value(0, 0.1f);
    static_cast<ParamIntC*>(a->get_param_by_id(LIGHT_PARTICLE_COUNT))->set_value(0, 12);
    static_cast<ParamIntC*>(a->get_param_by_id(LIGHT_PARTICLE_MIN_AGE))->set_value(0, 100);
    static_cast<ParamIntC*>(a->get_param_by_id(LIGHT_PARTICLE_MAX_AGE))->set_value(0, 0);
    Foundation::RandomC::reset();
    // Frames at 0, 50 and 100 move the stream forward in steps, as an effect playing would.
    for (std::int32_t t : {0, 50, 100}) {
      clear(0, 0, 0, 1);
      pixel_projection();
      // The stream spreads in depth too.
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      glOrtho(0, SURFACE_W, 0, SURFACE_H, -100, 100);
      glMatrixMode(GL_MODELVIEW);
      draw(*scene, t);
    }
    const auto* light = static_cast<Light*>(node->get_object());
    // Only the first twelve entries are copied, the burst that was asked for.
    particles.assign(light->get_particles().begin(), light->get_particles().begin() + 12);
    // The frame is read row by row, so a pixel (x, y) is at index y * SURFACE_W + x.
    std::vector<Pixel> frame;
    for (int y = 0; y < SURFACE_H; ++y)
      for (int x = 0; x < SURFACE_W; ++x) frame.push_back(pixel(x, y));
    return frame;
  };
  std::vector<Light::ParticleS> particles;
  const std::vector<Pixel> frame = burst(particles);

  int moved = 0;
  for (const Light::ParticleS& p : particles) {
    EXPECT_FLOAT_EQ(p.life, 50.0f) << "half of a 100-unit life";
    // f is the share of life left, 50 / 100 = 0.5 here.
    const float f = p.life / p.initial_life;
    const int x = static_cast<int>(std::floor(p.position[0]));
    const int y = static_cast<int>(std::floor(p.position[1]));
    if (x != 8 || y != 8) ++moved;
    const Pixel& got = frame[static_cast<std::size_t>(y * SURFACE_W + x)];
    // Each channel must be at least 255 * colour * f * 0.5, less one for rounding; a white
    // particle needs 255 * 1 * 0.5 * 0.5 = 63.75, cast to 63, less one: 62. Overlapping particles
    // can only add more.
    for (int c = 0; c < 3; ++c)
      EXPECT_GE(got[c], static_cast<int>(255.0f * p.colour[c] * f * 0.5f) - 1)
          << "channel " << c << " at " << x << ", " << y;
  }
  // More than three particles must have left the light's pixel, or the position checks above prove
  // little.
  EXPECT_GT(moved, 3) << "the burst spreads";
  // Half-size 1.25 around centres within 2.5 of (8, 8): nothing reaches
  // the border.
  for (int i = 0; i < SURFACE_W; ++i)
    for (const auto& [x, y] :
         {std::pair{i, 0}, std::pair{i, SURFACE_H - 1}, std::pair{0, i}, std::pair{SURFACE_W - 1, i}})
      EXPECT_TRUE(is_black(frame[static_cast<std::size_t>(y * SURFACE_W + x)])) << x << ", " << y;

  std::vector<Light::ParticleS> again_particles;
  // A second burst, in a fresh scene after the same reset, must match the first pixel for pixel.
  EXPECT_EQ(burst(again_particles), frame) << "the sequence starts again from the same state";
}

// The four balls at their starting places, seen from above: each ball's
// centre (drawn at twice its distance from the origin) is covered, the
// lattice's far corners are not.
TEST_F(EngineGlTest, MetaballSurfaceCoversTheBalls) {
  // The node named "metaballs" makes the mesh draw its metaball surface; the rectangle part
  // supplies the material for it.
  Import::FileHandleC* program = add_program(FLAT_PROGRAM);
  Mesh* mesh = add_mesh(*scene_);
  EngineTest::set_rectangle(*mesh->add_part(), add_material(*scene_, program, {0, 1, 0}), 0, 0, 1, 1);
  add_node(*scene_, "metaballs", {0, 0, 0}, mesh);
  scene_->link_objects();
  scene_->attach_gizmos();
  clear(0, 0, 0, 1);
  // 40 units per pixel over -320..320.
  ortho(320);
  draw(*scene_, 0);
  ASSERT_TRUE(mesh->get_metaball().is_initialised());
  for (const auto& ball : {std::pair{-70, 10}, std::pair{70, 0}, std::pair{10, 80}, std::pair{-10, -80}}) {
    // Ball (-70, 10) is drawn at (-140, 20), giving x = 180 / 40 = 4 and y = 340 / 40 = 8 after
    // integer division.
    const int x = (2 * ball.first + 320) / 40;
    const int y = (2 * ball.second + 320) / 40;
    EXPECT_TRUE(near(pixel(x, y), 0, 255, 0)) << ball.first << ", " << ball.second;
  }
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{15, 15}, std::pair{0, 15}, std::pair{15, 0}})
    EXPECT_TRUE(is_black(pixel(x, y))) << x << ", " << y;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Morph keys at scene ticks 0 (a square at x 2..6) and 100 (at x 10..14):
// the node's mesh is the first at tick 0, halfway at 50, the second from
// 100 on.
TEST_F(EngineGlTest, MorphingInterpolatesBetweenTheKeysMeshes) {
  // left spans x 2..6 and right spans x 10..14, both at y 6..10. The node's own mesh sits at x
  // 7..9, y 0..2, away from row 8, so pixel (8, 1) shows whether the node's own shape was drawn.
  Import::FileHandleC* program = add_program(FLAT_PROGRAM);
  const std::int32_t material = add_material(*scene_, program, {1, 1, 1});
  Mesh* left = add_mesh(*scene_);
  EngineTest::set_rectangle(*left->add_part(), material, 2, 6, 6, 10);
  Mesh* own = add_mesh(*scene_);
  EngineTest::set_rectangle(*own->add_part(), material, 7, 0, 9, 2);
  Mesh* right = add_mesh(*scene_);
  EngineTest::set_rectangle(*right->add_part(), material, 10, 6, 14, 10);
  Node* node = add_node(*scene_, "Morpher", {0, 0, 0}, own);
  // The morph keys name meshes by their index in the scene; link_morph_keys runs after the track
  // is set.
  node->tracks().morph = {{0, left->get_index()}, {100, right->get_index()}};
  node->link_morph_keys();
  scene_->link_objects();
  scene_->attach_gizmos();
  const struct {
    std::int32_t t;
    int x0, x1;
  } cases[] = {{0, 2, 6}, {50, 6, 10}, {150, 10, 14}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    clear(0, 0, 0, 1);
    glClear(GL_DEPTH_BUFFER_BIT);
    pixel_projection();
    draw(*scene_, c.t);
    for (int x = 0; x < SURFACE_W; ++x) {
      const bool inside = x >= c.x0 && x < c.x1;
      EXPECT_EQ(!is_black(pixel(x, 8)), inside) << x;
    }
    EXPECT_TRUE(is_black(pixel(8, 1))) << "the node's own shape is not drawn";
  }
}

// An "OpacityMap" with a picture makes the part add itself without
// writing depth; one without stays opaque.
TEST_F(EngineGlTest, OpacityMapMakesThePartAdditive) {
  // The background is red and the material is (0, 0.5, 0). Drawn opaque, the part reads (0, 128,
  // 0). Added to the red, it reads (255, 128, 0), and the depth at its centre keeps the cleared
  // 1.0.
  Import::FileHandleC* program = add_program(OPACITY_PROGRAM);
  Import::FileHandleC* white = add_picture(255, 255, 255, 255);
  for (bool with_picture : {false, true}) {
    SCOPED_TRACE(with_picture);
    auto scene = make_scene();
    Mesh* square = add_mesh(*scene);
    EngineTest::set_rectangle(*square->add_part(), add_material(*scene, program, {0, 0.5f, 0}), 4, 4, 12, 12);
    add_node(*scene, "Square", {0, 0, 0}, square);
    scene->link_objects();
    scene->attach_gizmos();
    AutoGizmoC* gizmo = square->get_part_gizmo(0);
    ASSERT_NE(gizmo, nullptr);
    ParamI* opacity = nullptr;
    // The part gizmo exposes the sampler as a parameter with its uniform name; if several match,
    // the last one is taken.
    for (int i = 0; i < gizmo->get_param_count(); ++i)
      if (gizmo->get_param(i)->get_name() == "OpacityMap") opacity = gizmo->get_param(i);
    ASSERT_NE(opacity, nullptr) << "a parameter for the sampler";
    if (with_picture) static_cast<ParamFileC*>(opacity)->set_file(0, white);
    clear(1, 0, 0, 1);
    // Depth is cleared to exactly 1.0, so a depth read of 1.0 means the part wrote none.
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    pixel_projection();
    draw(*scene, 0);
    EXPECT_TRUE(near(pixel(8, 8), with_picture ? 255 : 0, 128, 0));
    GLfloat depth = 0;
    glReadPixels(8, 8, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_EQ(depth == 1.0f, with_picture) << "depth written only by the opaque part";
    // Pixel (2, 2) lies outside the square and must keep the red background in both cases.
    EXPECT_TRUE(near(pixel(2, 2), 255, 0, 0));
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Geometry that would make GL read outside a part's arrays is never drawn
// (and never placed in the pools); a morph key that names no usable mesh
// leaves the part its own shape.
TEST_F(EngineGlTest, DamagedGeometryIsNotDrawn) {
  Import::FileHandleC* program = add_program(FLAT_PROGRAM);
  // VertexS fields run u, v, normal x y z, then position x y z, 32 bytes in all; this square
  // covers pixels 4..11.
  const std::vector<EngineTest::VertexS> square = {
      {0, 0, 0, 0, 1, 4, 4, 0}, {1, 0, 0, 0, 1, 12, 4, 0}, {1, 1, 0, 0, 1, 12, 12, 0}, {0, 1, 0, 0, 1, 4, 12, 0}};
  const struct {
    const char* what;
    std::vector<std::uint16_t> indices;
    std::uint32_t vertex_size;
  } cases[] = {{"an index past the vertices", {0, 1, 2, 0, 2, 99}, 32},
               {"vertices shorter than the format", {0, 1, 2, 0, 2, 3}, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto scene = make_scene();
    Mesh* mesh = add_mesh(*scene);
    MeshPart* part = mesh->add_part();
    EngineTest::set_geometry(*part, add_material(*scene, program, {0, 1, 0}), square, c.indices);
    // The first 4 * vertex_size bytes of the proper vertices are taken, then set again with that
    // vertex size. The part then claims four vertices of that stride, over bytes that TEST_FORMAT
    // does not fit.
    std::vector<std::uint8_t> bytes(part->get_vertices().begin(),
                                    part->get_vertices().begin() + static_cast<std::ptrdiff_t>(4 * c.vertex_size));
    part->set_geometry(EngineTest::TEST_FORMAT, c.vertex_size, 4, bytes, c.indices);
    add_node(*scene, "Broken", {0, 0, 0}, mesh);
    scene->link_objects();
    scene->attach_gizmos();
    clear(0, 0, 0, 1);
    pixel_projection();
    draw(*scene, 0);
    EXPECT_TRUE(is_black(pixel(8, 8)));
    // An empty vertex pool shows the broken part was rejected before any placement, not just drawn
    // off screen.
    EXPECT_TRUE(scene->get_vertex_pool().get_entries().empty());
  }

  auto scene = make_scene();
  const std::int32_t material = add_material(*scene, program, {0, 1, 0});
  Mesh* own = add_mesh(*scene);
  EngineTest::set_rectangle(*own->add_part(), material, 4, 4, 12, 12);
  Mesh* small = add_mesh(*scene);
  EngineTest::set_geometry(*small->add_part(), material, {square[0], square[1], square[2]}, {0, 1, 2});
  Node* node = add_node(*scene, "Morpher", {0, 0, 0}, own);
  // At 50 both keys bear on the shape: the first names mesh index 99, which does not exist, and
  // the second names a three-vertex mesh, unlike the four-vertex square the node owns.
  node->tracks().morph = {{0, 99}, {100, small->get_index()}};
  node->link_morph_keys();
  scene->link_objects();
  scene->attach_gizmos();
  clear(0, 0, 0, 1);
  pixel_projection();
  draw(*scene, 50);
  EXPECT_TRUE(near(pixel(8, 8), 0, 255, 0)) << "its own square";
  EXPECT_TRUE(is_black(pixel(2, 8)));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Attaching makes a missing program parameter of an exposed part gizmo
// again; that is no change for the engine effect to follow (it would
// attach the scene again from inside the attach, without end).
TEST_F(EngineGlTest, RemadeProgramParameterIsNotFollowedFromInsideTheAttach) {
  // The scene goes through a scene file so the effect loads it and becomes the parent of its part
  // gizmos.
  Import::FileHandleC* program = add_program(FLAT_PROGRAM);
  Scene scene;
  scene.set_time_base(1, 100);
  Mesh* square = add_mesh(scene);
  EngineTest::set_rectangle(*square->add_part(), add_material(scene, program, {0, 1, 0}), 4, 4, 12, 12);
  add_node(scene, "Square", {0, 0, 0}, square);
  scene.link_objects();
  scene.attach_gizmos();
  Import::FileHandleC* file = EngineTest::add_scene_file(*document_->get_file_list(), scene, "square.3ds");
  ASSERT_NE(file, nullptr);
  EnginePlugin::EngineEffectC effect;
  effect.set_default_file(0, file);
  effect.initialise(1, demo());
  auto* loaded = static_cast<EnginePlugin::RMDImportC*>(file->get_importable())->get_scene();
  AutoGizmoC* part = static_cast<Mesh*>(loaded->get_object(0))->get_part_gizmo(0);
  ASSERT_NE(part, nullptr);
  ASSERT_EQ(part->get_parent(), &effect);
  auto count_programs = [&] {
    int n = 0;
    for (int i = 0; i < part->get_param_count(); ++i) n += part->get_param(i)->get_name() == Mesh::PROGRAM_PARAM;
    return n;
  };
  ASSERT_EQ(count_programs(), 1);
  // The walk runs backwards, so removing a parameter does not shift the ones still to be checked;
  // each removed parameter is released.
  for (int i = part->get_param_count() - 1; i >= 0; --i)
    if (ParamI* p = part->get_param(i); p->get_name() == Mesh::PROGRAM_PARAM) {
      part->remove_param_at(i);
      Edit::release(p);
    }
  // The gizmo count is taken before re-initialising; attaching again must give back exactly one
  // program parameter and leave the effect's gizmo count unchanged.
  const int gizmos = effect.get_gizmo_count();
  effect.initialise(0, nullptr);
  EXPECT_EQ(count_programs(), 1);
  EXPECT_EQ(effect.get_gizmo_count(), gizmos);
}

}  // namespace
