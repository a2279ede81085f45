// Documents with engine scenes rendered by the render tool's own code: a
// lit coloured box seen through a target camera (lit and unlit faces, the
// silhouette where the projection puts it), the skybox drawn first and the
// depth buffer cleared after it (so an engine effect above another is not
// hidden by the other's depth), and the "Camera" parameter choosing among
// the scene's cameras.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "composition/param_file.h"
#include "composition/param_int.h"
#include "composition/param_vector2.h"
#include "engine/engine_test_scenes.h"
#include "engine/scene.h"
#include "plugins/engine/engine_effect.h"
#include "plugins/image/effect_document.h"

namespace {

using namespace EffectTest;
using EnginePlugin::EngineEffectC;
using TivaTypes::Vector3C;

constexpr int LAYOUT = 64;

// Vertex lighting from the fixed-function lights the scene sets up: a
// quarter of the material colour as ambient, three quarters times the
// diffuse term of each light in use.
constexpr const char* LIT_PROGRAM =
    "#version 130\nin vec3 Vertex;\nin vec3 Normal;\nuniform vec4 DiffuseColor;\nuniform int LightCount;\n"
    "out vec4 colour;\n"
    "void main() {\n"
    "  vec3 p = vec3(gl_ModelViewMatrix * vec4(Vertex, 1.0));\n"
    "  vec3 n = normalize(gl_NormalMatrix * Normal);\n"
    "  vec3 lit = vec3(0.25);\n"
    "  for (int i = 0; i < 8; ++i) {\n"
    "    if (i >= LightCount) break;\n"
    "    vec3 l = normalize(gl_LightSource[i].position.xyz - p);\n"
    "    lit += 0.75 * max(dot(n, l), 0.0) * gl_LightSource[i].diffuse.rgb;\n"
    "  }\n"
    "  colour = vec4(DiffuseColor.rgb * min(lit, vec3(1.0)), 1.0);\n"
    "  gl_Position = gl_ModelViewProjectionMatrix * vec4(Vertex, 1.0);\n"
    "}\n"
    "//SPLIT\n#version 130\nin vec4 colour;\nout vec4 MyFragColor;\nvoid main() { MyFragColor = colour; }\n";

class EngineEffectGlTest : public ::testing::Test {
protected:
  void SetUp() override { Plugins::register_builtin_classes(factory_); }
  PluginClass::FactoryC factory_;
};

// A box of half-size 3 at the origin coloured (1, 0.5, 0.25), a white
// light far down -y (it lights the -y face head on and grazes the -x face
// from behind), and a camera at (-10, -10, 0) looking at the box: the -x
// face fills the left half of the picture, the -y face the right half.
struct BoxDocument {
  EffectDocumentC doc;
  EngineEffectC* effect = nullptr;
  Import::FileHandleC* program = nullptr;

  BoxDocument(PluginClass::FactoryC& factory, bool second_camera) : doc(factory) {
    doc.document().get_scene()->set_layout_size(LAYOUT, LAYOUT);
    doc.set_background(0, 0, 0);
    program = doc.add_shader(LIT_PROGRAM);
    DemoEngine::Scene scene;
    scene.set_time_base(1, 64);
    DemoEngine::Mesh* box = EngineTest::add_mesh(scene);
    EngineTest::set_box(*box->add_part(), EngineTest::add_material(scene, program, {1, 0.5f, 0.25f}), {0, 0, 0}, 3);
    DemoEngine::Node* target = EngineTest::add_node(scene, "Box", {0, 0, 0}, box);
    EngineTest::add_omni(scene, "Lamp", {0, -1000, 0}, {1, 1, 1, 1});
    DemoEngine::Node* camera = EngineTest::add_camera(scene, "Front", {-10, -10, 0}, target);
    DemoEngine::Node* away = nullptr;
    if (second_camera) {
      DemoEngine::Node* elsewhere = EngineTest::add_node(scene, "Elsewhere", {-20, -20, 0});
      away = EngineTest::add_camera(scene, "Away", {-10, -10, 0}, elsewhere);
    }
    scene.link_objects();
    scene.attach_gizmos();
    EngineTest::set_lens(*camera, 45, 1, 100);
    if (away) EngineTest::set_lens(*away, 45, 1, 100);
    Import::FileHandleC* model = EngineTest::add_scene_file(*doc.document().get_file_list(), scene, "box.3ds");
    EXPECT_NE(model, nullptr);

    effect = doc.add_below(new EngineEffectC);
    // The layout runs from (0, 0) to (64, 64); the effect's box is centred
    // on its position.
    static_cast<Composition::ParamVector2C*>(
        effect->transform_gizmo()->get_param_by_id(EngineEffectC::TRANSFORM_POSITION))
        ->set_value(0, {LAYOUT / 2, LAYOUT / 2});
    effect->set_default_file(0, model);
  }

  // A skybox scene: one square of the material colour (0, 0, 1), unlit,
  // five units in front of the camera's eye, facing it and filling the view.
  void add_skybox() {
    DemoEngine::Scene sky;
    sky.set_time_base(1, 64);
    DemoEngine::Mesh* mesh = EngineTest::add_mesh(sky);
    const float s = std::sqrt(0.5f);
    const Vector3C centre{5 * s, 5 * s, 0}, right{s, -s, 0}, up{0, 0, 1}, normal{-s, -s, 0};
    std::vector<EngineTest::VertexS> corners;
    for (const auto& [a, b] : {std::pair{-1, -1}, std::pair{1, -1}, std::pair{1, 1}, std::pair{-1, 1}}) {
      const Vector3C p = centre + right * (10.0f * a) + up * (10.0f * b);
      corners.push_back({0, 0, normal.x, normal.y, normal.z, p.x, p.y, p.z});
    }
    EngineTest::set_geometry(*mesh->add_part(), EngineTest::add_material(sky, program, {0, 0, 1}), corners,
                             {0, 1, 2, 0, 2, 3});
    EngineTest::add_node(sky, "Sky", {0, 0, 0}, mesh);
    sky.link_objects();
    sky.attach_gizmos();
    Import::FileHandleC* file = EngineTest::add_scene_file(*doc.document().get_file_list(), sky, "sky.3ds");
    ASSERT_NE(file, nullptr);
    static_cast<Composition::ParamFileC*>(effect->attributes_gizmo()->get_param_by_id(EngineEffectC::ATTR_SKYBOX))
        ->set_file(0, file);
  }

  // A second engine effect below the first (so drawn before it): a green
  // box of half-size 4 around the first one, seen by the same camera.
  void add_enclosing_box_below() {
    DemoEngine::Scene scene;
    scene.set_time_base(1, 64);
    DemoEngine::Mesh* mesh = EngineTest::add_mesh(scene);
    EngineTest::set_box(*mesh->add_part(), EngineTest::add_material(scene, program, {0, 1, 0}), {0, 0, 0}, 4);
    DemoEngine::Node* target = EngineTest::add_node(scene, "Shell", {0, 0, 0}, mesh);
    EngineTest::add_omni(scene, "Lamp", {0, -1000, 0}, {1, 1, 1, 1});
    DemoEngine::Node* camera = EngineTest::add_camera(scene, "Front", {-10, -10, 0}, target);
    scene.link_objects();
    scene.attach_gizmos();
    EngineTest::set_lens(*camera, 45, 1, 100);
    Import::FileHandleC* model = EngineTest::add_scene_file(*doc.document().get_file_list(), scene, "shell.3ds");
    ASSERT_NE(model, nullptr);
    EngineEffectC* shell = doc.add_below(new EngineEffectC);
    static_cast<Composition::ParamVector2C*>(
        shell->transform_gizmo()->get_param_by_id(EngineEffectC::TRANSFORM_POSITION))
        ->set_value(0, {LAYOUT / 2, LAYOUT / 2});
    shell->set_default_file(0, model);
  }

  void choose_camera(std::int32_t index) {
    static_cast<Composition::ParamIntC*>(effect->attributes_gizmo()->get_param_by_id(EngineEffectC::ATTR_CAMERA))
        ->set_value(0, index);
  }
};

// Lit face: the material colour; unlit face: a quarter of it. The
// silhouette's outer edges project to about x 9 and 56, the near edge's
// top and bottom to about y 56 and 9.
void expect_box(const FrameS& frame, const Rgb& background) {
  const Rgb lit{255, 128, 64}, unlit{64, 32, 16};
  for (const auto& [x, y] : {std::pair{13, 32}, std::pair{29, 50}, std::pair{29, 14}})
    EXPECT_TRUE(near_rgb(frame.at(x, y), unlit, 2)) << "-x face at " << x << ", " << y;
  for (const auto& [x, y] : {std::pair{52, 32}, std::pair{35, 50}, std::pair{35, 14}})
    EXPECT_TRUE(near_rgb(frame.at(x, y), lit, 2)) << "-y face at " << x << ", " << y;
  for (const auto& [x, y] : {std::pair{5, 32}, std::pair{60, 32}, std::pair{32, 61}, std::pair{32, 3}})
    EXPECT_TRUE(near_rgb(frame.at(x, y), background, 0)) << "outside at " << x << ", " << y;
}

TEST_F(EngineEffectGlTest, LitBoxThroughATargetCamera) {
  BoxDocument box(factory_, false);
  const FrameS frame = box.doc.render(0);
  ASSERT_EQ(frame.width, LAYOUT);
  expect_box(frame, {0, 0, 0});
}

TEST_F(EngineEffectGlTest, SkyboxIsDrawnFirstAndItsDepthCleared) {
  BoxDocument box(factory_, false);
  box.add_skybox();
  const FrameS frame = box.doc.render(0);
  ASSERT_EQ(frame.width, LAYOUT);
  // The skybox square is nearer than the box in its own space; the box
  // still shows because the depth buffer is cleared between them.
  expect_box(frame, {0, 0, 64});
}

TEST_F(EngineEffectGlTest, AnEngineEffectAboveAnotherIsNotHiddenByItsDepth) {
  BoxDocument box(factory_, false);
  box.add_enclosing_box_below();
  const FrameS frame = box.doc.render(0);
  ASSERT_EQ(frame.width, LAYOUT);
  // The green shell is nearer the camera than the box, but it belongs to
  // the effect drawn first: the effect above clears the depth before its
  // scene, so its box shows whole over the shell.
  const Rgb lit{255, 128, 64}, unlit{64, 32, 16};
  for (const auto& [x, y] : {std::pair{13, 32}, std::pair{29, 50}, std::pair{29, 14}})
    EXPECT_TRUE(near_rgb(frame.at(x, y), unlit, 2)) << "-x face at " << x << ", " << y;
  for (const auto& [x, y] : {std::pair{52, 32}, std::pair{35, 50}, std::pair{35, 14}})
    EXPECT_TRUE(near_rgb(frame.at(x, y), lit, 2)) << "-y face at " << x << ", " << y;
  // Beyond the box's silhouette the shell shows.
  EXPECT_GT(frame.at(5, 32)[1], 8) << "the shell around the box";
}

TEST_F(EngineEffectGlTest, CameraChoosesAmongTheScenesCameras) {
  BoxDocument box(factory_, true);
  box.choose_camera(1);
  const FrameS away = box.doc.render(0);
  ASSERT_EQ(away.width, LAYOUT);
  for (const auto& [x, y] : {std::pair{13, 32}, std::pair{32, 32}, std::pair{52, 32}})
    EXPECT_TRUE(near_rgb(away.at(x, y), {0, 0, 0}, 0)) << "the second camera looks away, at " << x << ", " << y;
  box.choose_camera(0);
  expect_box(box.doc.render(0), {0, 0, 0});
}

}  // namespace
