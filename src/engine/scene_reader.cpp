/*
 * Turns the bytes of a scene chunk into a Scene through a Reader that lives for one call of
 * SceneReader::read. run follows the writer's order: the node tree, the time base, reserved words
 * and optional up vector, then textures, materials and objects, then scene gizmos and each node's
 * gizmos depth first. Every count goes through read_count, which weighs it against the bytes left
 * using SceneFormat's least record size before anything is resized. File patches for textures and
 * material programs are registered only at the end of a read that got that far.
 */
#include "engine/scene_reader.h"

#include <memory>
#include <vector>

#include "engine/camera.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/omni_light.h"
#include "engine/particle.h"
#include "engine/pf.h"
#include "engine/scene.h"
#include "engine/scene_format.h"
#include "engine/spot_light.h"
#include "engine/texture.h"
#include "fileio/load.h"

namespace DemoEngine {

using FileIO::IO_END;
using FileIO::IO_OK;
using FileIO::IO_READ_ERROR;
using TivaTypes::QuatC;
using TivaTypes::Vector3C;

namespace {

// Inside the chunk the end of the data shows as IO_END: the chunk was cut.
int as_failure(int status) { return status == IO_END ? IO_READ_ERROR : status; }

class Reader {
public:
  // PF gets the loader and no saver, so it only reads. context is held by reference and must
  // outlive the Reader; SceneReader::read uses a temporary, so the caller's string lasts the whole
  // read.
  Reader(FileIO::LoadC* load, Scene& scene, std::uint32_t version, const std::string& context)
      : load_(load), file_(load, nullptr), scene_(scene), version_(version), context_(context) {}

  int run();

private:
  // Adds the message with the context prefix to the loader and returns IO_READ_ERROR, so callers
  // can return its result directly.
  int damaged(const std::string& what) {
    load_->add_error_message(context_ + ": " + what);
    return IO_READ_ERROR;
  }
  // Refuses a count whose records cannot fit in what is left.
  bool fits(std::uint32_t count, std::uint64_t record_bytes) const { return count <= file_.remaining() / record_bytes; }
  // Reads a count and refuses it when that many records of at least record_bytes each cannot fit
  // in what is left. fits divides the remainder rather than multiplying the count, so a huge count
  // cannot overflow: with 100 bytes left and 16-byte vector keys, 6 keys pass and 7 are refused.
  int read_count(std::uint32_t& count, std::uint64_t record_bytes, const char* what);
  int read_vector(Vector3C& v) {
    file_.read_value(v.x);
    file_.read_value(v.y);
    return file_.read_value(v.z);
  }
  int read_quat(QuatC& q) {
    file_.read_value(q.x);
    file_.read_value(q.y);
    file_.read_value(q.z);
    return file_.read_value(q.w);
  }
  int read_node(Node* node, int depth);
  int read_tracks(Node* node);
  int read_node_gizmos(Node* node);
  std::unique_ptr<Object> create_object(std::uint32_t code);

  FileIO::LoadC* load_;
  PF file_;
  Scene& scene_;
  std::uint32_t version_;
  const std::string& context_;
  std::vector<std::int32_t> texture_ids_;
  std::vector<std::int32_t> program_ids_;
};

int Reader::read_count(std::uint32_t& count, std::uint64_t record_bytes, const char* what) {
  if (int r = file_.read_value(count); r != IO_OK) return as_failure(r);
  if (!fits(count, record_bytes)) return damaged(std::string("more ") + what + " than the scene holds.");
  return IO_OK;
}

// Reads position, rotation, scale and roll tracks, then the morph track from version 10 and the
// visibility track from version 12, each as a checked count followed by keys. The key reads drop
// their statuses; the loader's error state is checked once at the end.
int Reader::read_tracks(Node* node) {
  NodeTracks& t = node->tracks();
  std::uint32_t n = 0;
  if (int r = read_count(n, SceneFormat::VECTOR_KEY_BYTES, "position keys"); r != IO_OK) return r;
  t.position.resize(n);
  for (NodeVectorKey& k : t.position) {
    file_.read_value(k.time);
    read_vector(k.value);
  }
  if (int r = read_count(n, SceneFormat::QUAT_KEY_BYTES, "rotation keys"); r != IO_OK) return r;
  t.rotation.resize(n);
  for (NodeQuatKey& k : t.rotation) {
    file_.read_value(k.time);
    read_quat(k.value);
  }
  if (int r = read_count(n, SceneFormat::VECTOR_KEY_BYTES, "scale keys"); r != IO_OK) return r;
  t.scale.resize(n);
  for (NodeVectorKey& k : t.scale) {
    file_.read_value(k.time);
    read_vector(k.value);
  }
  if (int r = read_count(n, SceneFormat::FLOAT_KEY_BYTES, "roll keys"); r != IO_OK) return r;
  t.roll.resize(n);
  for (NodeFloatKey& k : t.roll) {
    file_.read_value(k.time);
    file_.read_value(k.value);
  }
  if (SceneFormat::has_morph_track(version_)) {
    if (int r = read_count(n, SceneFormat::MORPH_KEY_BYTES, "morph keys"); r != IO_OK) return r;
    t.morph.resize(n);
    for (NodeMorphKey& k : t.morph) {
      file_.read_value(k.time);
      file_.read_value(k.object_index);
    }
    node->link_morph_keys();
  }
  if (SceneFormat::has_visibility_track(version_)) {
    if (int r = read_count(n, SceneFormat::FLOAT_KEY_BYTES, "visibility keys"); r != IO_OK) return r;
    t.visibility.resize(n);
    for (NodeFloatKey& k : t.visibility) {
      file_.read_value(k.time);
      file_.read_value(k.value);
    }
  }
  // No error gives IO_OK; an IO_END left by a key read past the chunk becomes IO_READ_ERROR.
  return as_failure(load_->get_error() ? load_->get_error() : IO_OK);
}

// Reads one node in the writer's order: name, object reference, children (recursively, before this
// node's own data), tracks, then current and pivot transforms. The root is read at depth 0.
int Reader::read_node(Node* node, int depth) {
  std::uint32_t name_length = 0;
  if (int r = file_.read_value(name_length); r != IO_OK) return as_failure(r);
  if (name_length > file_.remaining()) return damaged("a node name runs past the end of the scene.");
  std::string name(name_length, '\0');
  if (name_length)
    if (int r = file_.read(name.data(), name_length); r != IO_OK) return as_failure(r);
  node->set_name(std::move(name));

  std::int32_t object_index = -1;
  std::uint32_t object_type = 0;
  file_.read_value(object_index);
  if (object_index >= 0) file_.read_value(object_type);
  node->set_object_reference(object_index, object_type);

  std::uint32_t children = 0;
  // Each child takes at least min_node_bytes; at version 12 that is 12 + 6 track counts * 4 + 44 +
  // 40 = 120 bytes, so 10 children need 1200 bytes left.
  if (int r = read_count(children, SceneFormat::min_node_bytes(version_), "child nodes"); r != IO_OK) return r;
  // Depth is refused only when the node has children, so a leaf may sit at MAX_NODE_DEPTH.
  if (children > 0 && depth >= Scene::MAX_NODE_DEPTH)
    return damaged("the node hierarchy is deeper than " + std::to_string(Scene::MAX_NODE_DEPTH) + " levels.");
  for (std::uint32_t c = 0; c < children; ++c) {
    // The child is attached before it is read, so a failed read leaves it partly filled in the
    // scene.
    Node* child = scene_.add_node(node, {});
    if (int r = read_node(child, depth + 1); r != IO_OK) return r;
  }

  if (int r = read_tracks(node); r != IO_OK) return r;
  Vector3C position, scale, pivot_position, pivot_scale;
  QuatC rotation, pivot_rotation;
  float roll = 0.0f;
  read_vector(position);
  read_quat(rotation);
  read_vector(scale);
  file_.read_value(roll);
  read_vector(pivot_position);
  read_quat(pivot_rotation);
  // Only the last transform read is checked, and the node is changed only after all of them.
  if (int r = read_vector(pivot_scale); r != IO_OK) return as_failure(r);
  node->set_transform(position, rotation, scale, roll);
  node->set_pivot(pivot_position, pivot_rotation, pivot_scale);
  return IO_OK;
}

// Maps a stored type code to a new empty object for the scene; an unknown code gives nullptr,
// which run reports as damage.
std::unique_ptr<Object> Reader::create_object(std::uint32_t code) {
  switch (code) {
    case OBJECT_MESH: return std::make_unique<Mesh>(&scene_);
    case OBJECT_OMNI_LIGHT: return std::make_unique<OmniLight>(&scene_);
    case OBJECT_SPOT_LIGHT: return std::make_unique<SpotLight>(&scene_);
    case OBJECT_CAMERA: return std::make_unique<Camera>(&scene_);
    case OBJECT_PARTICLE: return std::make_unique<Particle>(&scene_);
    default: return nullptr;
  }
}

// Reads gizmo records depth first: this node's transform gizmo, then its object's gizmos, then
// each child's, the order write_node_gizmos writes them in.
int Reader::read_node_gizmos(Node* node) {
  GizmoPtr transform;
  if (int r = GizmoRecord::read(load_, context_ + ": node " + node->get_name(), transform); r != IO_OK) return r;
  node->set_transform_gizmo(std::move(transform));
  if (Object* object = node->get_object())
    if (int r = object->load_gizmos(load_, node); r != IO_OK) return as_failure(r);
  for (Node* child : node->get_children())
    if (int r = read_node_gizmos(child); r != IO_OK) return r;
  return IO_OK;
}

int Reader::run() {
  scene_.set_version(version_);
  scene_.set_message_prefix(context_);
  if (int r = read_node(scene_.get_root(), 0); r != IO_OK) return r;

  // The two reserved words are kept on the scene unchanged so the writer can put them back.
  std::uint32_t ticks_per_frame = 0, frames_per_second = 0, reserved[2] = {0, 0};
  file_.read_value(ticks_per_frame);
  file_.read_value(frames_per_second);
  file_.read_value(reserved[0]);
  if (int r = file_.read_value(reserved[1]); r != IO_OK) return as_failure(r);
  scene_.set_time_base(static_cast<std::int32_t>(ticks_per_frame), static_cast<std::int32_t>(frames_per_second));
  scene_.set_reserved(0, reserved[0]);
  scene_.set_reserved(1, reserved[1]);
  if (SceneFormat::has_up_vector(version_)) {
    Vector3C up;
    if (int r = read_vector(up); r != IO_OK) return as_failure(r);
    scene_.set_up_vector(up);
  }

  std::uint32_t count = 0;
  if (int r = read_count(count, 4, "textures"); r != IO_OK) return r;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::int32_t id = -1;
    if (int r = file_.read_value(id); r != IO_OK) return as_failure(r);
    scene_.add_texture()->set_stored_identifier(id);
  }

  // A material is its record plus a 4-byte program identifier: at version 12 that is 68 + 4 = 72
  // bytes, at version 8 36 + 4 = 40.
  if (int r = read_count(count, SceneFormat::material_bytes(version_) + 4, "materials"); r != IO_OK) return r;
  for (std::uint32_t i = 0; i < count; ++i) {
    Shader* material = scene_.add_material();
    material->load_record(file_, version_);
    std::int32_t id = -1;
    if (int r = file_.read_value(id); r != IO_OK) return as_failure(r);
    material->set_stored_program_identifier(id);
  }

  if (int r = read_count(count, SceneFormat::MIN_OBJECT_BYTES, "objects"); r != IO_OK) return r;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t code = 0;
    if (int r = file_.read_value(code); r != IO_OK) return as_failure(r);
    std::unique_ptr<Object> object = create_object(code);
    if (!object) return damaged("object " + std::to_string(i) + " has the unknown type " + std::to_string(code) + ".");
    // The scene takes ownership first, then the object reads its own record through the same PF.
    if (int r = scene_.add_object(std::move(object))->load_record(file_); r != IO_OK) return as_failure(r);
  }

  // Runs after all objects are added and before any gizmo is read, since node gizmo reading asks
  // nodes for their objects.
  scene_.link_objects();

  if (SceneFormat::has_root_gizmos(version_)) {
    if (int r = read_count(count, SceneFormat::MIN_GIZMO_BYTES, "scene gizmos"); r != IO_OK) return r;
    for (std::uint32_t i = 0; i < count; ++i) {
      GizmoPtr gizmo;
      if (int r = GizmoRecord::read(load_, context_, gizmo); r != IO_OK) return r;
      scene_.add_root_gizmo(std::move(gizmo));
    }
  }
  // The root's own transform gizmo is not read; only its descendants' are.
  for (Node* child : scene_.get_root()->get_children())
    if (int r = read_node_gizmos(child); r != IO_OK) return r;

  // Patched once the whole document has loaded; -1 names no file and needs
  // no patch.
  for (int i = 0; i < scene_.get_texture_count(); ++i) {
    // An identifier other than -1 registers the address of the texture's file handle to be filled
    // once the document has loaded.
    Texture* texture = scene_.get_texture(i);
    if (texture->get_stored_identifier() != -1)
      load_->add_file_patch(texture->file_handle_address(), texture->get_stored_identifier());
  }
  for (int i = 0; i < scene_.get_material_count(); ++i) {
    Shader* material = scene_.get_material(i);
    if (material->get_stored_program_identifier() != -1)
      load_->add_file_patch(material->program_file_address(), material->get_stored_program_identifier());
  }
  return IO_OK;
}

}  // namespace

int SceneReader::read(FileIO::LoadC* load, Scene& scene, std::uint32_t version, const std::string& context) {
  return Reader(load, scene, version, context).run();
}

}  // namespace DemoEngine
