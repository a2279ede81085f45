#pragma once
// The view matrices the engine effect looks through a camera node with.
//
// A camera with a target looks at the target's world position from the
// node's world position, with the scene's up vector, then rolls by the
// node's roll (degrees, about the view's z axis). A camera without one
// looks along its node's world orientation: the view's rows are the node
// matrix's first column, its negated third and its second, each moved by
// the eye. The skybox views are the same rotations without the eye's
// translation, so the skybox turns with the camera but never moves.
//
// Plain arithmetic on the nodes' last evaluation; no GL.
#include "engine/matrix4.h"

namespace DemoEngine {

class Node;

class CameraView {
public:
  // The view of a camera node; the identity for a node without a camera.
  static Matrix4 view(Node& camera_node);
  static Matrix4 skybox_view(Node& camera_node);
  // Rotation by `degrees` about z, as glRotatef(degrees, 0, 0, 1).
  static Matrix4 roll(float degrees);
};

}  // namespace DemoEngine
