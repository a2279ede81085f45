#pragma once
// A scene file: an importable that holds a whole composition of its own (one
// SceneC with layers and effects), stored in the document's file list like an
// imported file. Scene effects place it inside another scene and
// scene-to-image importables render it into a picture; both reach the scene
// through Import::SceneImportableI. It reads nothing from disk.
//
// The importable is the scene's parent, so a change inside the scene reaches
// the file handle and from there every user of the file. A scene may use its
// own file (directly or through other scenes): the notification is then not
// passed on a second time while it is still travelling, so it ends.
//
// Storage: one chunk 0x1000 version 1 holding the scene's chunks. Effects of
// the scene refer to files by their index in the document's file list, like
// the document's own effects; the document loader patches them at the end.
//
// Ownership: the importable owns its scene (a snapshot owns the scene's
// snapshot, which shares the layers). Releasing the importable releases the
// scene and, with it, every nested effect's device resources; do it with the
// device's context current once effects were initialised.
#include <cstdint>
#include <string>
#include <vector>

#include "composition/import/scene_importable.h"

namespace ScenePlugin {

class SceneImportC : public Import::SceneImportableI {
public:
  SceneImportC();
  explicit SceneImportC(Edit::EditableI* snapshot_source);
  ~SceneImportC() override;

  // Edit::DataBlockI / EditableI
  Edit::DataBlockI* create() override { return new SceneImportC; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI* source) override { return new SceneImportC(source); }
  // The scene copies the source's scene (its layers are duplicated).
  void copy(Edit::EditableI* source) override;
  // The scene restores from the source's; then, unless a snapshot, the file
  // handle tells the file's users.
  void restore(Edit::EditableI* source) override;
  // A change of the scene itself (not of a layer or an effect passing it
  // on) goes to the file handle. Returns 0.
  int update_notify(Edit::EditableI* changed) override;
  int save(FileIO::SaveC* save) override;
  // Chunk 0x1000 version 1 goes to the scene; other chunks are skipped. The
  // first failure is returned; IO_END when the chunks ran out.
  int load(FileIO::LoadC* load) override;

  // Import::ImportableI
  // The scene's name.
  const char* get_file_name() override;
  void set_file_name(const char* name) override;
  bool import_file(const char*, TivaSystem::DemoInterfaceC*) override { return false; }
  // Names the scene "Scene".
  bool create_empty(TivaSystem::DemoInterfaceC* demo) override;
  bool is_ready() override { return true; }
  bool is_generated() override { return true; }
  // Passes the reason on to every effect of the scene.
  void initialise(int reason, TivaSystem::DemoInterfaceC* demo) override;
  // The scene's layers and effects go (a snapshot's are not its own).
  void release_file_users() override;
  // The files the scene's file parameters use, in layer, effect, gizmo and
  // parameter order: every key's file of an animated parameter, otherwise
  // its constant file. A file used twice counts twice; the scene's own file
  // may be among them. Cost: each call walks the scene's parameters once
  // (register_references walks them once for all).
  int get_reference_count() override;
  Import::FileHandleC* get_reference(int index) override;
  void register_references() override;
  PluginClass::SuperClassIdC get_super_class_id() override { return PluginClass::SUPERCLASS_IMPORT; }
  PluginClass::ClassIdC get_class_id() override { return PluginClass::CLASS_SCENE_IMPORT; }
  const char* get_class_name() override { return "Scene"; }
  // "W x H, N layers".
  std::string get_info_text() override;
  void eval_state(std::int32_t) override {}
  // The scene's length in ticks.
  std::int32_t get_duration() override;
  float get_first_frame() override { return 0.0f; }
  // The length in edit steps: length x edit accuracy / 256, truncated.
  float get_last_frame() override;
  PluginClass::ClassIdC get_default_effect() override { return PluginClass::CLASS_SCENE_EFFECT; }
  bool equals(Import::ImportableI*) override { return false; }

  // Import::SceneImportableI
  Composition::SceneC* get_scene() override { return scene_; }

private:
  void collect_references();

  Composition::SceneC* scene_ = nullptr;
  std::vector<Import::FileHandleC*> references_;
  bool notifying_ = false;
};

}  // namespace ScenePlugin
