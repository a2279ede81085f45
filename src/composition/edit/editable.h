#pragma once
// Base of every document object (scene, layer, effect, time segment, key,
// controller, parameter, gizmo, file handle, file list, importable).
//
// Ownership: a real object owns its sub-objects and releases them when
// destroyed. A snapshot (get_snapshot_source() != null) is a shallow image
// that shares its source's sub-objects and never releases them, so any
// number of snapshots can be taken cheaply for undo.
#include "composition/edit/data_block.h"
#include "foundation/plugin_class/class_id.h"

namespace FileIO {
class LoadC;
class SaveC;
}  // namespace FileIO

namespace Edit {

class EditableI;

// What an editing host keeps to undo a change. The player never attaches
// one; the interface exists so editing operations can be written once.
class UndoC {
public:
  virtual ~UndoC() = default;
  // Receives a snapshot (ownership passes to the record).
  virtual void add_snapshot(EditableI* snapshot) = 0;
  // Receives an object that was removed (code 1) or added (code 2).
  virtual void add_object(EditableI* object, int code) = 0;
};

enum UndoCodeE { UNDO_REMOVED = 1, UNDO_ADDED = 2 };

class EditableI : public DataBlockI {
public:
  EditableI() = default;
  explicit EditableI(EditableI* snapshot_source) : snapshot_source_(snapshot_source) {}

  // An empty object of the same class whose snapshot source is `source`; it
  // creates no sub-objects of its own.
  virtual EditableI* create_snapshot_of(EditableI* source) = 0;
  // Deep copy: owned sub-objects are replaced by duplicates of the source's.
  virtual void copy(EditableI* source) = 0;
  // Shallow copy of every field including sub-object pointers (undo).
  virtual void restore(EditableI* source) = 0;
  virtual EditableI* duplicate();
  virtual EditableI* snapshot();
  virtual EditableI* get_snapshot_source() const { return snapshot_source_; }
  virtual PluginClass::SuperClassIdC get_type_id() const = 0;
  // Something this object contains changed; travels strictly upward.
  virtual int update_notify(EditableI* changed) {
    (void)changed;
    return 0;
  }
  // Stores the record and, when it is not null, hands it a snapshot.
  virtual UndoC* attach_undo(UndoC* undo);
  virtual void set_undo_record(UndoC* undo) { undo_ = undo; }
  virtual UndoC* get_undo_record() const { return undo_; }
  virtual int save(FileIO::SaveC* save) = 0;
  virtual int load(FileIO::LoadC* load) = 0;

  bool is_snapshot() const { return snapshot_source_ != nullptr; }

private:
  EditableI* snapshot_source_ = nullptr;
  UndoC* undo_ = nullptr;
  std::int32_t reserved_ = 1;  // kept for hosts; the player never reads it

public:
  std::int32_t get_reserved() const { return reserved_; }
};

}  // namespace Edit
