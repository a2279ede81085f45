// The views the engine effect looks through cameras with, against matrices
// worked out by hand: cameras with and without a target, roll, the skybox
// versions without translation, and targets that name no node.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "composition/param_float.h"
#include "engine/camera.h"
#include "engine/camera_view.h"
#include "engine/engine_test_scenes.h"
#include "engine/scene.h"

namespace {

using namespace DemoEngine;
using EngineTest::add_camera;
using EngineTest::add_node;
using TivaTypes::Vector3C;

void expect_matrix(const Matrix4& m, const std::array<float, 16>& expected, const char* what) {
  for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], expected[i], 1e-5f) << what << " [" << i << "]";
}

struct Fixture {
  Scene scene;
  Node* target = nullptr;
  Node* aimed = nullptr;
  Node* free = nullptr;
  Fixture() {
    scene.set_time_base(1, 100);
    scene.set_composition_ticks_per_second(100);
    scene.set_debug_output({});
    target = add_node(scene, "Target", {0, 0, 0});
    aimed = add_camera(scene, "Aimed", {0, -10, 0}, target);
    free = add_camera(scene, "Free", {1, 2, 3}, nullptr);
    scene.link_objects();
    scene.attach_gizmos();
  }
  void set_roll(Node* node, float degrees) {
    static_cast<Composition::ParamFloatC*>(node->get_transform_gizmo()->get_param_by_id(XFORM_ROLL))
        ->set_value(0, degrees);
  }
};

TEST(CameraView, TargetCameraLooksAtItsTarget) {
  Fixture f;
  f.scene.update(0);
  // Eye (0, -10, 0), target at the origin, z up: view rows x = (1, 0, 0),
  // y = (0, 0, 1), z = (0, -1, 0); translation -(eye · row) = (0, 0, -10).
  expect_matrix(CameraView::view(*f.aimed), {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, -10, 1}, "view");
  expect_matrix(CameraView::skybox_view(*f.aimed), {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1}, "skybox");

  // Roll 90 comes after the look-at: the rows become -y, x, z.
  f.set_roll(f.aimed, 90);
  f.scene.update(0);
  expect_matrix(CameraView::view(*f.aimed), {0, 1, 0, 0, 0, 0, -1, 0, -1, 0, 0, 0, 0, 0, -10, 1}, "rolled");
  const Vector3C up = CameraView::view(*f.aimed).transform_point({0, 0, 1});
  EXPECT_NEAR(up.x, -1, 1e-5f) << "world up turns to the view's left";
}

TEST(CameraView, FreeCameraTakesItsAxesFromTheNode) {
  Fixture f;
  f.scene.update(0);
  // Identity orientation at (1, 2, 3): rows x = (1, 0, 0), -z = (0, 0, -1),
  // y = (0, 1, 0); translations -1, 3, -2.
  expect_matrix(CameraView::view(*f.free), {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, -1, 3, -2, 1}, "identity");
  expect_matrix(CameraView::skybox_view(*f.free), {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1}, "skybox");

  // Turned 90 degrees about z: node axes x = (0, 1, 0), y = (-1, 0, 0),
  // z = (0, 0, 1), so the rows are (0, 1, 0), (0, 0, -1), (-1, 0, 0).
  const float s = std::sqrt(0.5f);
  f.free->tracks().rotation = {{0, {0, 0, s, s}}};
  f.free->set_transform_gizmo(nullptr);
  f.scene.attach_gizmos();
  f.scene.update(0);
  // Translations: -(row · (1, 2, 3)) = -2, 3, 1.
  expect_matrix(CameraView::view(*f.free), {0, 0, -1, 0, 1, 0, 0, 0, 0, -1, 0, 0, -2, 3, 1, 1}, "turned");
}

TEST(CameraView, TargetOutsideTheNodeListAndNodesWithoutCamera) {
  Fixture f;
  static_cast<Camera*>(f.aimed->get_object())->set_target_index(99);
  f.scene.update(0);
  // No target: the node's own axes, at (0, -10, 0): translation
  // -(y · eye) = 10 in the last row.
  expect_matrix(CameraView::view(*f.aimed), {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 10, 1}, "lost target");
  expect_matrix(CameraView::view(*f.target), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "no camera");
}

}  // namespace
