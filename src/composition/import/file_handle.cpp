/*
 * Implements the file-list entry: copy and restore take the same fields but not the referrers, and
 * a change is passed on to every object registered as referring to the handle.
 */
#include "composition/import/file_handle.h"

namespace Import {

void FileHandleC::copy(Edit::EditableI* source) {
  auto* s = static_cast<FileHandleC*>(source);
  referrer_count_ = s->referrer_count_;
  importable_ = s->importable_;
  identifier_ = s->identifier_;
  folder_ = s->folder_;
  flags_ = s->flags_;
  name_ = s->name_;
}

void FileHandleC::restore(Edit::EditableI* source) { FileHandleC::copy(source); }

PluginClass::SuperClassIdC FileHandleC::get_type_id() const {
  return PluginClass::document_type_id(PluginClass::TYPE_FILEHANDLE);
}

// The changed argument is ignored; every referrer is told that this handle changed.
int FileHandleC::update_notify(Edit::EditableI*) {
  for (Edit::EditableI* r : referrers_) r->update_notify(this);
  return 0;
}

void FileHandleC::add_referrer(Edit::EditableI* referrer) {
  referrers_.push_back(referrer);
  ++referrer_count_;
}

void FileHandleC::clear_referrers() {
  referrers_.clear();
  referrer_count_ = 0;
}

}  // namespace Import
