/*
 * Keeps a document's file handles and their importables, makes handles for new files and folders,
 * and tears them down in the three passes the header describes. Additions and removals are
 * reported to an attached undo record, the importable before its handle. Removal only detaches the
 * entry and leaves it to the undo record or the caller. Copy duplicates each handle and importable
 * and links them to each other; restore shares the source's vector, which is why snapshots skip
 * teardown.
 */
#include "composition/import/file_list.h"

#include <cstddef>

namespace Import {

FileListC::~FileListC() {
  // A snapshot shares its source's handles, so releasing them here would free them twice.
  if (is_snapshot()) return;
  release_handles();
}

void FileListC::release_handles() {
  for (FileHandleC* h : handles_)
    if (ImportableI* importable = h->get_importable()) importable->release_file_users();
  for (FileHandleC* h : handles_) {
    ImportableI* importable = h->get_importable();
    h->set_importable(nullptr);
    Edit::release(importable);
  }
  for (FileHandleC* h : handles_) h->release();
  handles_.clear();
}

// A deep copy: sharing the handles would have two lists release them.
void FileListC::copy(Edit::EditableI* source) {
  auto* s = static_cast<FileListC*>(source);
  // Copying a list onto itself would release the very handles it is about to duplicate.
  if (s == this) return;
  release_handles();
  for (FileHandleC* h : s->handles_) {
    auto* d = static_cast<FileHandleC*>(h->duplicate());
    if (ImportableI* imp = h->get_importable()) {
      auto* dup = static_cast<ImportableI*>(imp->duplicate());
      dup->set_file_handle(d);
      d->set_importable(dup);
    }
    // The parent index is set here because duplicate() goes through FileHandleC::copy, which
    // leaves it out.
    d->set_parent_index(h->get_parent_index());
    handles_.push_back(d);
  }
}
void FileListC::restore(Edit::EditableI* source) { handles_ = static_cast<FileListC*>(source)->handles_; }

PluginClass::SuperClassIdC FileListC::get_type_id() const {
  return PluginClass::document_type_id(PluginClass::TYPE_FILELIST);
}

FileHandleC* FileListC::add_file(ImportableI* importable, FileHandleC* folder) {
  auto* handle = new FileHandleC;
  handle->set_importable(importable);
  handle->set_folder(folder);
  if (importable) importable->set_file_handle(handle);
  handles_.push_back(handle);
  if (get_undo_record()) {
    if (importable) get_undo_record()->add_object(importable, Edit::UNDO_ADDED);
    get_undo_record()->add_object(handle, Edit::UNDO_ADDED);
  }
  return handle;
}

FileHandleC* FileListC::add_folder(const std::string& name, FileHandleC* folder) {
  auto* handle = new FileHandleC;
  handle->set_name(name);
  handle->set_flags(FILEHANDLE_FOLDER);
  handle->set_folder(folder);
  handles_.push_back(handle);
  if (get_undo_record()) get_undo_record()->add_object(handle, Edit::UNDO_ADDED);
  return handle;
}

FileHandleC* FileListC::import_file_by_name(const char*, int, int) { return nullptr; }

FileHandleC* FileListC::get_file(int index) const {
  return index >= 0 && index < get_file_count() ? handles_[static_cast<size_t>(index)] : nullptr;
}

FileHandleC* FileListC::find_file(ImportableI* importable) const {
  for (FileHandleC* h : handles_)
    if (h->get_importable() && h->get_importable()->equals(importable)) return h;
  return nullptr;
}

void FileListC::remove_file(FileHandleC* handle) {
  for (int i = 0; i < get_file_count(); ++i)
    if (handles_[static_cast<size_t>(i)] == handle) return remove_file_at(i);
}

void FileListC::remove_file_at(int index) {
  if (index < 0 || index >= get_file_count()) return;
  FileHandleC* handle = handles_[static_cast<size_t>(index)];
  handles_.erase(handles_.begin() + index);
  if (get_undo_record()) {
    if (handle->get_importable()) get_undo_record()->add_object(handle->get_importable(), Edit::UNDO_REMOVED);
    get_undo_record()->add_object(handle, Edit::UNDO_REMOVED);
  }
}

bool FileListC::check_file(int index) {
  // With no undo record, an empty list or an index out of range, the file counts as ready.
  if (handles_.empty() || index < 0 || index >= get_file_count() || !get_undo_record()) return true;
  ImportableI* importable = handles_[static_cast<size_t>(index)]->get_importable();
  if (!importable) return false;
  Edit::UndoC* previous = importable->get_undo_record();
  // The list's undo record is lent to the importable only while is_ready() runs, then its own
  // record is put back.
  importable->set_undo_record(get_undo_record());
  const bool ready = importable->is_ready();
  importable->set_undo_record(previous);
  return ready;
}

}  // namespace Import
