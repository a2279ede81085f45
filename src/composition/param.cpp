/*
 * Copying, undo restore and storage shared by every parameter; the concrete class supplies its
 * value through copy_value and load_value_chunk. A non-snapshot parameter owns its controller,
 * made in the constructor or by copy, and releases it when destroyed. The header chunk carries
 * flags and editor value and, when asked, the controller; every other chunk is offered to the
 * concrete class.
 */
#include "composition/param.h"

#include "composition/gizmo.h"
#include "fileio/chunk_loop.h"
#include "fileio/load.h"
#include "fileio/save.h"

namespace Composition {

using FileIO::IO_END;
using FileIO::IO_OK;

namespace {
constexpr std::uint32_t CHUNK_PARAM_HEADER = 0x1000;
}

ParamI::ParamI(std::uint32_t controller_type, bool with_controller) {
  if (with_controller) controller_ = new ControllerC(this, controller_type);
}

ParamI::ParamI(Edit::EditableI* snapshot_source) : Edit::EditableI(snapshot_source) {}

ParamI::~ParamI() {
  // A snapshot shares the live parameter's controller through restore, so it must not release it.
  if (!is_snapshot()) Edit::release(controller_);
}

void ParamI::copy(Edit::EditableI* source) {
  auto* s = static_cast<ParamI*>(source);
  id_ = s->id_;
  style_ = s->style_;
  flags_ = s->flags_;
  editor_value_ = s->editor_value_;
  name_ = s->name_;
  copy_value(*s);
  // A missing controller is made with the source's type and pointed back at this parameter; a
  // source without one leaves this parameter's controller untouched.
  if (s->controller_) {
    if (!controller_) controller_ = new ControllerC(this, s->controller_->get_type());
    controller_->copy(s->controller_);
    controller_->set_param(this);
  }
}

void ParamI::restore(Edit::EditableI* source) {
  auto* s = static_cast<ParamI*>(source);
  id_ = s->id_;
  style_ = s->style_;
  flags_ = s->flags_;
  editor_value_ = s->editor_value_;
  // Restore shares the snapshot's gizmo and controller pointers, and notifies the gizmo only on
  // the live object.
  gizmo_ = s->gizmo_;
  name_ = s->name_;
  if (!is_snapshot() && gizmo_) gizmo_->update_notify(this);
  copy_value(*s);
  controller_ = s->controller_;
}

PluginClass::SuperClassIdC ParamI::get_type_id() const {
  return PluginClass::document_type_id(PluginClass::TYPE_PARAMETER);
}

int ParamI::update_notify(Edit::EditableI*) { return gizmo_ ? gizmo_->update_notify(this) : 0; }

int ParamI::notify_gizmo() { return gizmo_ ? gizmo_->update_notify(this) : 0; }

KeyC* ParamI::key_for_edit(std::int32_t t) {
  if (!controller_) return nullptr;
  // The undo record goes to the controller before a key may be added, so the addition can be
  // undone; an existing key gets the record itself, so its own change is recorded.
  if (get_undo_record()) controller_->attach_undo(get_undo_record());
  KeyC* key = controller_->get_key_at_time(t);
  if (!key)
    key = controller_->add_key_at_time(t, true);
  else if (get_undo_record())
    key->attach_undo(get_undo_record());
  return key;
}

int ParamI::save_header(FileIO::SaveC* save, bool controller_inside) {
  save->begin_chunk(CHUNK_PARAM_HEADER, 2);
  save->write_value(flags_);
  save->write_value(editor_value_);
  if (controller_inside && controller_) controller_->save(save);
  return save->end_chunk();
}

int ParamI::load_chunks(FileIO::LoadC* load, bool controller_inside) {
  const int result = FileIO::for_each_chunk(*load, [&](std::uint32_t id, std::uint32_t version) -> int {
    int chunk_result = IO_OK;
    // Header versions up to 2 are read; save_header writes version 2.
    if (id == CHUNK_PARAM_HEADER && version <= 2) {
      load->read_value(flags_);
      chunk_result = load->read_value(editor_value_);
      if (chunk_result == IO_OK && controller_inside && controller_) chunk_result = controller_->load(load);
    } else {
      // Chunks that are not the header go to the concrete class, which sets chunk_result; ones it
      // does not claim are skipped by the loop.
      load_value_chunk(load, id, version, chunk_result);
    }
    return chunk_result;
  });
  // IO_END marks the normal end of the chunks and counts as success.
  return result == IO_END ? IO_OK : result;
}

}  // namespace Composition
