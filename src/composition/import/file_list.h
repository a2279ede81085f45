#pragma once
// All file handles of a document, in document order; a handle's position is
// the index other objects store for it. The list owns the handles and their
// importables.
//
// Teardown order, which destructors of effects and importables may rely on:
// first every importable releases its file users (the effects of nested
// scenes go while every file they may look at still exists); then each
// importable is taken off its handle and released, so a destructor that
// looks through the list meets either a live importable or none; the
// handles go last. The document releases its own scene before the list.
#include <string>
#include <vector>

#include "composition/import/file_handle.h"
#include "composition/import/importable.h"

namespace Import {

class FileListC : public Edit::EditableI {
public:
  FileListC() = default;
  explicit FileListC(Edit::EditableI* snapshot_source) : Edit::EditableI(snapshot_source) {}
  ~FileListC() override;

  Edit::DataBlockI* create() override { return new FileListC; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI* source) override { return new FileListC(source); }
  void copy(Edit::EditableI* source) override;
  void restore(Edit::EditableI* source) override;
  PluginClass::SuperClassIdC get_type_id() const override;
  int save(FileIO::SaveC*) override { return 0; }
  int load(FileIO::LoadC*) override { return 0; }

  // Takes ownership of the importable; the new handle becomes its handle.
  virtual FileHandleC* add_file(ImportableI* importable, FileHandleC* folder);
  virtual FileHandleC* add_folder(const std::string& name, FileHandleC* folder);
  virtual int get_file_count() const { return static_cast<int>(handles_.size()); }
  // Re-importing from disk is an editing operation this player has no use for.
  virtual FileHandleC* import_file_by_name(const char* path, int arg1, int arg2);
  virtual FileHandleC* get_file(int index) const;
  virtual FileHandleC* find_file(ImportableI* importable) const;
  virtual void remove_file(FileHandleC* handle);
  // Removes without releasing; the caller (or the undo record) owns it.
  virtual void remove_file_at(int index);
  virtual bool check_file(int index);

  // The teardown above, over the list's own handles; leaves it empty.
  void release_handles();

private:
  std::vector<FileHandleC*> handles_;
};

}  // namespace Import
