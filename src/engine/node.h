#pragma once
// One node of a scene's hierarchy: a name, an optional object, key tracks
// as the scene block stores them, the current local transform and the
// object-offset (pivot) transform, and the world matrix of the last
// evaluation.
//
// The transform is animated through the node's transform gizmo
// ("%s_XForm": Position, Rotate, Scale, Roll for cameras, Visible), which
// attaching creates from the tracks when the block had none. Evaluation
// composes translate · rotate · scale under the parent's matrix; the pivot
// applies below that to this node's object only, so children inherit the
// node's transform without it.
//
// Ownership: the scene owns every node (and the objects); a node owns its
// transform gizmo and nothing else. Children and the gizmo list are plain
// pointers.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/gizmo_record.h"
#include "engine/matrix4.h"
#include "engine/node_keys.h"

namespace Composition {
class GizmoI;
}

namespace DemoEngine {

class Object;
class Scene;

// Identifiers of the transform gizmo's parameters.
enum TransformParamE : std::int32_t {
  XFORM_POSITION = 0,
  XFORM_ROTATE = 1,
  XFORM_SCALE = 2,
  XFORM_ROLL = 3,
  XFORM_VISIBLE = 4,
};

struct NodeTracks {
  std::vector<NodeVectorKey> position;
  std::vector<NodeQuatKey> rotation;
  std::vector<NodeVectorKey> scale;
  std::vector<NodeFloatKey> roll;
  std::vector<NodeMorphKey> morph;
  std::vector<NodeFloatKey> visibility;
};

class Node {
public:
  Node(Scene* scene, std::int32_t index, Node* parent) : index_(index), parent_(parent), scene_(scene) {}
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  ~Node() = default;

  // Reads the transform parameters at t into the current transform, roll
  // and visibility (a parameter that is missing, or of another type than
  // expected, leaves its value as it is), computes the world matrix under
  // `parent`, lets the object update, and evaluates the children.
  void evaluate(std::int32_t t, const Matrix4& parent);
  // The node step of attaching a scene: refills the gizmo list, rescales
  // transform key times when the scene's time base changed, creates the
  // transform gizmo and missing parameters from the tracks, attaches the
  // object, and recurses into the children.
  void attach_gizmos();
  // Render passes over the hierarchy (node_render.cpp, a current GL
  // context): the object's hook runs under the node's world matrix, pushed
  // on the model-view stack, when the node is visible (visibility >= 0.5);
  // children are visited regardless, each with its own push, so the stack
  // never grows deeper than one.
  void render_first();
  void render_second();

  // Links each morph key to its neighbours (first and last link to
  // themselves).
  void link_morph_keys();

  std::int32_t get_index() const { return index_; }
  const std::string& get_name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }
  Scene* get_scene() const { return scene_; }
  Node* get_parent() const { return parent_; }
  const std::vector<Node*>& get_children() const { return children_; }
  void add_child(Node* child) { children_.push_back(child); }

  // The object index and type code as the block stores them; the object is
  // null for a negative index or one outside the scene's object list.
  std::int32_t get_object_index() const { return object_index_; }
  std::uint32_t get_object_type() const { return object_type_; }
  void set_object_reference(std::int32_t index, std::uint32_t type) {
    object_index_ = index;
    object_type_ = type;
  }
  Object* get_object() const { return object_; }
  void set_object(Object* object) { object_ = object; }

  NodeTracks& tracks() { return tracks_; }
  const NodeTracks& tracks() const { return tracks_; }

  const TivaTypes::Vector3C& get_position() const { return position_; }
  const TivaTypes::QuatC& get_rotation() const { return rotation_; }
  const TivaTypes::Vector3C& get_scale() const { return scale_; }
  float get_roll() const { return roll_; }
  float get_visibility() const { return visibility_; }
  void set_transform(const TivaTypes::Vector3C& position, const TivaTypes::QuatC& rotation,
                     const TivaTypes::Vector3C& scale, float roll) {
    position_ = position;
    rotation_ = rotation;
    scale_ = scale;
    roll_ = roll;
  }
  const TivaTypes::Vector3C& get_pivot_position() const { return pivot_position_; }
  const TivaTypes::QuatC& get_pivot_rotation() const { return pivot_rotation_; }
  const TivaTypes::Vector3C& get_pivot_scale() const { return pivot_scale_; }
  void set_pivot(const TivaTypes::Vector3C& position, const TivaTypes::QuatC& rotation,
                 const TivaTypes::Vector3C& scale) {
    pivot_position_ = position;
    pivot_rotation_ = rotation;
    pivot_scale_ = scale;
  }
  // World matrix of the last evaluation, pivot included.
  const Matrix4& get_world_matrix() const { return world_; }
  TivaTypes::Vector3C get_world_position() const { return world_.get_translation(); }

  const std::vector<Composition::GizmoI*>& get_gizmos() const { return gizmos_; }
  void add_gizmo(Composition::GizmoI* gizmo) { gizmos_.push_back(gizmo); }
  void clear_gizmos() { gizmos_.clear(); }
  Composition::AutoGizmoC* get_transform_gizmo() const { return transform_.get(); }
  void set_transform_gizmo(GizmoPtr gizmo) { transform_ = std::move(gizmo); }

private:
  void rescale_transform_keys();
  void create_missing_transform_params();

  std::int32_t index_;
  std::string name_;
  Node* parent_;
  std::int32_t object_index_ = -1;
  std::uint32_t object_type_ = 0;
  Object* object_ = nullptr;
  std::vector<Node*> children_;
  NodeTracks tracks_;
  TivaTypes::Vector3C position_;
  TivaTypes::QuatC rotation_;
  TivaTypes::Vector3C scale_{1, 1, 1};
  float visibility_ = 0.0f;
  float roll_ = 0.0f;
  TivaTypes::Vector3C pivot_position_;
  TivaTypes::QuatC pivot_rotation_;
  TivaTypes::Vector3C pivot_scale_{1, 1, 1};
  Matrix4 world_;
  Scene* scene_;
  std::vector<Composition::GizmoI*> gizmos_;
  GizmoPtr transform_;
};

}  // namespace DemoEngine
