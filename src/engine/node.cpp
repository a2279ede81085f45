/*
 * Builds a node's transform gizmo and reads it back each frame. attach_gizmos() rescales existing
 * key times when the scene's time base changed, creates the gizmo and any missing parameters from
 * the node's tracks, attaches the object and recurses. evaluate() reads the parameters at a time,
 * builds the local matrix and then the world matrix with the pivot, updates the object, and passes
 * the local matrix to the children.
 */
#include "engine/node.h"

#include <cmath>
#include <limits>

#include "composition/param_visit.h"
#include "engine/object.h"
#include "engine/scene.h"

namespace DemoEngine {

using namespace Composition;
using TivaTypes::QuatC;
using TivaTypes::Vector3C;

namespace {

// The parameter with the identifier, when it has the expected type; a
// stored gizmo may hold anything under an identifier.
template <typename P>
P* typed_param(const AutoGizmoC* gizmo, std::int32_t id) {
  return param_cast<P>(gizmo ? gizmo->get_param_by_id(id) : nullptr);
}

std::int32_t saturate(double v) {
  // NaN fails every comparison and maps to 0. Values at or below the int32 minimum or at or above
  // its maximum clamp to that bound. Anything else truncates towards zero, so 2.9 gives 2 and -2.9
  // gives -2.
  if (!(v > std::numeric_limits<std::int32_t>::min())) return v != v ? 0 : std::numeric_limits<std::int32_t>::min();
  if (v >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::trunc(v));
}

void channels_of(const Vector3C& v, float* out) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}
void channels_of(const QuatC& q, float* out) {
  out[0] = q.x;
  out[1] = q.y;
  out[2] = q.z;
  out[3] = q.w;
}
void channels_of(float f, float* out) { out[0] = f; }

// No key: the default stays. One key: a constant. More: animated, one key
// per track key at its composition time.
template <typename P, typename K>
void fill_from_track(P* param, const std::vector<K>& track, const Scene& scene) {
  if (track.empty()) return;
  // A single key sets the value at time 0 and leaves the parameter unanimated.
  if (track.size() == 1) {
    param->set_value(0, track.front().value);
    return;
  }
  ControllerC* controller = param->get_controller();
  // Without a controller the track cannot be keyed, so the parameter keeps its default value.
  if (!controller) return;
  param->add_flags(PARAM_ANIMATED);
  for (const K& key : track) {
    KeyC* added = controller->add_key_at_time(scene.to_composition_time(key.time), false);
    // Keys that are not float keys are skipped. Each of the key's channels takes the matching
    // component, for example x, y and z for a vector key.
    if (FloatKeyC* fk = added ? added->as_float_key() : nullptr) {
      float values[4] = {0, 0, 0, 0};
      channels_of(key.value, values);
      for (std::uint32_t c = 0; c < fk->get_channels(); ++c) fk->set_value_channel(c, values[c]);
    }
  }
  // Sorting and the tangent update run once, after all keys are added.
  controller->sort_keys();
  controller->update_tangents();
}

}  // namespace

void Node::evaluate(std::int32_t t, const Matrix4& parent) {
  const AutoGizmoC* g = transform_.get();
  if (auto* p = typed_param<ParamVector3C>(g, XFORM_POSITION)) p->get_value(t, position_);
  if (auto* p = typed_param<ParamQuatC>(g, XFORM_ROTATE)) p->get_value(t, rotation_);
  if (auto* p = typed_param<ParamVector3C>(g, XFORM_SCALE)) p->get_value(t, scale_);
  // The local matrix leaves out the pivot because it is what the children receive. The pivot is
  // multiplied only into world_.
  const Matrix4 local =
      parent * Matrix4::translation(position_) * Matrix4::rotation(rotation_) * Matrix4::scaling(scale_);
  if (auto* p = typed_param<ParamFloatC>(g, XFORM_ROLL)) p->get_value(t, roll_);
  if (auto* p = typed_param<ParamFloatC>(g, XFORM_VISIBLE)) p->get_value(t, visibility_);
  world_ = local * Matrix4::translation(pivot_position_) * Matrix4::rotation(pivot_rotation_) *
           Matrix4::scaling(pivot_scale_);
  // The object updates only after world_ is set, and before any child is evaluated.
  if (object_) object_->update(this);
  for (Node* child : children_) child->evaluate(t, local);
}

void Node::rescale_transform_keys() {
  const double before = scene_->get_previous_time_base();
  const double now = scene_->get_time_base();
  // A non-positive time base on either side leaves the keys untouched and avoids dividing by zero.
  // Going from a base of 160 to one of 80 gives a factor of 2, which doubles every key time.
  if (before <= 0 || now <= 0) return;
  const double factor = before / now;
  for (int i = 0; i < transform_->get_param_count(); ++i) {
    ControllerC* controller = transform_->get_param(i)->get_controller();
    if (!controller) continue;
    for (int k = 0; k < controller->get_key_count(); ++k) {
      KeyC* key = controller->get_key(k);
      // saturate keeps scaled times that would overflow within the int32 range.
      key->set_time(saturate(static_cast<double>(key->get_time()) * factor));
    }
    controller->update_tangents();
  }
}

void Node::create_missing_transform_params() {
  AutoGizmoC* g = transform_.get();
  const Scene& scene = *scene_;
  // Only parameters missing from the gizmo are created, so parameters loaded with a stored gizmo
  // keep their keys.
  if (!g->get_param_by_id(XFORM_POSITION)) {
    auto* p = ParamVector3C::make(g, {.name = "Position", .id = XFORM_POSITION, .increment = 0.1f});
    fill_from_track(p, tracks_.position, scene);
    g->add_param(p);
  }
  if (!g->get_param_by_id(XFORM_ROTATE)) {
    auto* p = ParamQuatC::make(g, {.name = "Rotate", .id = XFORM_ROTATE, .increment = 0.1f});
    fill_from_track(p, tracks_.rotation, scene);
    g->add_param(p);
  }
  if (!g->get_param_by_id(XFORM_SCALE)) {
    auto* p = ParamVector3C::make(g, {.name = "Scale", .id = XFORM_SCALE, .value = {1, 1, 1}, .increment = 0.1f});
    fill_from_track(p, tracks_.scale, scene);
    g->add_param(p);
  }
  // Only camera nodes get a Roll parameter.
  const bool camera = object_ && object_->get_type() == OBJECT_CAMERA;
  if (camera && !g->get_param_by_id(XFORM_ROLL)) {
    auto* p = ParamFloatC::make(g, {.name = "Roll", .id = XFORM_ROLL});
    fill_from_track(p, tracks_.roll, scene);
    g->add_param(p);
  }
  if (!g->get_param_by_id(XFORM_VISIBLE)) {
    auto* p = ParamFloatC::make(g, {.name = "Visible", .id = XFORM_VISIBLE, .value = 1.0f});
    fill_from_track(p, tracks_.visibility, scene);
    g->add_param(p);
  }
}

void Node::attach_gizmos() {
  gizmos_.clear();
  // Rescaling runs before any parameter is created. It therefore only touches keys of a stored
  // gizmo, while parameters built from tracks are converted by to_composition_time.
  if (transform_ && scene_->time_base_changed()) rescale_transform_keys();
  if (!transform_) transform_.reset(new AutoGizmoC(name_ + "_XForm", nullptr, 0));
  create_missing_transform_params();
  // The transform gizmo is always first in the list, ahead of the object's gizmos.
  gizmos_.push_back(transform_.get());
  if (object_) object_->attach_gizmos(this);
  for (Node* child : children_) child->attach_gizmos();
}

void Node::link_morph_keys() {
  const auto n = static_cast<std::int32_t>(tracks_.morph.size());
  for (std::int32_t i = 0; i < n; ++i) {
    // With three keys, previous becomes 0, 0, 1 and next becomes 1, 2, 2.
    tracks_.morph[static_cast<std::size_t>(i)].previous = i > 0 ? i - 1 : i;
    tracks_.morph[static_cast<std::size_t>(i)].next = i + 1 < n ? i + 1 : i;
  }
}

}  // namespace DemoEngine
