/*
 * Makes copies through each class's own factories: deep duplicates, shallow undo snapshots, and
 * the first snapshot handed to a newly attached undo record.
 */
#include "composition/edit/editable.h"

namespace Edit {

EditableI* EditableI::duplicate() {
  auto* copy_of = static_cast<EditableI*>(create());
  copy_of->copy(this);
  return copy_of;
}

EditableI* EditableI::snapshot() {
  EditableI* image = create_snapshot_of(this);
  image->restore(this);
  return image;
}

UndoC* EditableI::attach_undo(UndoC* undo) {
  UndoC* previous = undo_;
  undo_ = undo;
  if (undo_) undo_->add_snapshot(snapshot());
  return previous;
}

}  // namespace Edit
