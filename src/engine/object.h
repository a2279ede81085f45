#pragma once
// Base of everything a scene node can carry: meshes, lights, cameras and
// particle fountains. The scene owns its objects; nodes point at them.
//
// The hooks are called by the scene's passes: attach_gizmos when the scene
// is attached to an effect, update after the node's world matrix is known,
// the two render passes while drawing (the drawing itself lives with the
// OpenGL renderer; the hooks here draw nothing). load_record/save_record
// read and write the object's record of the scene block; load_gizmos and
// save_gizmos its gizmo records.
#include <cstdint>

#include "engine/da_file.h"

namespace FileIO {
class LoadC;
class SaveC;
}  // namespace FileIO

namespace DemoEngine {

class Node;
class Scene;

// The type codes of the scene block.
enum ObjectTypeE : std::int32_t {
  OBJECT_MESH = 1,
  OBJECT_OMNI_LIGHT = 2,
  OBJECT_SPOT_LIGHT = 3,
  OBJECT_CAMERA = 4,
  OBJECT_PARTICLE = 5,
};

class Object {
public:
  Object(Scene* scene, std::int32_t type) : scene_(scene), type_(type) {}
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  // Reads this object's gizmo records for `node`. Returns a FileIO status;
  // messages for damage go to the reader.
  virtual int load_gizmos(FileIO::LoadC* load, Node* node) {
    (void)load;
    (void)node;
    return FileIO::IO_OK;
  }
  // Creates missing gizmos and appends this object's gizmos to the node's
  // gizmo list.
  virtual void attach_gizmos(Node* node) { (void)node; }
  virtual void render_first(Node* node) { (void)node; }
  virtual void update(Node* node) { (void)node; }
  virtual int load_record(DaFile& file) = 0;
  virtual void render_second(Node* node) { (void)node; }

  // The mirrors of load_record and load_gizmos.
  virtual int save_record(DaFile& file) = 0;
  virtual int save_gizmos(FileIO::SaveC* save, Node* node) {
    (void)save;
    (void)node;
    return FileIO::IO_OK;
  }

  std::int32_t get_index() const { return index_; }
  void set_index(std::int32_t index) { index_ = index; }
  Scene* get_scene() const { return scene_; }
  std::int32_t get_type() const { return type_; }

private:
  std::int32_t index_ = -1;
  Scene* scene_;
  std::int32_t type_;
};

}  // namespace DemoEngine
