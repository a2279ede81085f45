#pragma once
// One demo document with everything loaded from it: the file list, the
// device drivers, the music path and the scene, plus the time context and
// demo interface effects are initialised with. The player, the command-line
// tool and the fuzz target all load through this class, so they see a
// document the same way.
//
// Top-level layout after the 14-byte magic: 0x1000 file handle, 0x2000 the
// scene, 0x4000 music path, 0x5000 device driver; 0x3000 and 0x6000 belong to
// the authoring tool and are skipped like every unknown chunk.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "composition/import/file_list.h"
#include "composition/scene.h"
#include "composition/tiva_system/demo_interface.h"
#include "composition/tiva_system/device_context.h"
#include "composition/tiva_system/device_feedback.h"
#include "composition/tiva_system/time_context.h"
#include "foundation/plugin_class/factory.h"

namespace FileIO {
class LoadC;
class SaveC;
}  // namespace FileIO

namespace Document {

class DocumentC {
public:
  // Chunk sizes and the loader's reader are 32-bit: a larger file cannot be
  // a document, and every command refuses it from its size alone.
  static constexpr std::uint64_t MAX_DOCUMENT_BYTES = 0xFFFFFFFFu;

  // The factory is not owned and must outlive the document.
  explicit DocumentC(PluginClass::FactoryC* factory);
  DocumentC(const DocumentC&) = delete;
  DocumentC& operator=(const DocumentC&) = delete;
  ~DocumentC();

  // Reads the top level from an open reader into this document. Returns 0 on
  // success, a reader code otherwise; messages for the user collect on the
  // reader. A document without a graphics device gets the default one and
  // fails with IO_ERROR (it cannot be played).
  int load_document(FileIO::LoadC* load);
  // Opens a memory reader on the block and loads; on failure shows one
  // "Load Error" message with everything the loader collected. Returns 0 or
  // the error (3 for a null or empty block). What the loaded objects keep of
  // the block (stored pictures) is copied, so the block may go once this
  // returns. Pictures start decoding only once the whole document loaded.
  int load_from_memory(const void* data, std::uint32_t size);
  // The same for a block that outlives this document (the player's
  // embedded production, a packed payload): loaded objects keep views into
  // it instead of copies.
  int load_from_kept_memory(const void* data, std::uint32_t size);
  // The same for bytes the document takes over and keeps until it is
  // destroyed; loaded objects keep views into them.
  int load_from_bytes(std::vector<std::uint8_t> bytes);
  // Reads the whole file and loads it with load_from_bytes, as the player
  // loads its embedded block. A missing or unreadable file reports and
  // returns 3, as does one larger than MAX_DOCUMENT_BYTES, without reading
  // it.
  int load_from_file(const std::string& path);
  // Writes the whole document (magic, music path, devices, file handles,
  // scene). Handles get their list position as identifier first, so every
  // reference is written as that index.
  int save_document(FileIO::SaveC* save);

  Composition::SceneC* get_scene() const { return scene_; }
  Import::FileListC* get_file_list() const { return files_; }
  TivaSystem::DeviceContextC* get_device_context() const { return devices_; }
  TivaSystem::TimeContextC* get_time_context() const { return time_; }
  TivaSystem::DemoInterfaceC* get_demo_interface() const { return demo_; }
  TivaSystem::DeviceFeedbackC* get_device_feedback() { return &feedback_; }
  PluginClass::FactoryC* get_factory() const { return factory_; }
  const std::string& get_music_path() const { return music_path_; }
  void set_music_path(const std::string& path) { music_path_ = path; }
  const PluginClass::ClassIdC& get_default_device_id() const { return default_device_id_; }
  const std::string& get_default_device_name() const { return default_device_name_; }
  // Whether the last load got past the magic (the block was a document).
  bool was_opened() const { return opened_; }
  // Messages collected by the last load, in order.
  const std::vector<std::string>& get_load_messages() const { return messages_; }
  // Where the reader stopped when the last load failed on damaged or cut
  // data (LoadC::get_stop_description); empty otherwise.
  const std::string& get_stop_description() const { return stop_; }
  // Tools add that place to the "Load Error" message; the player keeps the
  // message as it has always read. Off by default.
  void set_detailed_messages(bool on) { detailed_messages_ = on; }
  void set_progress_callback(std::function<void(float)> callback) { progress_ = std::move(callback); }

private:
  int load_block(const void* data, std::uint32_t size, bool block_outlives_load);
  int load_file_handle(FileIO::LoadC* load, std::vector<Import::FileHandleC*>& table);
  int load_device(FileIO::LoadC* load);

  PluginClass::FactoryC* factory_;
  // Blocks given to load_from_bytes: loaded objects point into them, so
  // they are declared first and go last.
  std::vector<std::unique_ptr<std::vector<std::uint8_t>>> kept_blocks_;
  Composition::SceneC* scene_;
  Import::FileListC* files_;
  TivaSystem::DeviceContextC* devices_;
  TivaSystem::TimeContextC* time_;
  TivaSystem::DemoInterfaceC* demo_;
  TivaSystem::DeviceFeedbackC feedback_;
  std::string music_path_;
  PluginClass::ClassIdC default_device_id_;
  std::string default_device_name_;
  std::vector<std::string> messages_;
  std::string stop_;
  bool detailed_messages_ = false;
  bool opened_ = false;
  std::function<void(float)> progress_;
};

}  // namespace Document
