/*
 * Computes a camera node's view matrices from its last evaluated world transform. A camera with a
 * target looks from its eye toward the target with the scene's up vector, then rolls. A free
 * camera builds its view rows from its own world axes. The skybox variants keep the rotation but
 * drop the eye's translation.
 */
#include "engine/camera_view.h"

#include <cmath>

#include "engine/camera.h"
#include "engine/node.h"
#include "engine/scene.h"

namespace DemoEngine {

using TivaTypes::Vector3C;

namespace {

constexpr double DEGREES_TO_RADIANS = 3.14159265358979323846 / 180.0;

Camera* camera_of(Node& node) {
  Object* object = node.get_object();
  return object && object->get_type() == OBJECT_CAMERA ? static_cast<Camera*>(object) : nullptr;
}

// Rows x, -z, y of the node's world axes, each moved by -(row · eye) when
// `with_translation`.
Matrix4 free_view(const Node& node, bool with_translation) {
  const Matrix4& w = node.get_world_matrix();
  const Vector3C x{w.m[0], w.m[1], w.m[2]};
  const Vector3C y{w.m[4], w.m[5], w.m[6]};
  const Vector3C z{w.m[8], w.m[9], w.m[10]};
  // Translation example: with identity axes and the eye at (0,0,5), the rows give -(row·eye) = (0,
  // 5, 0), since only the -z row meets the eye's z.
  const Vector3C rows[3] = {x, z * -1.0f, y};
  const Vector3C eye = node.get_world_position();
  Matrix4 view;
  for (int r = 0; r < 3; ++r) {
    view.m[0 + r] = rows[r].x;
    view.m[4 + r] = rows[r].y;
    view.m[8 + r] = rows[r].z;
    view.m[12 + r] = with_translation ? -(rows[r].x * eye.x + rows[r].y * eye.y + rows[r].z * eye.z) : 0.0f;
  }
  return view;
}

}  // namespace

Matrix4 CameraView::roll(float degrees) {
  // Half the angle fills the quaternion (0, 0, sin h, cos h), which rotates about z by the whole
  // angle; 90 degrees gives h = pi/4, about 0.707 for both.
  const double half = degrees * DEGREES_TO_RADIANS * 0.5;
  return Matrix4::rotation({0, 0, static_cast<float>(std::sin(half)), static_cast<float>(std::cos(half))});
}

Matrix4 CameraView::view(Node& node) {
  Camera* camera = camera_of(node);
  if (!camera) return Matrix4::identity();
  const Vector3C eye = node.get_world_position();
  if (Node* target = camera->target_node()) {
    // Without a scene, the up vector falls back to +z.
    const Vector3C up = node.get_scene() ? node.get_scene()->get_up_vector() : Vector3C{0, 0, 1};
    return roll(node.get_roll()) * Matrix4::look_at(eye, target->get_world_position(), up);
  }
  return free_view(node, true);
}

Matrix4 CameraView::skybox_view(Node& node) {
  Camera* camera = camera_of(node);
  if (!camera) return Matrix4::identity();
  if (Node* target = camera->target_node()) {
    const Vector3C up = node.get_scene() ? node.get_scene()->get_up_vector() : Vector3C{0, 0, 1};
    Matrix4 view = roll(node.get_roll()) *
                   Matrix4::look_at({0, 0, 0}, target->get_world_position() - node.get_world_position(), up);
    view.m[12] = view.m[13] = view.m[14] = 0.0f;
    return view;
  }
  return free_view(node, false);
}

}  // namespace DemoEngine
