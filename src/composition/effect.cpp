/*
 * Implements the state every effect shares and how it is copied, stored and announced. Changes
 * travel upward: update_notify and restore both go to the parent layer, then to every listener.
 * Snapshots share their source's time segment, so only a real effect releases it. Save writes
 * name, flags and time segment, and load reads them back in that same order.
 */
#include "composition/effect.h"

#include "composition/layer.h"
#include "composition/param_visit.h"
#include "fileio/load.h"
#include "fileio/save.h"

namespace Composition {

EffectI::EffectI() : time_segment_(new TimeSegmentC) {}
// A snapshot starts with no time segment; restore() later points it at the source's.
EffectI::EffectI(Edit::EditableI* snapshot_source) : Edit::EditableI(snapshot_source) {}

EffectI::~EffectI() {
  if (!is_snapshot()) Edit::release(time_segment_);
}

void EffectI::copy(Edit::EditableI* source) {
  auto* s = static_cast<EffectI*>(source);
  name_ = s->name_;
  flags_ = s->flags_;
  // Deep-copies into the time segment this effect already owns; if either side has none, nothing
  // is copied.
  if (time_segment_ && s->time_segment_) time_segment_->copy(s->time_segment_);
  parent_ = s->parent_;
}

void EffectI::restore(Edit::EditableI* source) {
  auto* s = static_cast<EffectI*>(source);
  name_ = s->name_;
  flags_ = s->flags_;
  time_segment_ = s->time_segment_;
  parent_ = s->parent_;
  // Only a real object being rolled back announces the change; a snapshot taking an image of its
  // source stays silent.
  if (!is_snapshot()) {
    if (parent_) parent_->update_notify(this);
    for (Edit::EditableI* l : listeners_) l->update_notify(this);
  }
}

PluginClass::SuperClassIdC EffectI::get_type_id() const {
  return PluginClass::document_type_id(PluginClass::TYPE_EFFECT);
}

int EffectI::update_notify(Edit::EditableI* changed) {
  int result = parent_ ? parent_->update_notify(changed) : 0;
  for (Edit::EditableI* l : listeners_)
    if (int r = l->update_notify(this); r != 0) result = r;
  return result;
}

void EffectI::initialise(int, TivaSystem::DemoInterfaceC* demo) {
  if (demo) demo_ = demo;
}

void EffectI::register_references() {
  for (int g = 0; g < get_gizmo_count(); ++g) {
    GizmoI* gizmo = get_gizmo(g);
    if (!gizmo) continue;
    for (int i = 0; i < gizmo->get_param_count(); ++i) {
      ParamI* p = gizmo->get_param(i);
      if (!p) continue;
      // Only file and link parameters register; every other parameter type falls to the empty
      // catch-all.
      visit(*p, OverloadT{
                    [](ParamFileC& file) { file.register_references(); },
                    [](ParamLinkC& link) { link.register_references(); },
                    [](ParamI&) {},
                });
    }
  }
}

int EffectI::save(FileIO::SaveC* save) {
  save->write_name(name_);
  save->write_value(flags_);
  return time_segment_ ? time_segment_->save(save) : FileIO::IO_OK;
}

int EffectI::load(FileIO::LoadC* load) {
  std::string name;
  load->read_string(name);
  if (load->read_value(flags_) == FileIO::IO_OK) name_ = name;
  if (time_segment_) time_segment_->load(load);
  return FileIO::IO_OK;
}

}  // namespace Composition
