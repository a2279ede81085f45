#pragma once
// One entry of a document's file list: a folder, or a file holding an
// importable. Parameters refer to files through handles; handles know who
// refers to them so that a changed file can tell its users.
#include <cstdint>
#include <string>
#include <vector>

#include "composition/edit/editable.h"

namespace Import {

class ImportableI;

enum FileHandleFlagsE : std::uint32_t { FILEHANDLE_FOLDER = 0x1 };

class FileHandleC : public Edit::EditableI {
public:
  FileHandleC() = default;
  explicit FileHandleC(Edit::EditableI* snapshot_source) : Edit::EditableI(snapshot_source) {}

  Edit::DataBlockI* create() override { return new FileHandleC; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI* source) override { return new FileHandleC(source); }
  void copy(Edit::EditableI* source) override;
  void restore(Edit::EditableI* source) override;
  PluginClass::SuperClassIdC get_type_id() const override;
  // Tells every referrer; returns 0.
  int update_notify(Edit::EditableI* changed) override;
  // The document loader reads and writes handles itself.
  int save(FileIO::SaveC*) override { return 0; }
  int load(FileIO::LoadC*) override { return 0; }

  virtual ImportableI* get_importable() const { return importable_; }
  virtual void set_importable(ImportableI* importable) { importable_ = importable; }
  // The number written in place of this handle by objects that refer to it.
  virtual std::int32_t get_identifier() const { return identifier_; }
  virtual void set_identifier(std::int32_t id) { identifier_ = id; }
  virtual void add_referrer(Edit::EditableI* referrer);
  virtual void clear_referrers();
  virtual std::int32_t get_referrer_count() const { return referrer_count_; }
  virtual FileHandleC* get_folder() const { return folder_; }
  virtual void set_folder(FileHandleC* folder) { folder_ = folder; }
  virtual std::int32_t get_parent_index() const { return parent_index_; }
  virtual void set_parent_index(std::int32_t index) { parent_index_ = index; }
  virtual const std::string& get_name() const { return name_; }
  virtual void set_name(const std::string& name) { name_ = name; }
  virtual void set_flags(std::uint32_t f) { flags_ = f; }
  virtual void add_flags(std::uint32_t f) { flags_ |= f; }
  virtual void remove_flags(std::uint32_t f) { flags_ &= ~f; }
  virtual void toggle_flags(std::uint32_t f) { flags_ ^= f; }
  virtual std::uint32_t get_flags() const { return flags_; }

  bool is_folder() const { return (flags_ & FILEHANDLE_FOLDER) != 0; }

private:
  std::int32_t referrer_count_ = 0;
  ImportableI* importable_ = nullptr;
  std::int32_t identifier_ = -1;
  FileHandleC* folder_ = nullptr;
  std::int32_t parent_index_ = -1;
  std::uint32_t flags_ = 0;
  std::string name_;
  std::vector<Edit::EditableI*> referrers_;
};

}  // namespace Import
