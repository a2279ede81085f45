/*
 * Owns the scene's lists and hands out items by index; objects, textures and materials record
 * their list index when added, and at_index answers null outside a list. link_objects() ties nodes
 * to objects and rebuilds the light and camera lists, so it must run after the objects are added.
 * Time converts between scene and composition ticks, and render costs are claimed against
 * per-scene counters. update() follows the time-base parameters before evaluating the hierarchy.
 */
#include "engine/scene.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "composition/param_visit.h"
#include "engine/material.h"
#include "engine/texture.h"
#include "foundation/diagnostics.h"

namespace DemoEngine {

using namespace Composition;

namespace {

template <typename T>
T* at_index(const std::vector<std::unique_ptr<T>>& list, std::int32_t index) {
  return index >= 0 && static_cast<std::size_t>(index) < list.size() ? list[static_cast<std::size_t>(index)].get()
                                                                     : nullptr;
}

ParamIntC* int_param(const AutoGizmoC* gizmo, std::int32_t id) {
  return param_cast<ParamIntC>(gizmo ? gizmo->get_param_by_id(id) : nullptr);
}

}  // namespace

Scene::Scene() : debug_([](std::string_view text) { Foundation::debug_output(text); }) {
  // The root is made here at index 0 with no parent, so nodes_ is never empty and get_root() can
  // use front().
  nodes_.push_back(std::make_unique<Node>(this, 0, nullptr));
}

Scene::~Scene() = default;

Node* Scene::get_node(std::int32_t index) const { return at_index(nodes_, index); }
Object* Scene::get_object(std::int32_t index) const { return at_index(objects_, index); }
Texture* Scene::get_texture(std::int32_t index) const { return at_index(textures_, index); }
Shader* Scene::get_material(std::int32_t index) const { return at_index(materials_, index); }

int Scene::depth_of(const Node* node) {
  int depth = 0;
  // Counts ancestors: the root is at depth 0, its child at 1.
  for (const Node* n = node ? node->get_parent() : nullptr; n; n = n->get_parent()) ++depth;
  return depth;
}

Node* Scene::add_node(Node* parent, std::string name) {
  // A parent at depth 255 still takes a child, which lands at depth 256, the limit.
  if (!parent || parent->get_scene() != this || depth_of(parent) >= MAX_NODE_DEPTH) return nullptr;
  auto node = std::make_unique<Node>(this, get_node_count(), parent);
  node->set_name(std::move(name));
  parent->add_child(node.get());
  nodes_.push_back(std::move(node));
  return nodes_.back().get();
}

Object* Scene::add_object(std::unique_ptr<Object> object) {
  object->set_index(get_object_count());
  objects_.push_back(std::move(object));
  return objects_.back().get();
}

Texture* Scene::add_texture() {
  textures_.push_back(std::make_unique<Texture>());
  textures_.back()->set_index(get_texture_count() - 1);
  return textures_.back().get();
}

Shader* Scene::add_material() {
  materials_.push_back(std::make_unique<Shader>(this));
  materials_.back()->set_index(get_material_count() - 1);
  return materials_.back().get();
}

void Scene::link_objects() {
  light_nodes_.clear();
  camera_nodes_.clear();
  for (const auto& node : nodes_) {
    const std::int32_t index = node->get_object_index();
    Object* object = index >= 0 ? get_object(index) : nullptr;
    node->set_object(object);
    // The lists are used as lights and cameras, so the stored code must
    // name what the object really is.
    if (!object || static_cast<std::uint32_t>(object->get_type()) != node->get_object_type()) continue;
    if (object->get_type() == OBJECT_OMNI_LIGHT) light_nodes_.push_back(node.get());
    if (object->get_type() == OBJECT_CAMERA) camera_nodes_.push_back(node.get());
  }
}

void Scene::add_root_gizmo(GizmoPtr gizmo) {
  // The root lists the gizmo by pointer while root_gizmos_ keeps ownership, so the pointer is
  // taken before the move.
  get_root()->add_gizmo(gizmo.get());
  root_gizmos_.push_back(std::move(gizmo));
}

AutoGizmoC* Scene::get_root_gizmo(int index) const {
  return index >= 0 && index < get_root_gizmo_count() ? root_gizmos_[static_cast<std::size_t>(index)].get() : nullptr;
}

void Scene::set_time_base(std::int32_t ticks_per_frame, std::int32_t frames_per_second) {
  ticks_per_frame_ = previous_ticks_per_frame_ = ticks_per_frame;
  frames_per_second_ = previous_frames_per_second_ = frames_per_second;
}

std::int32_t Scene::to_composition_time(std::int32_t scene_ticks) const {
  const double base = get_time_base();
  if (!(base > 0) || !(composition_ticks_per_second_ > 0)) return 0;
  // Example: at 160 × 30 = 4800 scene ticks per second and 1000 composition ticks per second, 9600
  // ticks become 2000; the double product cannot overflow, and !(x > 0) also rejects a NaN rate.
  const double t = std::trunc(double{1.0} * scene_ticks * composition_ticks_per_second_ / base);
  if (t >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (t <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(t);
}

float Scene::time_step(std::int32_t current, std::int32_t last, float ticks_per_second) {
  if (!(ticks_per_second > 0)) return 0.0f;
  // Example: current 1500 and last 1000 at 1000 ticks per second give 0.5, while a gap of 2000
  // gives 2.0 and so 0. The difference is taken in double so it cannot overflow int32.
  const float step = static_cast<float>(double{1.0} * current - last) / ticks_per_second;
  return step > 1.0f || step < -1.0f ? 0.0f : step;
}

float Scene::advance_render_time() {
  time_step_ = time_step(current_time_, last_render_time_, composition_ticks_per_second_);
  last_render_time_ = current_time_;
  return time_step_;
}

bool Scene::claim_particle_records(std::int64_t count) {
  // Written as a subtraction so the sum cannot overflow; with 99,500 taken, a request for 1000
  // fails and nothing is counted.
  if (count < 0 || count > MAX_PARTICLE_RECORDS - particle_records_) return false;
  particle_records_ += count;
  return true;
}

bool Scene::claim_fountain() {
  // The ninth claim in a scene fails while eight are counted.
  if (fountains_ >= MAX_FOUNTAINS) return false;
  ++fountains_;
  return true;
}

bool Scene::claim_metaball_surface() {
  if (metaball_surfaces_ >= MAX_METABALL_SURFACES_PER_RENDER) return false;
  ++metaball_surfaces_;
  return true;
}

void Scene::report_problem_once(int kind, std::string_view text) {
  // kind is a bit of problems_reported_, so each ProblemE value reports at most once per scene.
  if (problems_reported_ & kind) return;
  problems_reported_ |= kind;
  Foundation::problem_output((message_prefix_.empty() ? std::string("engine scene") : message_prefix_) + ": " +
                             std::string(text));
}

void Scene::debug(std::string_view text) const {
  if (debug_) debug_(text);
}

void Scene::attach_gizmos() {
  // The gizmo is made once, from the time base at that moment; later calls only reattach the
  // children.
  if (root_gizmos_.empty()) {
    GizmoPtr gizmo(new AutoGizmoC("Scene Parameters", nullptr, 0));
    gizmo->add_param(ParamIntC::make(
        gizmo.get(), {.name = "FramesPerSecond", .id = SCENE_FRAMES_PER_SECOND, .value = frames_per_second_}));
    gizmo->add_param(ParamIntC::make(
        gizmo.get(), {.name = "TicksPerFrame", .id = SCENE_TICKS_PER_FRAME, .value = ticks_per_frame_}));
    add_root_gizmo(std::move(gizmo));
  }
  for (Node* child : get_root()->get_children()) child->attach_gizmos();
}

void Scene::update(std::int32_t t) {
  if (const AutoGizmoC* gizmo = get_root_gizmo(0)) {
    ParamIntC* fps = int_param(gizmo, SCENE_FRAMES_PER_SECOND);
    ParamIntC* tpf = int_param(gizmo, SCENE_TICKS_PER_FRAME);
    const std::int32_t new_fps = fps ? fps->get_int(current_time_) : frames_per_second_;
    const std::int32_t new_tpf = tpf ? tpf->get_int(current_time_) : ticks_per_frame_;
    if (new_fps != frames_per_second_ || new_tpf != ticks_per_frame_) {
      // The old values stay as previous while attach_gizmos() runs, so it sees both time bases:
      // going from 30 to 25 frames per second at 160 ticks moves the base from 4800 to 4000.
      previous_frames_per_second_ = frames_per_second_;
      previous_ticks_per_frame_ = ticks_per_frame_;
      frames_per_second_ = new_fps;
      ticks_per_frame_ = new_tpf;
      debug(TIME_BASE_CHANGED_TEXT);
      attach_gizmos();
    }
  }
  // Afterwards previous equals current, so time_base_changed() is false outside that reattach.
  previous_frames_per_second_ = frames_per_second_;
  previous_ticks_per_frame_ = ticks_per_frame_;
  const Matrix4 identity;
  // Only the root's children are evaluated, each from the identity; the root node itself is not.
  for (Node* child : get_root()->get_children()) child->evaluate(t, identity);
}

}  // namespace DemoEngine
