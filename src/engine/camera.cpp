/*
 * Reads and writes a camera's lens record and its attributes gizmo, and resolves the stored target
 * index to a node. The gizmo is built with Fov, Aspect Ratio, Near and Far parameters by whichever
 * of attaching or saving needs it first. Loading a record clears the cached target, so
 * target_node() looks it up again under the new index.
 */
#include "engine/camera.h"

#include "composition/param_float.h"
#include "engine/node.h"
#include "engine/scene.h"

namespace DemoEngine {

using namespace Composition;

int Camera::load_record(DaFile& file) {
  file.read_value(fov_);
  file.read_value(near_);
  file.read_value(far_);
  target_ = nullptr;
  // Only the last read's status is returned; once a read fails every later one fails too, so that
  // one status covers all four fields.
  return file.read_value(target_index_);
}

int Camera::save_record(DaFile& file) {
  file.write_value(fov_);
  file.write_value(near_);
  file.write_value(far_);
  return file.write_value(target_index_);
}

int Camera::load_gizmos(FileIO::LoadC* load, Node* node) {
  const std::string prefix = get_scene() ? get_scene()->get_message_prefix() + ": " : std::string();
  return GizmoRecord::read(load, prefix + "camera " + node->get_name(), attributes_);
}

int Camera::save_gizmos(FileIO::SaveC* save, Node* node) {
  if (!attributes_) attributes_.reset(new AutoGizmoC(node->get_name() + "_Attribs", nullptr, 0));
  return GizmoRecord::write(save, *attributes_);
}

void Camera::attach_gizmos(Node* node) {
  if (!attributes_) {
    auto* g = new AutoGizmoC(node->get_name() + "_Attribs", nullptr, 0);
    attributes_.reset(g);
    g->add_param(ParamFloatC::make(g, {.name = "Fov", .id = 0, .value = fov_}));
    g->add_param(ParamFloatC::make(g, {.name = "Aspect Ratio", .id = 1, .value = 1.0f}));
    g->add_param(ParamFloatC::make(g, {.name = "Near", .id = 2, .value = near_}));
    g->add_param(ParamFloatC::make(g, {.name = "Far", .id = 3, .value = far_}));
  }
  node->add_gizmo(attributes_.get());
}

Node* Camera::target_node() {
  // A null result is not cached, so an index that finds no node is looked up again on each call.
  if (!target_ && target_index_ >= 0 && get_scene()) target_ = get_scene()->get_node(target_index_);
  return target_;
}

}  // namespace DemoEngine
