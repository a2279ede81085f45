// Model files converted into engine scenes: glTF and OBJ written here, read
// through the model library, checked against what the engine needs
// (hierarchy, parts, tracks in scene ticks, cameras, lights, materials),
// and files the library cannot read.
#include "tools/model_import/model_import.h"

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/material.h"
#include "engine/matrix4.h"
#include "engine/mesh.h"
#include "engine/omni_light.h"
#include "engine/scene.h"
#include "tools/model_import/gltf_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace DemoEngine;
using Tools::ModelImportC;
using Tools::ModelImportOptionsS;

class ModelImportTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kelvanto_model_import_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return dir_ / name;
  }
  std::unique_ptr<Scene> convert(const fs::path& path, const ModelImportOptionsS& options = {}) {
    std::string error;
    EXPECT_TRUE(model_.read(path, error)) << error;
    std::unique_ptr<Scene> scene = model_.convert(options, error);
    EXPECT_TRUE(scene) << error;
    return scene;
  }
  static Node* find(const Scene& scene, const std::string& name) {
    for (int i = 0; i < scene.get_node_count(); ++i)
      if (scene.get_node(i)->get_name() == name) return scene.get_node(i);
    return nullptr;
  }
  // Floats of vertex v of a part: texture coordinate, normal, position.
  static std::vector<float> vertex(const MeshPart& part, std::uint32_t v) {
    std::vector<float> f(8);
    std::memcpy(f.data(), part.get_vertices().data() + v * part.get_vertex_size(), 32);
    return f;
  }

  ModelImportC model_;
  fs::path dir_;
};

TEST_F(ModelImportTest, GltfHierarchyMeshCameraLightAndTracks) {
  const fs::path path = dir_ / "flight.gltf";
  TestGltf::flight_scene().write(path.string());
  const std::unique_ptr<Scene> scene = convert(path);
  ASSERT_TRUE(scene);

  // Preorder, the model's plain root standing in for the engine's.
  std::vector<std::string> names;
  for (int i = 0; i < scene->get_node_count(); ++i) names.push_back(scene->get_node(i)->get_name());
  EXPECT_EQ(names, (std::vector<std::string>{"ROOT", "Ship", "Fin", "Cam", "Cam.Target", "glowLamp"}));
  EXPECT_EQ(find(*scene, "Fin")->get_parent(), find(*scene, "Ship"));
  EXPECT_EQ(scene->get_version(), 12u);
  EXPECT_EQ(scene->get_ticks_per_frame(), 160);
  EXPECT_EQ(scene->get_frames_per_second(), 30);

  // The quad: one part, four vertices, two triangles, texture coordinate,
  // normal, position; the library turns texture rows to OpenGL's order.
  Node* ship = find(*scene, "Ship");
  ASSERT_EQ(ship->get_object_type(), static_cast<std::uint32_t>(OBJECT_MESH));
  auto* mesh = static_cast<Mesh*>(ship->get_object());
  ASSERT_EQ(mesh->get_part_count(), 1);
  const MeshPart& part = *mesh->get_part(0);
  EXPECT_EQ(part.get_vertex_format(), 0x8000000Fu);
  EXPECT_EQ(part.get_vertex_size(), 32u);
  EXPECT_EQ(part.get_vertex_count(), 4u);
  EXPECT_EQ(part.get_index_count(), 6u);
  EXPECT_FALSE(part.is_deferred());
  EXPECT_TRUE(part.indices_in_range());
  bool found_corner = false;
  for (std::uint32_t v = 0; v < 4; ++v) {
    const std::vector<float> f = vertex(part, v);
    EXPECT_EQ((std::vector<float>{f[2], f[3], f[4]}), (std::vector<float>{0, 0, 1}));
    if (f[5] == 1 && f[6] == 1) {
      found_corner = true;
      EXPECT_FLOAT_EQ(f[0], 1.0f);
      EXPECT_FLOAT_EQ(f[1], 0.75f);
    }
  }
  EXPECT_TRUE(found_corner);

  // The material: base colour, a white highlight for a smooth dielectric.
  ASSERT_EQ(part.get_material_index(), 0);
  const Shader& hull = *scene->get_material(0);
  EXPECT_FLOAT_EQ(hull.get_diffuse().x, 0.8f);
  EXPECT_FLOAT_EQ(hull.get_specular().x, 0.7f);
  EXPECT_FLOAT_EQ(hull.get_shine(), 1.0f);
  EXPECT_EQ(model_.get_material_names()[0], "Hull");

  // The camera: horizontal angle from glTF's vertical one and the aspect,
  // its target node, and the pivot that turns the engine's -Y view axis
  // onto glTF's -Z.
  Node* cam = find(*scene, "Cam");
  ASSERT_EQ(scene->get_camera_nodes(), std::vector<Node*>{cam});
  auto* camera = static_cast<Camera*>(cam->get_object());
  EXPECT_NEAR(camera->get_fov(), 2.0 * std::atan(std::tan(0.4) * 1.5) * 180.0 / std::acos(-1.0), 1e-3);
  EXPECT_FLOAT_EQ(camera->get_near(), 0.5f);
  EXPECT_FLOAT_EQ(camera->get_far(), 500.0f);
  EXPECT_EQ(camera->target_node(), find(*scene, "Cam.Target"));
  const Matrix4 pivot = Matrix4::rotation(cam->get_pivot_rotation());
  EXPECT_NEAR(pivot.m[4], 0.0f, 1e-6);   // local -Y (the engine's view axis) ...
  EXPECT_NEAR(pivot.m[6], 1.0f, 1e-6);   // ... is glTF's -Z
  EXPECT_NEAR(pivot.m[9], -1.0f, 1e-6);  // local -Z (the engine's up) is +Y

  // The light: colour scaled to 1; the only light is the brightest, so its
  // multiplier is 1 whatever its intensity.
  Node* lamp = find(*scene, "glowLamp");
  ASSERT_EQ(scene->get_light_nodes(), std::vector<Node*>{lamp});
  auto* light = static_cast<OmniLight*>(lamp->get_object());
  EXPECT_FLOAT_EQ(light->get_color().r, 1.0f);
  EXPECT_FLOAT_EQ(light->get_color().g, 0.5f);
  EXPECT_FLOAT_EQ(light->get_color().b, 0.25f);
  EXPECT_FLOAT_EQ(light->get_multiplier(), 1.0f);

  // Tracks: the animated ones at 4800 ticks a second, the still ones as a
  // single key at 0.
  const NodeTracks& flight = cam->tracks();
  ASSERT_EQ(flight.position.size(), 3u);
  EXPECT_EQ(flight.position[1].time, 4800);
  EXPECT_EQ(flight.position[2].time, 12000);
  EXPECT_FLOAT_EQ(flight.position[2].value.y, 5.0f);
  ASSERT_EQ(ship->tracks().rotation.size(), 2u);
  EXPECT_FLOAT_EQ(ship->tracks().rotation[1].value.y, 0.7071068f);
  ASSERT_EQ(ship->tracks().position.size(), 1u);
  EXPECT_FLOAT_EQ(ship->tracks().position[0].value.z, 3.0f);
  ASSERT_EQ(find(*scene, "Fin")->tracks().scale.size(), 1u);
  EXPECT_FLOAT_EQ(find(*scene, "Fin")->tracks().scale[0].value.x, 2.0f);

  // Attaching turns the tracks into transform parameters at composition
  // time: 2048 ticks a second.
  scene->set_composition_ticks_per_second(2048.0f);
  scene->attach_gizmos();
  Composition::ParamI* position = cam->get_transform_gizmo()->get_param_by_id(XFORM_POSITION);
  ASSERT_TRUE(position && position->get_controller());
  ASSERT_EQ(position->get_controller()->get_key_count(), 3);
  EXPECT_EQ(position->get_controller()->get_key(1)->get_time(), 2048);
  EXPECT_EQ(position->get_controller()->get_key(2)->get_time(), 5120);
}

TEST_F(ModelImportTest, TimeBaseAndAnimationChoice) {
  const fs::path path = dir_ / "flight.gltf";
  TestGltf::flight_scene().write(path.string());
  ModelImportOptionsS sixty;
  sixty.ticks_per_frame = 1;
  sixty.frames_per_second = 60;
  std::unique_ptr<Scene> scene = convert(path, sixty);
  ASSERT_TRUE(scene);
  EXPECT_EQ(model_.get_animation_count(), 1);
  EXPECT_EQ(model_.get_animation_name(0), "fly");
  const NodeTracks& t = find(*scene, "Cam")->tracks();
  ASSERT_EQ(t.position.size(), 3u);
  EXPECT_EQ(t.position[1].time, 60);
  EXPECT_EQ(t.position[2].time, 150);

  ModelImportOptionsS still;
  still.animation = -1;
  scene = convert(path, still);
  ASSERT_TRUE(scene);
  ASSERT_EQ(find(*scene, "Cam")->tracks().position.size(), 1u);
  EXPECT_FLOAT_EQ(find(*scene, "Cam")->tracks().position[0].value.z, 10.0f);
}

TEST_F(ModelImportTest, ObjGroupsMaterialsAndFileRoot) {
  write("box.mtl", "newmtl Red\nKd 1 0 0\nKs 0.5 0.5 0.5\nNs 40\nmap_Kd red.png\n");
  const fs::path path = write("box.obj",
                              "mtllib box.mtl\no Box\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                              "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\nusemtl Red\nf 1/1/1 2/2/1 3/3/1 4/4/1\n");
  const std::unique_ptr<Scene> scene = convert(path);
  ASSERT_TRUE(scene);
  // The file's root node stands for the engine root; the object is its child.
  EXPECT_EQ(scene->get_root()->get_name(), "box.obj");
  Node* box = find(*scene, "Box");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->get_parent(), scene->get_root());
  auto* mesh = static_cast<Mesh*>(box->get_object());
  ASSERT_TRUE(mesh);
  ASSERT_EQ(mesh->get_part_count(), 1);
  EXPECT_EQ(mesh->get_part(0)->get_vertex_count(), 4u);
  EXPECT_EQ(mesh->get_part(0)->get_index_count(), 6u);

  const Shader* red = scene->get_material(mesh->get_part(0)->get_material_index());
  ASSERT_TRUE(red);
  EXPECT_EQ(red->get_diffuse().x, 1.0f);
  EXPECT_EQ(red->get_specular().y, 0.5f);
  EXPECT_FLOAT_EQ(red->get_shine(), 0.4f);
  ASSERT_EQ(model_.get_texture_paths(), std::vector<std::string>{"red.png"});
  EXPECT_EQ(red->get_map(MAP_DIFFUSE), 0);
  EXPECT_EQ(red->get_map(MAP_BUMP), -1);
}

TEST_F(ModelImportTest, LargeMeshesSplitIntoPartsOfSixteenBitIndices) {
  // A flat 181 x 181 grid: 33124 vertices, more than one part holds.
  constexpr int N = 181;
  std::string obj = "o Grid\n";
  for (int y = 0; y <= N; ++y)
    for (int x = 0; x <= N; ++x) obj += "v " + std::to_string(x) + " " + std::to_string(y) + " 0\n";
  obj += "vn 0 0 1\n";
  const auto at = [](int x, int y) { return std::to_string(y * (N + 1) + x + 1) + "//1"; };
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x)
      obj += "f " + at(x, y) + " " + at(x + 1, y) + " " + at(x + 1, y + 1) + " " + at(x, y + 1) + "\n";
  const std::unique_ptr<Scene> scene = convert(write("grid.obj", obj));
  ASSERT_TRUE(scene);
  auto* mesh = static_cast<Mesh*>(find(*scene, "Grid")->get_object());
  ASSERT_TRUE(mesh);
  EXPECT_GT(mesh->get_part_count(), 1);
  std::uint64_t triangles = 0, vertices = 0;
  for (int p = 0; p < mesh->get_part_count(); ++p) {
    const MeshPart& part = *mesh->get_part(p);
    EXPECT_LE(part.get_vertex_count(), ModelImportC::MAX_PART_VERTICES);
    EXPECT_TRUE(part.indices_in_range());
    triangles += part.get_index_count() / 3;
    vertices += part.get_vertex_count();
  }
  EXPECT_EQ(triangles, 2u * N * N);
  // Parts repeat only the vertices on the seams between them.
  EXPECT_LT(vertices, (N + 1) * (N + 1) + 4u * (N + 1));
}

TEST_F(ModelImportTest, UnreadableFilesAreRefusedWithTheReason) {
  TestGltf::GltfFileC g;
  std::string good = g.text();
  struct CaseS {
    const char* name;
    std::string text;
  } cases[] = {
      {"cut.gltf", good.substr(0, good.size() / 2)},
      {"empty.gltf", ""},
      {"nobuffer.gltf",
       R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":64,"uri":"missing.bin"}],)"
       R"("bufferViews":[{"buffer":0,"byteLength":64}],"accessors":[{"bufferView":0,"componentType":5126,"count":4,"type":"VEC3"}],)"
       R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],"nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}]})"},
      {"badindex.obj", "v 0 0 0\nv 1 0 0\nf 1 2 9\n"},
      {"noise.obj", std::string("\x01\x02garbage\xff\n", 12)},
  };
  for (const CaseS& c : cases) {
    std::string error;
    ModelImportC model;
    EXPECT_FALSE(model.read(write(c.name, c.text), error)) << c.name;
    EXPECT_NE(error.find("cannot read the model"), std::string::npos) << c.name << ": " << error;
  }
}

}  // namespace

// The engine looks along its camera node's -Y with -Z up; a glTF camera
// looks along its node's -Z with +Y up and sits at its node's origin. A
// camera tilted 25 degrees down, as Blender writes one, must look 25
// degrees down from where its node is after the conversion.
TEST_F(ModelImportTest, CamerasLookWhereTheirNodesTurnThem) {
  TestGltf::GltfFileC g;
  const float half = 25.0f * 3.14159265f / 360.0f;
  g.node("Ground",
         {{"mesh", g.mesh({0, 0, 0, 1, 0, 0, 0, 0, -1}, {0, 1, 0, 0, 1, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 1}, {0, 1, 2},
                          g.material("Grey", {0.5f, 0.5f, 0.5f, 1}, 1, 0))}},
         true);
  g.node("Cam",
         {{"camera", g.camera(0.4f, 16.0f / 9.0f, 0.1f, 100.0f)},
          {"translation", {0, 3.5, 7}},
          {"rotation", {-std::sin(half), 0, 0, std::cos(half)}}},
         true);
  std::unique_ptr<Scene> scene = convert(write("cam.gltf", g.text()));
  ASSERT_TRUE(scene);
  Node* cam = find(*scene, "Cam");
  ASSERT_TRUE(cam);
  const NodeTracks& t = cam->tracks();
  const Matrix4 world = Matrix4::translation(t.position[0].value) * Matrix4::rotation(t.rotation[0].value) *
                        Matrix4::translation(cam->get_pivot_position()) * Matrix4::rotation(cam->get_pivot_rotation());
  const float look[3] = {-world.m[4], -world.m[5], -world.m[6]};
  const float up[3] = {-world.m[8], -world.m[9], -world.m[10]};
  EXPECT_NEAR(look[0], 0.0f, 1e-4);
  EXPECT_NEAR(look[1], -std::sin(2 * half), 1e-4);
  EXPECT_NEAR(look[2], -std::cos(2 * half), 1e-4);
  EXPECT_NEAR(up[1], std::cos(2 * half), 1e-4);
  EXPECT_NEAR(up[2], -std::sin(2 * half), 1e-4);
  // It sits where its node is, once.
  EXPECT_NEAR(world.m[13], 3.5f, 1e-5);
  EXPECT_NEAR(world.m[14], 7.0f, 1e-5);
}

// Blender writes one clip per object's action: all of them play together.
// A node two clips animate takes the first one's channel, and a note says
// so; "animation" still picks one clip.
TEST_F(ModelImportTest, EveryClipPlaysAndClashesAreNoted) {
  TestGltf::GltfFileC g;
  const int material = g.material("Grey", {0.5f, 0.5f, 0.5f, 1}, 1, 0);
  const int mesh =
      g.mesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 1, 0, 0, 1}, {0, 0, 1, 0, 0, 1}, {0, 1, 2}, material);
  const int a = g.node("A", {{"mesh", mesh}}, true);
  const int b = g.node("B", {{"mesh", mesh}}, true);
  g.animation("AAction", {{a, "translation", {0, 1}, {0, 0, 0, 1, 0, 0}}});
  g.animation("BAction", {{b, "translation", {0, 2}, {0, 0, 0, 0, 2, 0}}});
  g.animation("Other", {{a, "translation", {0, 1}, {0, 0, 0, 0, 0, 5}}});
  const fs::path path = write("clips.gltf", g.text());

  std::unique_ptr<Scene> scene = convert(path);
  ASSERT_TRUE(scene);
  const NodeTracks& ta = find(*scene, "A")->tracks();
  const NodeTracks& tb = find(*scene, "B")->tracks();
  ASSERT_EQ(ta.position.size(), 2u);
  EXPECT_FLOAT_EQ(ta.position[1].value.x, 1.0f);  // the first clip's channel
  ASSERT_EQ(tb.position.size(), 2u);
  EXPECT_EQ(tb.position[1].time, 9600);
  ASSERT_EQ(model_.get_notes().size(), 1u);
  EXPECT_NE(model_.get_notes()[0].find("\"A\" is animated by the clips \"AAction\" and \"Other\""), std::string::npos)
      << model_.get_notes()[0];

  ModelImportOptionsS one;
  one.animation = 1;
  scene = convert(path, one);
  EXPECT_EQ(find(*scene, "A")->tracks().position.size(), 1u);
  EXPECT_EQ(find(*scene, "B")->tracks().position.size(), 2u);
  EXPECT_TRUE(model_.get_notes().empty());
}

// The engine's lights do not fall off: each light is as strong as what it
// gives the centre of the scene's bounds, the brightest one 1. Blender's
// export of a 1000 W lamp says 54351 cd.
TEST_F(ModelImportTest, LightsAreAsStrongAsWhatTheyGiveTheSceneCentre) {
  TestGltf::GltfFileC g;
  const int material = g.material("Grey", {0.5f, 0.5f, 0.5f, 1}, 1, 0);
  g.node("Floor",
         {{"mesh", g.mesh({-1, 0, -1, 1, 0, -1, 0, 0, 1}, {0, 1, 0, 0, 1, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 1}, {0, 1, 2},
                          material)}},
         true);
  g.node("Near", {{"translation", {0, 5, 0}}}, true, g.point_light({1, 1, 1}, 54351));
  g.node("Far", {{"translation", {0, 10, 0}}}, true, g.point_light({0.5, 1, 0.5}, 54351));
  std::unique_ptr<Scene> scene = convert(write("lights.gltf", g.text()));
  ASSERT_TRUE(scene);
  auto* near_light = static_cast<OmniLight*>(find(*scene, "Near")->get_object());
  auto* far_light = static_cast<OmniLight*>(find(*scene, "Far")->get_object());
  ASSERT_TRUE(near_light && far_light);
  EXPECT_FLOAT_EQ(near_light->get_multiplier(), 1.0f);
  EXPECT_NEAR(far_light->get_multiplier(), 0.25f, 1e-4);
  EXPECT_FLOAT_EQ(far_light->get_color().r, 0.5f);
  EXPECT_FLOAT_EQ(far_light->get_color().g, 1.0f);
}

// "camera": "auto": a camera that frames the model comes first, and a
// light beside it when the model has none.
TEST_F(ModelImportTest, FramingCameraSeesTheModel) {
  TestGltf::GltfFileC g;
  const int material = g.material("Grey", {0.5f, 0.5f, 0.5f, 1}, 1, 0);
  g.node("Thing",
         {{"translation", {10, 0, 0}},
          {"mesh", g.mesh({-1, -1, 0, 1, -1, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 1, 0, 0, 1}, {0, 0, 1, 0, 0, 1}, {0, 1, 2},
                          material)}},
         true);
  ModelImportOptionsS options;
  options.frame_camera = true;
  std::unique_ptr<Scene> scene = convert(write("thing.gltf", g.text()), options);
  ASSERT_TRUE(scene);
  ASSERT_FALSE(scene->get_camera_nodes().empty());
  Node* cam = scene->get_camera_nodes()[0];
  EXPECT_EQ(cam->get_name(), "Auto Camera");
  ASSERT_EQ(scene->get_light_nodes().size(), 1u);
  EXPECT_EQ(scene->get_light_nodes()[0]->get_name(), "Auto Light");
  const NodeTracks& t = cam->tracks();
  const Matrix4 world = Matrix4::translation(t.position[0].value) * Matrix4::rotation(cam->get_pivot_rotation());
  // It looks at the bounds' centre (10, 0, 0) from in front of it.
  const TivaTypes::Vector3C eye = world.get_translation();
  const TivaTypes::Vector3C to_centre = TivaTypes::Vector3C{10, 0, 0} - eye;
  const float distance = std::sqrt(to_centre.x * to_centre.x + to_centre.y * to_centre.y + to_centre.z * to_centre.z);
  EXPECT_NEAR(-world.m[4] * to_centre.x - world.m[5] * to_centre.y - world.m[6] * to_centre.z, distance, 1e-3);
  EXPECT_GT(eye.z, 0.0f);
  const auto* camera = static_cast<Camera*>(cam->get_object());
  EXPECT_LT(camera->get_near(), distance - 1.0f);
  EXPECT_GT(camera->get_far(), distance + 1.0f);
}

// The glTF sample models Debian ships: morph targets, skins, pictures
// inside and beside the model, an orthographic camera.
class ModelImportSamplesTest : public ModelImportTest {
protected:
  void SetUp() override {
    ModelImportTest::SetUp();
    if (!fs::exists(SAMPLES)) GTEST_SKIP() << "assimp-testmodels is not installed";
  }
  const fs::path SAMPLES = "/usr/share/assimp/models/glTF2";
};

TEST_F(ModelImportSamplesTest, MorphTargetsBecomeAMorphTrackBetweenBlendedMeshes) {
  std::unique_ptr<Scene> scene = convert(SAMPLES / "glTF-Sample-Models/AnimatedMorphCube-glTF/AnimatedMorphCube.gltf");
  ASSERT_TRUE(scene);
  Node* cube = find(*scene, "AnimatedMorphCube");
  ASSERT_TRUE(cube);
  const std::vector<NodeMorphKey>& keys = cube->tracks().morph;
  ASSERT_EQ(keys.size(), 127u);  // one per weight key, 30 a second over 4.2 s
  EXPECT_EQ(keys[1].time, 160);
  EXPECT_EQ(keys[1].previous, 0);
  EXPECT_EQ(keys[1].next, 2);
  // Every key's mesh has the node's parts and vertex layout; the shapes
  // differ where the weights do.
  const auto* base = static_cast<const Mesh*>(cube->get_object());
  const auto* first = static_cast<const Mesh*>(scene->get_object(keys[0].object_index));
  ASSERT_TRUE(first);
  float moved = 0.0f;
  for (const NodeMorphKey& key : keys) {
    const auto* mesh = static_cast<const Mesh*>(scene->get_object(key.object_index));
    ASSERT_TRUE(mesh && mesh->get_type() == OBJECT_MESH);
    ASSERT_EQ(mesh->get_part_count(), base->get_part_count());
    ASSERT_EQ(mesh->get_part(0)->get_vertex_count(), base->get_part(0)->get_vertex_count());
    for (std::uint32_t v = 0; v < mesh->get_part(0)->get_vertex_count(); ++v)
      moved = std::max(moved, std::fabs(vertex(*mesh->get_part(0), v)[6] - vertex(*first->get_part(0), v)[6]));
  }
  // The cube (0.02 across) bulges by about its own size at the weights' peak.
  EXPECT_GT(moved, 0.01f);
  EXPECT_TRUE(model_.get_notes().empty());
}

TEST_F(ModelImportSamplesTest, SkinsPicturesAndOrthographicCamerasAreHandledOrNoted) {
  std::unique_ptr<Scene> scene = convert(SAMPLES / "simple_skin/simple_skin.gltf");
  ASSERT_TRUE(scene);
  ASSERT_EQ(model_.get_notes().size(), 1u);
  EXPECT_NE(model_.get_notes()[0].find("is skinned: it is drawn in its bind pose"), std::string::npos);

  // The picture beside the model, and the same one inside a .glb and in a
  // data URI.
  scene = convert(SAMPLES / "BoxTextured-glTF/BoxTextured.gltf");
  ASSERT_EQ(model_.get_pictures().size(), 1u);
  EXPECT_EQ(model_.get_pictures()[0].file, SAMPLES / "BoxTextured-glTF/CesiumLogoFlat.png");
  EXPECT_EQ(scene->get_material(0)->get_map(MAP_DIFFUSE), 0);
  for (const char* inside : {"BoxTextured-glTF-Binary/BoxTextured.glb", "BoxTextured-glTF-Embedded/BoxTextured.gltf"}) {
    scene = convert(SAMPLES / inside);
    ASSERT_EQ(model_.get_pictures().size(), 1u) << inside;
    EXPECT_TRUE(model_.get_pictures()[0].file.empty());
    EXPECT_EQ(model_.get_pictures()[0].bytes.size(), fs::file_size(SAMPLES / "BoxTextured-glTF/CesiumLogoFlat.png"));
    EXPECT_EQ(scene->get_material(0)->get_map(MAP_DIFFUSE), 0);
  }

  // The second camera is orthographic: it sees 2 units across at the
  // scene's centre, about 3 units away.
  scene = convert(SAMPLES / "cameras/Cameras.gltf");
  ASSERT_EQ(scene->get_camera_nodes().size(), 2u);
  const auto* ortho = static_cast<const Camera*>(scene->get_camera_nodes()[1]->get_object());
  EXPECT_GT(ortho->get_fov(), 30.0f);
  EXPECT_LT(ortho->get_fov(), 45.0f);
  ASSERT_EQ(model_.get_notes().size(), 1u);
  EXPECT_NE(model_.get_notes()[0].find("orthographic"), std::string::npos);
}
