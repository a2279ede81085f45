/*
 * Serializes a Scene as scene chunk content in the exact order SceneReader reads it, at the
 * scene's own version. run writes the node tree through write_node, the time base, reserved words
 * and optional up vector, textures, materials and objects, then scene gizmos and node gizmos depth
 * first. Only object and gizmo writes report failure; plain value writes are not checked.
 */
#include "engine/scene_writer.h"

#include "engine/material.h"
#include "engine/pf.h"
#include "engine/scene.h"
#include "engine/scene_format.h"
#include "engine/texture.h"
#include "fileio/save.h"

namespace DemoEngine {

using FileIO::IO_OK;
using TivaTypes::QuatC;
using TivaTypes::Vector3C;

namespace {

class Writer {
public:
  Writer(FileIO::SaveC* save, Scene& scene) : save_(save), file_(nullptr, save), scene_(scene) {}

  int run();

private:
  void vector(const Vector3C& v) {
    file_.write_value(v.x);
    file_.write_value(v.y);
    file_.write_value(v.z);
  }
  void quat(const QuatC& q) {
    file_.write_value(q.x);
    file_.write_value(q.y);
    file_.write_value(q.z);
    file_.write_value(q.w);
  }
  // Counts are written as unsigned 32-bit words, the form read_count expects.
  void count(std::size_t n) { file_.write_value(static_cast<std::uint32_t>(n)); }
  void write_node(const Node& node);
  int write_node_gizmos(Node& node);

  FileIO::SaveC* save_;
  PF file_;
  Scene& scene_;
};

// Writes one node: name length and bytes, object index and, for an index of 0 or above, its type,
// children recursively, the tracks the version carries, then current and pivot transforms.
void Writer::write_node(const Node& node) {
  const std::uint32_t version = scene_.get_version();
  count(node.get_name().size());
  // The name is written without a terminator; its length went first.
  file_.write(node.get_name().data(), static_cast<std::uint32_t>(node.get_name().size()));
  file_.write_value(node.get_object_index());
  if (node.get_object_index() >= 0) file_.write_value(node.get_object_type());
  count(node.get_children().size());
  // Children come before this node's tracks, as read_node expects.
  for (const Node* child : node.get_children()) write_node(*child);

  const NodeTracks& t = node.tracks();
  count(t.position.size());
  for (const NodeVectorKey& k : t.position) {
    file_.write_value(k.time);
    vector(k.value);
  }
  count(t.rotation.size());
  for (const NodeQuatKey& k : t.rotation) {
    file_.write_value(k.time);
    quat(k.value);
  }
  count(t.scale.size());
  for (const NodeVectorKey& k : t.scale) {
    file_.write_value(k.time);
    vector(k.value);
  }
  count(t.roll.size());
  for (const NodeFloatKey& k : t.roll) {
    file_.write_value(k.time);
    file_.write_value(k.value);
  }
  // Morph and visibility tracks are left out for versions without them, even when the node has
  // keys.
  if (SceneFormat::has_morph_track(version)) {
    count(t.morph.size());
    for (const NodeMorphKey& k : t.morph) {
      file_.write_value(k.time);
      file_.write_value(k.object_index);
    }
  }
  if (SceneFormat::has_visibility_track(version)) {
    count(t.visibility.size());
    for (const NodeFloatKey& k : t.visibility) {
      file_.write_value(k.time);
      file_.write_value(k.value);
    }
  }
  vector(node.get_position());
  quat(node.get_rotation());
  vector(node.get_scale());
  file_.write_value(node.get_roll());
  vector(node.get_pivot_position());
  quat(node.get_pivot_rotation());
  vector(node.get_pivot_scale());
}

// A node with no transform gizmo gets an empty one named after the node plus "_XForm" and keeps
// it, so saving changes the scene. The object's gizmos and then the children follow, in
// read_node_gizmos' order.
int Writer::write_node_gizmos(Node& node) {
  if (!node.get_transform_gizmo())
    node.set_transform_gizmo(GizmoPtr(new Composition::AutoGizmoC(node.get_name() + "_XForm", nullptr, 0)));
  if (int r = GizmoRecord::write(save_, *node.get_transform_gizmo()); r != IO_OK) return r;
  if (Object* object = node.get_object())
    if (int r = object->save_gizmos(save_, &node); r != IO_OK) return r;
  for (Node* child : node.get_children())
    if (int r = write_node_gizmos(*child); r != IO_OK) return r;
  return IO_OK;
}

int Writer::run() {
  const std::uint32_t version = scene_.get_version();
  write_node(*scene_.get_root());
  file_.write_value(scene_.get_ticks_per_frame());
  file_.write_value(scene_.get_frames_per_second());
  file_.write_value(scene_.get_reserved(0));
  file_.write_value(scene_.get_reserved(1));
  if (SceneFormat::has_up_vector(version)) vector(scene_.get_up_vector());

  count(static_cast<std::size_t>(scene_.get_texture_count()));
  for (int i = 0; i < scene_.get_texture_count(); ++i)
    file_.write_value(scene_.get_texture(i)->get_identifier_to_save());

  count(static_cast<std::size_t>(scene_.get_material_count()));
  for (int i = 0; i < scene_.get_material_count(); ++i) {
    const Shader* material = scene_.get_material(i);
    material->save_record(file_, version);
    file_.write_value(material->get_program_identifier_to_save());
  }

  count(static_cast<std::size_t>(scene_.get_object_count()));
  for (int i = 0; i < scene_.get_object_count(); ++i) {
    Object* object = scene_.get_object(i);
    file_.write_value(static_cast<std::uint32_t>(object->get_type()));
    if (int r = object->save_record(file_); r != IO_OK) return r;
  }

  if (SceneFormat::has_root_gizmos(version)) {
    count(static_cast<std::size_t>(scene_.get_root_gizmo_count()));
    for (int i = 0; i < scene_.get_root_gizmo_count(); ++i)
      if (int r = GizmoRecord::write(save_, *scene_.get_root_gizmo(i)); r != IO_OK) return r;
  }
  // As in reading, the root's own transform gizmo is skipped.
  for (Node* child : scene_.get_root()->get_children())
    if (int r = write_node_gizmos(*child); r != IO_OK) return r;
  return IO_OK;
}

}  // namespace

int SceneWriter::write(FileIO::SaveC* save, Scene& scene) { return Writer(save, scene).run(); }

}  // namespace DemoEngine
