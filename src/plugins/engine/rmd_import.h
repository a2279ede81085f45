#pragma once
// The importer of 3D scenes: a file of the document whose data is an engine
// scene block (chunk 0x1000 the source file's path, chunk 0x2000 the scene).
// Loading builds a DemoEngine::Scene that the engine effect reaches through
// get_scene; saving writes the block back as it was read.
//
// Loading touches no GL. A scene chunk of version 6 or older is refused
// with a message box naming the source file. A damaged scene chunk (cut
// short, unknown type codes, bad compressed arrays, impossible counts or
// depth) is refused too, with a message box saying why (the reasons also
// go on the reader's messages). Either way loading goes on: the importer
// has no scene, and the document plays without it. A refused chunk's
// bytes are kept and saved back unchanged, so saving loses nothing and
// the next load says the same again.
//
// Cost: a scene chunk is copied once while it loads (it is read from a
// reader of its own, so that damage inside it never ends the document's).
//
// Ownership: the importer owns its scene; a snapshot never does. The demo
// interface and file handle are borrowed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "composition/import/importable.h"
#include "foundation/plugin_class/class_id.h"

namespace DemoEngine {
class Scene;
}

namespace EnginePlugin {

class RMDImportC : public Import::ImportableI {
public:
  static constexpr const char* OLD_FORMAT_CAPTION = "Old format file, Please Re-Import!";
  static constexpr const char* DAMAGED_CAPTION = "Load Error";

  RMDImportC();
  explicit RMDImportC(Edit::EditableI* snapshot_source);
  ~RMDImportC() override;

  // Edit::DataBlockI / EditableI
  Edit::DataBlockI* create() override { return new RMDImportC; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI* source) override { return new RMDImportC(source); }
  void copy(Edit::EditableI*) override {}
  // Takes the source's file name only.
  void restore(Edit::EditableI* source) override;
  // Chunk 0x1000 (the name, cut to 255 bytes) and, with a scene, chunk
  // 0x2000 at the scene's version; without one, a refused chunk 0x2000 as
  // it was stored.
  int save(FileIO::SaveC* save) override;
  // Replaces the scene with the one in the block. Returns the reader's
  // final status (IO_END after a complete block) or the failure of the
  // block's own framing; a refused scene is no failure.
  int load(FileIO::LoadC* load) override;

  // Import::ImportableI
  const char* get_file_name() override { return file_name_.c_str(); }
  void set_file_name(const char* name) override { file_name_ = name ? name : ""; }
  // The player converts nothing: drops the scene and answers true.
  bool import_file(const char* path, TivaSystem::DemoInterfaceC* demo) override;
  bool create_empty(TivaSystem::DemoInterfaceC*) override { return false; }
  // Stores the demo interface when not null and hands it to the scene;
  // reason 2 deletes the scene's OpenGL buffers (the context is current).
  void initialise(int reason, TivaSystem::DemoInterfaceC* demo) override;
  // Files the scene refers to: every material's program file (null ones
  // included, in material order), then the files of every file parameter
  // in the nodes' gizmo lists (all keyed files of an animated one, else its
  // current file), in node order.
  int get_reference_count() override;
  Import::FileHandleC* get_reference(int index) override;
  PluginClass::SuperClassIdC get_super_class_id() override { return PluginClass::SUPERCLASS_IMPORT; }
  PluginClass::ClassIdC get_class_id() override { return PluginClass::CLASS_RMD_IMPORT; }
  const char* get_class_name() override { return "(Q)"; }
  std::string get_info_text() override { return {}; }
  // With a demo interface: updates the scene at t, then lets every file its
  // parameters use evaluate at t too. A parameter may name this file again
  // (directly or through other engine scenes): the evaluation under way
  // stands for it, so the chain ends.
  void eval_state(std::int32_t t) override;
  float get_first_frame() override { return -1.0f; }
  float get_last_frame() override { return -1.0f; }
  PluginClass::ClassIdC get_default_effect() override { return PluginClass::CLASS_ENGINE_EFFECT; }

  // Null while no scene is loaded.
  DemoEngine::Scene* get_scene() const;
  // Takes a scene made elsewhere (an authoring tool's converter) in place
  // of the current one; saving then writes it.
  void set_scene(std::unique_ptr<DemoEngine::Scene> scene);

private:
  void drop_scene();
  int load_scene(FileIO::LoadC* load);
  template <typename F>
  void for_each_parameter_file(F&& visit);

  std::string file_name_;
  std::unique_ptr<DemoEngine::Scene> scene_;
  bool evaluating_ = false;
  // Scenes dropped during the current load. Their gizmo parameters may
  // have registered file patches on the reader, so they stay alive until
  // the next load (or destruction) rather than leave those addresses
  // dangling while the reader may still be patched.
  std::vector<std::unique_ptr<DemoEngine::Scene>> dropped_;
  // The scene chunk last refused (old or damaged), as stored; version 0
  // when none was.
  std::uint32_t refused_version_ = 0;
  std::vector<std::uint8_t> refused_bytes_;
};

}  // namespace EnginePlugin
