// Scene evaluation on the CPU: matrices, world transforms with pivots,
// transform gizmos made from tracks, time-base changes, cameras, the render
// time step, visibility, and the part gizmos of meshes.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "composition/import/file_handle.h"
#include "composition/import/importable.h"
#include "composition/param_color.h"
#include "composition/param_file.h"
#include "composition/param_float.h"
#include "composition/param_int.h"
#include "composition/param_vector3.h"
#include "engine/camera.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/mesh_part.h"
#include "engine/omni_light.h"
#include "engine/program_resolver.h"
#include "engine/scene.h"
#include "engine/texture.h"
#include "engine/uniform_program.h"

namespace {

using namespace DemoEngine;
using namespace Composition;
using TivaTypes::QuatC;
using TivaTypes::Vector3C;

// Stored as 0.7071…, so a quaternion (0, 0, HALF_SQRT2, HALF_SQRT2) is a 90 degree turn about z
// with w last: cos 45° in w, sin 45° on the axis.
const float HALF_SQRT2 = std::sqrt(0.5f);

// Compares all 16 elements with a tolerance of 1e-5 and names the failing index. The expected
// arrays below put the translation in elements 12 to 14.
void expect_matrix(const Matrix4& m, const std::array<float, 16>& expected, const char* what) {
  for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], expected[i], 1e-5f) << what << " [" << i << "]";
}

// The quaternion's length must not matter: a scaled quaternion gives the same matrix as the unit
// one, and a zero one gives the identity instead of NaN.
TEST(EngineMatrix, QuaternionsGiveNormalisedRotations) {
  // (0, 0, 0, 2) has no axis part and w = 2, so once divided by its length it is (0, 0, 0, 1), the
  // identity.
  expect_matrix(Matrix4::rotation({0, 0, 0, 2}), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "(0,0,0,2)");
  // 90 degrees about z, unit and scaled by 2: x goes to y, y to -x.
  const std::array<float, 16> about_z = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  expect_matrix(Matrix4::rotation({0, 0, HALF_SQRT2, HALF_SQRT2}), about_z, "unit");
  // Length 2 here. The expected matrix equals the unit case, so the length has to be divided out
  // rather than scaling the rotation.
  expect_matrix(Matrix4::rotation({0, 0, 2 * HALF_SQRT2, 2 * HALF_SQRT2}), about_z, "non-unit");
  // 90 degrees about x: y goes to z.
  const Vector3C y_turned = Matrix4::rotation({HALF_SQRT2, 0, 0, HALF_SQRT2}).transform_point({0, 1, 0});
  EXPECT_NEAR(y_turned.z, 1.0f, 1e-6f);
  // A zero quaternion has no length to divide by; the identity is expected, with no NaN.
  expect_matrix(Matrix4::rotation({0, 0, 0, 0}), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "zero");
}

TEST(EngineMatrix, LookAtPutsTheTargetOnTheNegativeZAxis) {
  // From 10 units down -y towards the origin with z up: x stays, the
  // view's y is world z, the view's z is world -y.
  expect_matrix(Matrix4::look_at({0, -10, 0}, {0, 0, 0}, {0, 0, 1}),
                {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, -10, 1}, "look down -y");
  // Eye at (3, 4, 5) looking straight down -z at a target 25 units away, so in view space the
  // target must sit at (0, 0, -25).
  const Matrix4 view = Matrix4::look_at({3, 4, 5}, {3, 4, -20}, {0, 1, 0});
  const Vector3C target = view.transform_point({3, 4, -20});
  EXPECT_NEAR(target.x, 0, 1e-5f);
  EXPECT_NEAR(target.y, 0, 1e-5f);
  EXPECT_NEAR(target.z, -25, 1e-4f);
  // Eye on the target: nothing to normalise, and no NaN either.
  for (float v : Matrix4::look_at({1, 1, 1}, {1, 1, 1}, {0, 0, 1}).m) EXPECT_FALSE(std::isnan(v));
}

// A scene with the given time base whose composition runs at `rate`.
std::unique_ptr<Scene> make_scene(std::int32_t ticks_per_frame, std::int32_t fps, float rate) {
  // Returned as a unique_ptr so tests can keep raw Node and object pointers into it for their
  // whole length.
  auto scene = std::make_unique<Scene>();
  // Ticks per frame times frames per second gives scene ticks per second, the unit of the track
  // key times. For example 1 × 64 is 64 ticks a second.
  scene->set_time_base(ticks_per_frame, fps);
  // Composition ticks per second: key times are converted from scene ticks into this rate when
  // gizmos are built.
  scene->set_composition_ticks_per_second(rate);
  // The time-base test replaces this empty callback with one that collects the messages.
  scene->set_debug_output({});
  return scene;
}

TEST(EngineNode, ChildrenInheritTheTransformButNotThePivot) {
  auto scene = make_scene(1, 64, 2048);
  Node* parent = scene->add_node(scene->get_root(), "Parent");
  Node* child = scene->add_node(parent, "Child");
  parent->tracks().position = {{0, {10, 0, 0}}};
  parent->tracks().rotation = {{0, {0, 0, HALF_SQRT2, HALF_SQRT2}}};
  parent->tracks().scale = {{0, {2, 2, 2}}};
  // The pivot offset (1, 0, 0) enters only the parent's own matrix. It is scaled to (2, 0, 0),
  // turned to (0, 2, 0) and added to (10, 0, 0), giving the translation (10, 2, 0) expected below.
  // The child's matrix leaves it out.
  parent->set_pivot({1, 0, 0}, QuatC(), {1, 1, 1});
  child->tracks().position = {{0, {0, 5, 0}}};
  // The tests call attach_gizmos, which turns the tracks into gizmo parameters, before update
  // evaluates the scene at time 0.
  scene->attach_gizmos();
  scene->update(0);

  // T(10,0,0) · Rz(90) · S(2) · T(1,0,0)
  expect_matrix(parent->get_world_matrix(), {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 10, 2, 0, 1}, "parent");
  // T(10,0,0) · Rz(90) · S(2) · T(0,5,0): (0,5,0) -> (0,10,0) -> (-10,0,0) -> (0,0,0)
  expect_matrix(child->get_world_matrix(), {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}, "child");
  // The position reported is the track value, not the pivot-shifted translation (10, 2, 0).
  EXPECT_EQ(parent->get_position(), Vector3C(10, 0, 0));
  // No visibility track was set on the child.
  EXPECT_FLOAT_EQ(child->get_visibility(), 1.0f) << "Visible defaults to 1";
}

TEST(EngineNode, TransformGizmoIsBuiltFromTheTracks) {
  auto scene = make_scene(1, 64, 100);
  Node* single = scene->add_node(scene->get_root(), "Single");
  Node* moving = scene->add_node(scene->get_root(), "Moving");
  // A single key, even at tick 40, gives a constant parameter rather than an animated one. Its
  // value is read back at time 0.
  single->tracks().position = {{40, {1, 2, 3}}};
  moving->tracks().position = {{0, {0, 0, 0}}, {33, {6, 6, 6}}, {64, {9, 9, 9}}};
  scene->attach_gizmos();

  AutoGizmoC* g = single->get_transform_gizmo();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->get_name(), "Single_XForm");
  EXPECT_EQ(single->get_gizmos(), (std::vector<GizmoI*>{g}));
  std::map<std::int32_t, std::string> names;
  for (int i = 0; i < g->get_param_count(); ++i) names[g->get_param(i)->get_id()] = g->get_param(i)->get_name();
  // Ids are not contiguous: 3 is absent on a node without a camera.
  EXPECT_EQ(names, (std::map<std::int32_t, std::string>{{0, "Position"}, {1, "Rotate"}, {2, "Scale"}, {4, "Visible"}}))
      << "Roll only on camera nodes";
  auto* position = static_cast<ParamVector3C*>(g->get_param_by_id(XFORM_POSITION));
  // With one key the parameter carries no controller animation.
  EXPECT_FALSE(position->get_flags() & PARAM_ANIMATED);
  Vector3C v;
  position->get_value(0, v);
  EXPECT_EQ(v, Vector3C(1, 2, 3));

  // Scene ticks 0, 33, 64 at 64 per second in a composition of 100 per
  // second: 0, 51.5625 -> 51, 100.
  auto* animated = static_cast<ParamVector3C*>(moving->get_transform_gizmo()->get_param_by_id(XFORM_POSITION));
  ASSERT_TRUE(animated->get_flags() & PARAM_ANIMATED);
  ControllerC* keys = animated->get_controller();
  ASSERT_EQ(keys->get_key_count(), 3);
  EXPECT_EQ(keys->get_key_time(0), 0);
  EXPECT_EQ(keys->get_key_time(1), 51);
  EXPECT_EQ(keys->get_key_time(2), 100);
  // At composition time 100, the last key's time, the value is that key's.
  animated->get_value(100, v);
  EXPECT_EQ(v, Vector3C(9, 9, 9));
}

TEST(EngineNode, ChangedTimeBaseMovesTheKeysOnce) {
  // One tick per frame at 60 fps, with a composition of 60 per second, so a key at scene tick 30
  // also lands at composition time 30.
  auto scene = make_scene(1, 60, 60);
  std::vector<std::string> debug;
  scene->set_debug_output([&](std::string_view text) { debug.emplace_back(text); });
  Node* node = scene->add_node(scene->get_root(), "Box");
  node->tracks().position = {{0, {0, 0, 0}}, {30, {3, 0, 0}}};
  scene->attach_gizmos();
  ControllerC* keys = node->get_transform_gizmo()->get_param_by_id(XFORM_POSITION)->get_controller();
  ASSERT_EQ(keys->get_key_time(1), 30);

  // The scene keeps one root gizmo, "Scene Parameters", whose int parameters hold the time base;
  // changing them is how a user moves the keys.
  ASSERT_EQ(scene->get_root_gizmo_count(), 1);
  AutoGizmoC* parameters = scene->get_root_gizmo(0);
  EXPECT_EQ(parameters->get_name(), "Scene Parameters");
  auto* fps = static_cast<ParamIntC*>(parameters->get_param_by_id(SCENE_FRAMES_PER_SECOND));
  EXPECT_EQ(fps->get_int(0), 60);
  EXPECT_EQ(static_cast<ParamIntC*>(parameters->get_param_by_id(SCENE_TICKS_PER_FRAME))->get_int(0), 1);

  scene->update(0);
  EXPECT_TRUE(debug.empty());
  // At 30 fps a scene tick lasts twice as long, so the key at tick 30 must move from 30 to 30 × 60
  // / 30 = 60.
  fps->set_value(0, 30);
  // Two updates after one change: the keys must be rescaled once (60, not 120), and the single
  // debug line confirms it.
  scene->update(10);
  scene->update(20);
  EXPECT_EQ(debug, (std::vector<std::string>{"UPDATE SCENE KEY TIMES!"}));
  EXPECT_EQ(keys->get_key_time(1), 60);
  EXPECT_EQ(scene->get_frames_per_second(), 30);
  // The change flag is cleared once the keys are moved, which is why the second update does
  // nothing more.
  EXPECT_FALSE(scene->time_base_changed());
  EXPECT_EQ(node->get_gizmos().size(), 1u) << "re-attaching refills the list instead of growing it";
}

TEST(EngineNode, CamerasGetAttributesAndTrustNoTargetIndex) {
  auto scene = make_scene(1, 64, 2048);
  Node* node = scene->add_node(scene->get_root(), "Cam");
  Node* target = scene->add_node(scene->get_root(), "Cam.Target");
  // add_object returns the stored object; it is the scene's first object, so index 0 below refers
  // to it.
  auto* camera = static_cast<Camera*>(scene->add_object(std::make_unique<Camera>(scene.get())));
  node->set_object_reference(0, OBJECT_CAMERA);
  // The roll track is read only on camera nodes; the transform-gizmo test shows a plain node gets
  // no Roll parameter.
  node->tracks().roll = {{0, 15.0f}};
  scene->link_objects();
  scene->attach_gizmos();
  scene->update(0);

  EXPECT_FLOAT_EQ(node->get_roll(), 15.0f);
  AutoGizmoC* attributes = camera->get_attributes_gizmo();
  ASSERT_NE(attributes, nullptr);
  EXPECT_EQ(attributes->get_name(), "Cam_Attribs");
  // Order matters: the transform gizmo comes first, then the camera's attributes.
  EXPECT_EQ(node->get_gizmos(), (std::vector<GizmoI*>{node->get_transform_gizmo(), attributes}));
  const char* names[] = {"Fov", "Aspect Ratio", "Near", "Far"};
  for (int id = 0; id < 4; ++id) EXPECT_EQ(attributes->get_param_by_id(id)->get_name(), names[id]);
  EXPECT_EQ(scene->get_camera_nodes(), (std::vector<Node*>{node}));

  // Counting the root, the scene holds three nodes. The test expects 2 to name Cam.Target and
  // every negative or too-large index to give null rather than reading past the list.
  for (std::int32_t index : {-1, 3, 1000, -7}) {
    camera->set_target_index(index);
    EXPECT_EQ(camera->target_node(), nullptr) << index;
  }
  camera->set_target_index(2);
  EXPECT_EQ(camera->target_node(), target);
}

TEST(EngineNode, LightsGetAttributesByTheirNodeName) {
  auto scene = make_scene(1, 64, 2048);
  struct {
    const char* name;
    int params;
  } const cases[] = {{"particles01", 8}, {"parti", 8}, {"Particles", 4}, {"glow01", 4}, {"part", 4}};
  for (const auto& c : cases) {
    Node* node = scene->add_node(scene->get_root(), c.name);
    // The object count before adding is the index the new light is about to take.
    node->set_object_reference(scene->get_object_count(), OBJECT_OMNI_LIGHT);
    auto light = std::make_unique<OmniLight>(scene.get());
    light->set_color({0.5f, 0.25f, 1, 1});
    scene->add_object(std::move(light));
  }
  scene->link_objects();
  scene->attach_gizmos();
  ASSERT_EQ(scene->get_light_nodes().size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    // Lights were added in the order of the cases, so object i belongs to case i.
    auto* light = static_cast<Light*>(scene->get_object(static_cast<std::int32_t>(i)));
    AutoGizmoC* g = light->get_attributes_gizmo();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->get_name(), std::string(cases[i].name) + "_Attribs");
    EXPECT_EQ(g->get_param_count(), cases[i].params) << cases[i].name;
    // Parameter 0 is seeded from the light's colour, and parameter 3 defaults to 100 whatever the
    // name.
    EXPECT_EQ(static_cast<ParamColorC*>(g->get_param_by_id(0))->get_color(0), (ColorC{0.5f, 0.25f, 1, 1}));
    EXPECT_FLOAT_EQ(static_cast<ParamFloatC*>(g->get_param_by_id(3))->get_float(0), 100.0f) << "GlowSize";
  }
}

// link_objects lists a node as a light or camera only when the object at its index really has that
// type. Object 0 is a Mesh and object 1 an OmniLight, so only the node called "light" qualifies.
TEST(EngineScene, ListsHoldOnlyNodesWhoseObjectIsWhatTheirCodeSays) {
  auto scene = make_scene(1, 64, 2048);
  scene->add_object(std::make_unique<Mesh>(scene.get()));
  scene->add_object(std::make_unique<OmniLight>(scene.get()));
  Node* fake_light = scene->add_node(scene->get_root(), "claims light");
  fake_light->set_object_reference(0, OBJECT_OMNI_LIGHT);
  Node* fake_camera = scene->add_node(scene->get_root(), "claims camera");
  fake_camera->set_object_reference(1, OBJECT_CAMERA);
  Node* light = scene->add_node(scene->get_root(), "light");
  light->set_object_reference(1, OBJECT_OMNI_LIGHT);
  scene->link_objects();
  EXPECT_EQ(scene->get_light_nodes(), (std::vector<Node*>{light}));
  EXPECT_TRUE(scene->get_camera_nodes().empty());
  // A node whose type code does not match is kept out of the lists, but its object pointer is
  // still set.
  EXPECT_EQ(fake_light->get_object(), scene->get_object(0)) << "the node still carries its object";
}

// time_step is (current − last) / rate seconds. For example 0 − 1024 at 2048 a second is −0.5. A
// step of more than a second either way, a rate of 0, or a difference that does not fit in 32 bits
// (the last case) gives 0. Exactly ±1 second is kept.
TEST(EngineScene, RenderTimeStepDropsJumpsOfMoreThanASecond) {
  struct {
    std::int32_t current, last;
    float rate, step;
  } const cases[] = {
      {4096, 0, 2048, 0.0f},
      {0, 1024, 2048, -0.5f},
      {2048, 0, 2048, 1.0f},
      {-2048, 0, 2048, -1.0f},
      {2049, 0, 2048, 0.0f},
      {100, 0, 0, 0.0f},
      {std::int32_t{0x7FFFFFFF}, -0x7FFFFFFF, 2048, 0.0f},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(Scene::time_step(c.current, c.last, c.rate), c.step) << c.current << " - " << c.last;

  auto scene = make_scene(1, 64, 2048);
  // The last render time starts at 0, so 1024 ticks at 2048 a second is a half-second step, and
  // 1024 is stored as the new last time.
  scene->set_current_time(1024);
  EXPECT_FLOAT_EQ(scene->advance_render_time(), 0.5f);
  EXPECT_EQ(scene->get_last_render_time(), 1024);
  // Three seconds past the last render time is a jump, so the step is 0.
  scene->set_current_time(1024 + 3 * 2048);
  EXPECT_FLOAT_EQ(scene->advance_render_time(), 0.0f);
}

// Counts the render hooks the passes call.
class RecordingObject : public Object {
public:
  // Typed as a particle object so nodes that claim OBJECT_PARTICLE link to it. Loading and saving
  // report success without touching the file.
  explicit RecordingObject(Scene* scene) : Object(scene, OBJECT_PARTICLE) {}
  int load_record(DaFile&) override { return FileIO::IO_OK; }
  int save_record(DaFile&) override { return FileIO::IO_OK; }
  // Appends the node's name on each call, so the vectors record call order.
  void render_first(Node* node) override { drawn.push_back(node->get_name()); }
  void update(Node* node) override { updated.push_back(node->get_name()); }
  std::vector<std::string> drawn;
  std::vector<std::string> updated;
};

// Visibility 0.49 hides a node and 0.5 shows it. A hidden node is still updated, and its child is
// still drawn.
TEST(EngineNode, InvisibleNodesAreSkippedButTheirChildrenAreNot) {
  auto scene = make_scene(1, 64, 2048);
  auto* recorder = static_cast<RecordingObject*>(scene->add_object(std::make_unique<RecordingObject>(scene.get())));
  Node* hidden = scene->add_node(scene->get_root(), "Hidden");
  Node* child = scene->add_node(hidden, "Child");
  Node* shown = scene->add_node(scene->get_root(), "Shown");
  for (Node* n : {hidden, child, shown}) n->set_object_reference(0, OBJECT_PARTICLE);
  hidden->tracks().visibility = {{0, 0.49f}};
  shown->tracks().visibility = {{0, 0.5f}};
  scene->link_objects();
  scene->attach_gizmos();
  scene->update(0);
  // Rendering starts from the root and walks the tree in the order the nodes were added.
  scene->get_root()->render_first();
  EXPECT_EQ(recorder->drawn, (std::vector<std::string>{"Child", "Shown"}));
  EXPECT_EQ(recorder->updated, (std::vector<std::string>{"Hidden", "Child", "Shown"}));
}

TEST(EngineScene, NodesBeyondTheDepthLimitAreRefused) {
  Scene scene;
  Node* node = scene.get_root();
  // Builds a chain exactly MAX_NODE_DEPTH nodes below the root; each of these must be accepted.
  for (int depth = 1; depth <= Scene::MAX_NODE_DEPTH; ++depth) node = scene.add_node(node, "n");
  ASSERT_NE(node, nullptr);
  // One more level is refused with null.
  EXPECT_EQ(scene.add_node(node, "too deep"), nullptr);
  Scene other;
  // A parent belonging to another scene is refused as well.
  EXPECT_EQ(scene.add_node(other.get_root(), "stranger"), nullptr);
}

// --- mesh part gizmos ------------------------------------------------------

// A program file of the shader family, so program parameters accept it.
class ProgramFileC : public Import::ImportableI {
public:
  // Stub importable: copies and snapshots are new empty objects, and save and load do nothing.
  Edit::DataBlockI* create() override { return new ProgramFileC; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI*) override { return new ProgramFileC; }
  void copy(Edit::EditableI*) override {}
  void restore(Edit::EditableI*) override {}
  int save(FileIO::SaveC*) override { return 0; }
  int load(FileIO::LoadC*) override { return 0; }
  const char* get_file_name() override { return "program"; }
  void set_file_name(const char*) override {}
  // The shader superclass is what the program parameters check.
  PluginClass::SuperClassIdC get_super_class_id() override { return PluginClass::SUPERCLASS_SHADER; }
  PluginClass::ClassIdC get_class_id() override { return PluginClass::CLASS_SHADER_IMPORT; }
  const char* get_class_name() override { return "Shader"; }
  std::string get_info_text() override { return {}; }
  PluginClass::ClassIdC get_default_effect() override { return {}; }
};

// Uniform types as the fake program knows them.
enum class UniformE { FLOAT, COLOR, SAMPLER, MATRIX };

class FakeProgram : public UniformProgramI {
public:
  explicit FakeProgram(std::vector<std::pair<std::string, UniformE>> uniforms) : uniforms_(std::move(uniforms)) {}
  void bind() override { ++binds; }
  void unbind() override { ++unbinds; }
  // Reports its fixed uniform list, so tests choose exactly which uniforms the mesh sees.
  std::int32_t active_uniform_count() override { return static_cast<std::int32_t>(uniforms_.size()); }
  std::string active_uniform_name(std::int32_t i) override { return uniforms_[static_cast<std::size_t>(i)].first; }
  // Each parameter's id is the uniform's index. Matrix uniforms give null, so they end up with no
  // parameter.
  ParamI* create_uniform_parameter(std::int32_t i) override {
    const auto& [name, type] = uniforms_[static_cast<std::size_t>(i)];
    switch (type) {
      case UniformE::FLOAT: return ParamFloatC::make(nullptr, {.name = name, .id = i, .increment = 0.001f});
      case UniformE::COLOR: return ParamColorC::make(nullptr, {.name = name, .id = i, .value = {0, 0, 0, 0}});
      case UniformE::SAMPLER:
        return ParamFileC::make(nullptr, {.name = name, .id = i, .family = PluginClass::SUPERCLASS_IMAGE});
      case UniformE::MATRIX: return nullptr;
    }
    return nullptr;
  }
  // Counts let tests check that the program is bound once and unbound once while its uniforms are
  // read.
  int binds = 0, unbinds = 0;

private:
  std::vector<std::pair<std::string, UniformE>> uniforms_;
};

class FakeResolver : public ProgramResolverI {
public:
  // A file with no entry resolves to null, which tests use as a file with no program.
  UniformProgramI* find_program(Import::FileHandleC* file) override {
    auto it = programs.find(file);
    return it == programs.end() ? nullptr : it->second;
  }
  std::map<Import::FileHandleC*, UniformProgramI*> programs;
};

struct MeshScene {
  MeshScene() {
    scene->set_debug_output({});
    scene->set_program_resolver(&resolver);
    // Both handles get a shader-class importable; the destructor releases them.
    program_file.set_importable(new ProgramFileC);
    picture_file.set_importable(new ProgramFileC);
    node = scene->add_node(scene->get_root(), "Ship");
    // The reference to object 0 is set before the mesh exists; link_objects at the end resolves
    // it.
    node->set_object_reference(0, OBJECT_MESH);
    mesh = static_cast<Mesh*>(scene->add_object(std::make_unique<Mesh>(scene.get())));
    Texture* texture = scene->add_texture();
    texture->set_file_handle(&picture_file);
    // Two identical materials, each using texture 0 as its diffuse map and sharing the one program
    // file.
    for (int m = 0; m < 2; ++m) {
      Shader* material = scene->add_material();
      material->set_map(MAP_DIFFUSE, 0);
      material->set_shine(0.25f);
      material->set_diffuse({0.1f, 0.2f, 0.3f});
      material->set_program_file(&program_file);
    }
    scene->link_objects();
  }
  ~MeshScene() {
    // Members are destroyed in reverse order of declaration. Without this reset, the scene,
    // declared first, would be destroyed after the resolver and file handles it points to.
    scene.reset();
    program_file.get_importable()->release();
    picture_file.get_importable()->release();
  }
  std::vector<std::string> gizmo_names() const {
    std::vector<std::string> names;
    for (GizmoI* g : node->get_gizmos()) names.push_back(g->get_name());
    return names;
  }

  std::unique_ptr<Scene> scene = std::make_unique<Scene>();
  FakeResolver resolver;
  Import::FileHandleC program_file, picture_file;
  Node* node = nullptr;
  Mesh* mesh = nullptr;
};

TEST(EngineMesh, RunsOfPartsWithOneMaterialShareAGizmo) {
  MeshScene s;
  // The materials 0, −1, 0, 1, 0 give three runs. Parts 0 and 2 share a run across the part
  // without a material, then part 3 (material 1) starts one and part 4 (material 0 again) starts
  // another.
  for (std::int32_t material : {0, -1, 0, 1, 0}) s.mesh->add_part()->set_material_index(material);
  s.scene->attach_gizmos();
  EXPECT_EQ(s.gizmo_names(), (std::vector<std::string>{"Ship_XForm", "Ship_part_0", "Ship_part_1", "Ship_part_2"}));
  ASSERT_EQ(s.mesh->get_part_gizmo_count(), 3);
  EXPECT_EQ(s.mesh->get_part(0)->get_gizmo(), s.mesh->get_part_gizmo(0));
  EXPECT_EQ(s.mesh->get_part(1)->get_gizmo(), nullptr) << "no material, no gizmo, and the run goes on";
  EXPECT_EQ(s.mesh->get_part(2)->get_gizmo(), s.mesh->get_part_gizmo(0));
  EXPECT_EQ(s.mesh->get_part(3)->get_gizmo(), s.mesh->get_part_gizmo(1));
  EXPECT_EQ(s.mesh->get_part(4)->get_gizmo(), s.mesh->get_part_gizmo(2));
  // The first parameter of every part gizmo is the program file, with id 0.
  auto* program = static_cast<ParamFileC*>(s.mesh->get_part_gizmo(0)->get_param(0));
  EXPECT_EQ(program->get_name(), Mesh::PROGRAM_PARAM);
  EXPECT_EQ(program->get_id(), 0);
  EXPECT_EQ(program->get_file_handle(0), &s.program_file) << "the material's file, whether or not it has a program";
}

TEST(EngineMesh, UniformsBecomeParametersSeededFromTheMaterial) {
  MeshScene s;
  // "LightCount", "gl_ModelViewMatrix" and "gl_Fog" are absent from the expected names, so this
  // list checks which uniforms are left out.
  FakeProgram full({{"DiffuseColor", UniformE::COLOR},
                    {"Shine", UniformE::FLOAT},
                    {"LightCount", UniformE::FLOAT},
                    {"gl_ModelViewMatrix", UniformE::MATRIX},
                    {"gl_Fog", UniformE::FLOAT},
                    {"DiffuseMap", UniformE::SAMPLER},
                    {"Glow", UniformE::FLOAT}});
  s.resolver.programs[&s.program_file] = &full;
  s.mesh->add_part()->set_material_index(0);
  s.scene->attach_gizmos();

  AutoGizmoC* gizmo = s.mesh->get_part_gizmo(0);
  ASSERT_NE(gizmo, nullptr);
  std::vector<std::string> names;
  for (int i = 0; i < gizmo->get_param_count(); ++i) names.push_back(gizmo->get_param(i)->get_name());
  EXPECT_EQ(names, (std::vector<std::string>{"KorShaderProgramz", "DiffuseColor", "Shine", "DiffuseMap", "Glow"}));
  EXPECT_EQ(static_cast<ParamFileC*>(gizmo->get_param(0))->get_file_handle(0), &s.program_file);
  // The colour is seeded from the material's diffuse (0.1, 0.2, 0.3) with alpha 1.
  EXPECT_EQ(static_cast<ParamColorC*>(gizmo->get_param(1))->get_color(0), (ColorC{0.1f, 0.2f, 0.3f, 1.0f}));
  // The material's shine of 0.25 appears as 25.
  EXPECT_FLOAT_EQ(static_cast<ParamFloatC*>(gizmo->get_param(2))->get_float(0), 25.0f);
  // Each parameter points back to the gizmo that owns it.
  EXPECT_EQ(gizmo->get_param(2)->get_gizmo(), gizmo);
  EXPECT_EQ(full.binds, 1);
  EXPECT_EQ(full.unbinds, 1);

  // The driver of another machine dropped "Shine": its parameter goes, the
  // rest stays, and nothing is added twice.
  FakeProgram reduced(
      {{"DiffuseColor", UniformE::COLOR}, {"DiffuseMap", UniformE::SAMPLER}, {"Glow", UniformE::FLOAT}});
  s.resolver.programs[&s.program_file] = &reduced;
  // The same gizmo object is reused: the names are read again through the pointer taken before.
  s.scene->attach_gizmos();
  names.clear();
  for (int i = 0; i < gizmo->get_param_count(); ++i) names.push_back(gizmo->get_param(i)->get_name());
  EXPECT_EQ(names, (std::vector<std::string>{"KorShaderProgramz", "DiffuseColor", "DiffuseMap", "Glow"}));

  // No program at all: only the program parameter survives.
  s.resolver.programs.clear();
  s.scene->attach_gizmos();
  // With no program resolved, every uniform parameter is removed.
  EXPECT_EQ(gizmo->get_param_count(), 1);
}

TEST(EngineMesh, GizmosOfRunsThatNoLongerExistAreDropped) {
  MeshScene s;
  s.mesh->add_part()->set_material_index(0);
  s.mesh->add_part()->set_material_index(1);
  s.scene->attach_gizmos();
  ASSERT_EQ(s.mesh->get_part_gizmo_count(), 2);
  // Now both parts use material 0 and form one run, so the second gizmo must go and part 1 must
  // point at gizmo 0.
  s.mesh->get_part(1)->set_material_index(0);
  s.scene->attach_gizmos();
  EXPECT_EQ(s.gizmo_names(), (std::vector<std::string>{"Ship_XForm", "Ship_part_0"}));
  EXPECT_EQ(s.mesh->get_part(1)->get_gizmo(), s.mesh->get_part_gizmo(0));
}

}  // namespace

// A mesh's part gizmos are named after its node and remade for it: a
// block whose nodes name one mesh twice has both nodes list the first
// node's gizmos, and attaching again for either frees nothing the other
// lists (the sanitizer build checks the reads below).
TEST(EngineNode, AMeshNamedByTwoNodesSharesTheFirstNodesGizmos) {
  DemoEngine::Scene scene;
  auto owned = std::make_unique<DemoEngine::Mesh>(&scene);
  DemoEngine::MeshPart* part = owned->add_part();
  part->set_material_index(0);
  // Gives the part geometry so the mesh is not empty; the arguments are used as they stand.
  part->set_geometry(0x80000003u, 24, 0, {}, {});
  // add_object returns the stored mesh; its index is what both nodes refer to.
  const std::int32_t mesh = scene.add_object(std::move(owned))->get_index();
  // A single material, so the part's index 0 is valid.
  scene.add_material();
  DemoEngine::Node* first = scene.add_node(scene.get_root(), "first");
  DemoEngine::Node* second = scene.add_node(scene.get_root(), "second");
  first->set_object_reference(mesh, DemoEngine::OBJECT_MESH);
  second->set_object_reference(mesh, DemoEngine::OBJECT_MESH);
  scene.link_objects();
  EXPECT_EQ(second->get_object(), first->get_object());
  // Three rounds check that re-attaching never frees a gizmo the other node still lists.
  for (int round = 0; round < 3; ++round) {
    scene.attach_gizmos();
    const auto& a = first->get_gizmos();
    const auto& b = second->get_gizmos();
    ASSERT_EQ(a.size(), 2u) << "the transform gizmo and the part gizmo";
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(a[1]->get_name(), "first_part_0");
    // The second node lists the very gizmo named after the first node, not a copy of its own.
    EXPECT_EQ(b[1], a[1]);
    for (Composition::GizmoI* gizmo : b) EXPECT_FALSE(gizmo->get_name().empty());
  }
}
