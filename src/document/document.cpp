/*
 * Reads and writes a demo document as a run of top-level chunks. Every public loader ends in
 * load_block, which clears the last load's state, opens a memory reader past the magic and hands
 * it to load_document. load_document walks the chunks, then points each file-handle reference the
 * reader collected at the handle loaded for its index, in chunk order. save_document writes the
 * same chunk kinds and numbers the handles first, so that saved references match that order.
 */
#include "document/document.h"

#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <filesystem>

#include "fileio/chunk_loop.h"
#include "fileio/file_read.h"
#include "fileio/load.h"
#include "fileio/save.h"
#include "foundation/message_box.h"

namespace Document {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t CHUNK_FILE_HANDLE = 0x1000;
constexpr std::uint32_t CHUNK_SCENE = 0x2000;
constexpr std::uint32_t CHUNK_MUSIC_PATH = 0x4000;
constexpr std::uint32_t CHUNK_DEVICE = 0x5000;
// For a chunk of a higher version, visit returns IO_OK without reading it, so a newer chunk is
// skipped instead of failing the load.
constexpr std::uint32_t TOP_LEVEL_VERSION = 0x00010001;
// A file-handle chunk of this version has no flags or parent index, so it always loads as an
// importable with parent -1.
constexpr std::uint32_t FILE_HANDLE_VERSION_OLD = 0x00010000;

const char* const LOAD_ERROR = "Load Error";

// Class ids 0x1 and 0x20 give " (0x00000001, 0x00000020)", 25 characters, well inside the 40-byte
// buffer. The text follows the class name in load errors.
std::string format_class_id(std::uint32_t first, std::uint32_t second) {
  char text[40];
  std::snprintf(text, sizeof text, " (0x%08" PRIx32 ", 0x%08" PRIx32 ")", first, second);
  return text;
}

}  // namespace

// Members are built in declaration order, so time_ can read the tempo from scene_ and demo_ can
// take files_, devices_ and time_, all already constructed.
DocumentC::DocumentC(PluginClass::FactoryC* factory)
    : factory_(factory),
      scene_(new Composition::SceneC),
      files_(new Import::FileListC),
      devices_(new TivaSystem::DeviceContextC),
      time_(new TivaSystem::TimeContextC(scene_->get_beats_per_minute(), scene_->get_beat_divisions(),
                                         scene_->get_edit_accuracy())),
      demo_(new TivaSystem::DemoInterfaceC(factory, files_, devices_, time_)) {
  feedback_.set_scene(scene_);
  feedback_.set_demo_interface(demo_);
}

DocumentC::~DocumentC() {
  // Effects and importables may still hold device resources; they go before
  // the devices that made them.
  Edit::release(scene_);
  Edit::release(files_);
  delete devices_;
  delete time_;
  delete demo_;
}

int DocumentC::load_file_handle(FileIO::LoadC* load, std::vector<Import::FileHandleC*>& table) {
  std::uint32_t flags = 0;
  std::int32_t parent_index = -1;
  if (load->get_chunk_version() != FILE_HANDLE_VERSION_OLD) {
    load->read_value(flags);
    if (int r = load->read_value(parent_index); r != FileIO::IO_OK) return r;
  }
  Import::FileHandleC* handle = nullptr;
  int result = FileIO::IO_OK;
  if (flags & Import::FILEHANDLE_FOLDER) {
    std::string name;
    result = load->read_string(name);
    if (result == FileIO::IO_OK) handle = files_->add_folder(name, nullptr);
  } else {
    std::uint32_t first = 0, second = 0;
    std::string class_name;
    load->read_value(first);
    load->read_value(second);
    result = load->read_string(class_name);
    if (result != FileIO::IO_OK) return result;
    auto* importable =
        static_cast<Import::ImportableI*>(factory_->create_if({first, second}, PluginClass::is_importable_family));
    if (!importable) {
      load->add_error_message("- Load File: Importable " + class_name + format_class_id(first, second) +
                              " cannot be created. Propably missing DLL.");
      result = FileIO::IO_READ_ERROR;
    } else {
      result = importable->load(load);
      // The importable joins the file list even when its own load failed, so the list holds it
      // either way.
      handle = files_->add_file(importable, nullptr);
    }
  }
  if (handle) handle->set_parent_index(parent_index);
  // A slot is pushed even for a null handle, which keeps table positions equal to the order of
  // handle chunks. A reference to a null slot fails in patching.
  table.push_back(handle);
  return result;
}

int DocumentC::load_device(FileIO::LoadC* load) {
  std::uint32_t first = 0, second = 0;
  std::string class_name;
  load->read_value(first);
  load->read_value(second);
  if (int r = load->read_string(class_name); r != FileIO::IO_OK) return r;
  auto* device =
      static_cast<TivaSystem::DeviceInterfaceI*>(factory_->create_if({first, second}, PluginClass::is_device_family));
  if (!device) {
    load->add_error_message("- Device driver: Device driver " + class_name + format_class_id(first, second) +
                            " cannot be created. Propably missing DLL.");
    return FileIO::IO_READ_ERROR;
  }
  // As with importables, the device is added to the context even when its load returned an error.
  const int result = static_cast<int>(device->load(load));
  devices_->add_device(device);
  return result;
}

int DocumentC::load_document(FileIO::LoadC* load) {
  default_device_id_ = PluginClass::CLASS_OPENGL_DEVICE;
  default_device_name_ = "GL Device Driver";
  if (progress_) progress_(0.0f);
  std::vector<Import::FileHandleC*> table;

  const auto visit = [&](std::uint32_t id, std::uint32_t version) -> int {
    if (version > TOP_LEVEL_VERSION) return FileIO::IO_OK;
    switch (id) {
      case CHUNK_FILE_HANDLE: return load_file_handle(load, table);
      case CHUNK_SCENE: return scene_->load(load);
      case CHUNK_MUSIC_PATH: return load->read_string(music_path_);
      case CHUNK_DEVICE: return load_device(load);
      default: return FileIO::IO_OK;
    }
  };
  // After each close, a failing chunk's too: the position is then where the
  // next chunk starts.
  const auto report_progress = [&]() -> int {
    if (progress_) {
      const std::uint32_t size = load->get_data_size();
      progress_(size ? static_cast<float>(load->get_position()) / static_cast<float>(size) : 0.0f);
    }
    return FileIO::IO_OK;
  };
  // for_each_chunk returns IO_END when the chunks ran out cleanly. Any other code is returned at
  // once, before patching and the device check.
  if (int result = FileIO::for_each_chunk(*load, visit, report_progress); result != FileIO::IO_END) return result;

  for (int i = 0; i < load->get_file_patch_count(); ++i) {
    const int index = load->get_file_patch_index(i);
    // A reference to index 3 when three handles loaded, or to a slot whose chunk made no handle,
    // leaves its address untouched and adds a message, but does not fail the load.
    if (index >= 0 && static_cast<size_t>(index) < table.size() && table[static_cast<size_t>(index)])
      *load->get_file_patch_address(i) = table[static_cast<size_t>(index)];
    else
      load->add_error_message("Load Doc: FileHandle patching failed.");
  }

  // Any device of the graphics family passes this check, not only the OpenGL class that the
  // fallback creates.
  if (devices_->find_device_by_family(PluginClass::SUPERCLASS_GRAPHICSDEVICE)) return FileIO::IO_OK;

  Foundation::show_message_box(LOAD_ERROR, "No default device driver.");
  auto* device = static_cast<TivaSystem::DeviceInterfaceI*>(
      factory_->create_if(default_device_id_, PluginClass::is_device_family));
  if (device)
    devices_->add_device(device);
  else
    load->add_error_message("Load Doc: Could not initialise graphics device.");
  // The result is IO_ERROR even when the fallback device was added: the document keeps that
  // device, but the load still counts as failed.
  return FileIO::IO_ERROR;
}

int DocumentC::load_from_memory(const void* data, std::uint32_t size) { return load_block(data, size, false); }

int DocumentC::load_from_kept_memory(const void* data, std::uint32_t size) { return load_block(data, size, true); }

int DocumentC::load_from_bytes(std::vector<std::uint8_t> bytes) {
  // The 32-bit size that load_block takes could not hold more. The state is reset here as
  // load_block would reset it, so was_opened and the messages describe this refusal.
  if (bytes.size() > 0xFFFFFFFFu) {
    messages_.clear();
    stop_.clear();
    opened_ = false;
    Foundation::show_message_box(LOAD_ERROR, "The block is too large to be a document.");
    return FileIO::IO_ERROR;
  }
  // Each block sits behind a unique_ptr, so its bytes keep one address while kept_blocks_ grows;
  // loaded objects keep views into them.
  kept_blocks_.push_back(std::make_unique<std::vector<std::uint8_t>>(std::move(bytes)));
  const std::vector<std::uint8_t>& block = *kept_blocks_.back();
  return load_block(block.data(), static_cast<std::uint32_t>(block.size()), true);
}

int DocumentC::load_block(const void* data, std::uint32_t size, bool block_outlives_load) {
  messages_.clear();
  stop_.clear();
  opened_ = false;
  // A null or empty block fails with IO_ERROR before any message box is shown, leaving was_opened
  // false.
  if (!data || size == 0) return FileIO::IO_ERROR;
  FileIO::LoadMemC reader(factory_);
  reader.set_block_outlives_load(block_outlives_load);
  if (int r = reader.open_memory(data, size, FileIO::DOCUMENT_MAGIC, FileIO::DOCUMENT_MAGIC_SIZE); r != FileIO::IO_OK) {
    Foundation::show_message_box(
        LOAD_ERROR, r == FileIO::IO_WRONG_FORMAT ? "File is in wrong format." : "Cannot open file for input.");
    return r;
  }
  opened_ = true;
  const int result = load_document(&reader);
  // The messages are copied out because the reader, and everything it collected, ends with this
  // function.
  for (int i = 0; i < reader.get_error_message_count(); ++i) messages_.emplace_back(reader.get_error_message(i));
  // IO_END counts as a full load, so deferred work runs with true only for a document that loaded
  // completely.
  if (result == FileIO::IO_OK || result == FileIO::IO_END) {
    reader.run_deferred(true);
    return FileIO::IO_OK;
  }
  reader.run_deferred(false);
  // A document refused for its size keeps nothing of what it would have
  // held: what loaded before the refusal can be as large as the limit, and
  // showing it (info --json) would cost more than refusing it.
  if (reader.passed_effect_limit()) {
    scene_->release_layers();
    files_->release_handles();
  }
  stop_ = reader.get_stop_description();
  // The one way to fail without a read: nothing that could be a chunk
  // follows the magic.
  if (stop_.empty() && result == FileIO::IO_EOF)
    stop_ = "reading stopped at byte " + std::to_string(reader.get_position()) +
            ": no chunk follows, the document is empty or cut";

  std::string text = "Loading file failed.\n\n";
  if (!messages_.empty()) {
    text += "Following error occured:\n";
    for (const std::string& m : messages_) text += m + "\n";
  }
  if (detailed_messages_) {
    // With detailed messages, collected messages plus a stop description give the messages, a
    // blank line and then the stop place. With neither, the numeric result is shown instead.
    if (!stop_.empty())
      text += (messages_.empty() ? "" : "\n") + stop_ + "\n";
    else if (messages_.empty())
      text += "The loader stopped with code " + std::to_string(result) + ".\n";
  }
  Foundation::show_message_box(LOAD_ERROR, text);
  return result;
}

int DocumentC::load_from_file(const std::string& path) {
  messages_.clear();
  opened_ = false;
  std::vector<std::uint8_t> bytes;
  // The size limit is passed to the reader. The size is probed again only to choose between the
  // too-large and the unreadable message, and the error_code forms of these calls do not throw.
  if (std::string error; !FileIO::read_whole_file(path, bytes, &error, MAX_DOCUMENT_BYTES)) {
    std::error_code ec;
    const std::uintmax_t size = fs::is_regular_file(path, ec) ? fs::file_size(path, ec) : 0;
    if (!ec && size > MAX_DOCUMENT_BYTES)
      Foundation::show_message_box(
          LOAD_ERROR, "File is too large to be a document: " + path + " (" + std::to_string(size) + " bytes)");
    else
      Foundation::show_message_box(LOAD_ERROR, "Cannot open file for input: " + error);
    return FileIO::IO_ERROR;
  }
  if (bytes.empty()) {
    Foundation::show_message_box(LOAD_ERROR, "File is empty: " + path);
    return FileIO::IO_ERROR;
  }
  return load_from_bytes(std::move(bytes));
}

int DocumentC::save_document(FileIO::SaveC* save) {
  save->begin(FileIO::DOCUMENT_MAGIC, FileIO::DOCUMENT_MAGIC_SIZE);
  // Each handle's identifier becomes its list position, which is the table index load_document
  // later gives that handle's chunk, because handle chunks are written in this same order.
  for (int i = 0; i < files_->get_file_count(); ++i) files_->get_file(i)->set_identifier(i);

  save->begin_chunk(CHUNK_MUSIC_PATH, TOP_LEVEL_VERSION);
  save->write_string(music_path_);
  save->end_chunk();

  for (int i = 0; i < devices_->get_device_count(); ++i) {
    TivaSystem::DeviceInterfaceI* device = devices_->get_device(i);
    const PluginClass::ClassIdC id = device->get_class_id();
    save->begin_chunk(CHUNK_DEVICE, TOP_LEVEL_VERSION);
    save->write_value(id.get_first());
    save->write_value(id.get_second());
    save->write_name(device->get_class_name());
    device->save(save);
    save->end_chunk();
  }

  for (int i = 0; i < files_->get_file_count(); ++i) {
    Import::FileHandleC* handle = files_->get_file(i);
    save->begin_chunk(CHUNK_FILE_HANDLE, TOP_LEVEL_VERSION);
    save->write_value(handle->get_flags());
    save->write_value(handle->get_parent_index());
    // A folder stores only its name, matching the folder branch of load_file_handle. Other handles
    // store the class id, the name and the importable's own data.
    if (handle->is_folder()) {
      save->write_string(handle->get_name());
    } else if (Import::ImportableI* importable = handle->get_importable()) {
      const PluginClass::ClassIdC id = importable->get_class_id();
      save->write_value(id.get_first());
      save->write_value(id.get_second());
      save->write_name(importable->get_class_name());
      importable->save(save);
    }
    save->end_chunk();
  }

  save->begin_chunk(CHUNK_SCENE, TOP_LEVEL_VERSION);
  scene_->save(save);
  return save->end_chunk();
}

}  // namespace Document
