#pragma once
// A camera (type code 4): field of view in degrees, near and far planes,
// and an optional target node it looks at. Fov, aspect ratio, near and far
// are animated through its "%s_Attribs" gizmo, which it owns.
#include <cstdint>

#include "engine/gizmo_record.h"
#include "engine/object.h"

namespace DemoEngine {

class Camera : public Object {
public:
  explicit Camera(Scene* scene) : Object(scene, OBJECT_CAMERA) {}

  int load_gizmos(FileIO::LoadC* load, Node* node) override;
  int save_gizmos(FileIO::SaveC* save, Node* node) override;
  // Creates "%s_Attribs" (Fov, Aspect Ratio, Near, Far) when missing.
  void attach_gizmos(Node* node) override;
  // fov, near, far, target node index.
  int load_record(DaFile& file) override;
  int save_record(DaFile& file) override;

  // The node looked at, resolved from the scene's flat node list on the
  // first call and cached. Null for no target, including an index outside
  // the list (the block's index is not trusted).
  Node* target_node();

  float get_fov() const { return fov_; }
  float get_near() const { return near_; }
  float get_far() const { return far_; }
  // The lens as converters set it: field of view in degrees across the
  // width, near and far planes.
  void set_lens(float fov, float near_plane, float far_plane) {
    fov_ = fov;
    near_ = near_plane;
    far_ = far_plane;
  }
  std::int32_t get_target_index() const { return target_index_; }
  void set_target_index(std::int32_t index) {
    target_index_ = index;
    target_ = nullptr;
  }
  Composition::AutoGizmoC* get_attributes_gizmo() const { return attributes_.get(); }

private:
  float fov_ = 0.0f;
  float near_ = 0.0f;
  float far_ = 0.0f;
  std::int32_t target_index_ = -1;
  Node* target_ = nullptr;
  GizmoPtr attributes_;
};

}  // namespace DemoEngine
