/*
 * Keeps the mask's list of heap-allocated link records, each naming a target effect or, after
 * loading, the index it had in its layer. Each editing call passes the effect through the class
 * and family filters, so a rejected effect becomes a record with a null target, and then returns
 * the result of notifying the gizmo. A non-snapshot owns and deletes its records, while restore()
 * makes a snapshot and its source share the same records.
 */
#include "composition/param_link.h"

#include <cstddef>

#include "composition/effect.h"
#include "composition/layer.h"
#include "fileio/load.h"
#include "fileio/save.h"

namespace Composition {

using FileIO::IO_OK;

namespace {
constexpr std::uint32_t CHUNK_LINK = 0x9000;
}  // namespace

ParamLinkC::ParamLinkC() : ParamI(CONTROLLER, false) { name_ = "Mask"; }
ParamLinkC::ParamLinkC(Edit::EditableI* snapshot_source) : ParamI(snapshot_source) {}

ParamLinkC::ParamLinkC(GizmoI* gizmo, const SpecS& spec)
    : ParamI(CONTROLLER, false), super_filter_(spec.family), class_filter_(spec.cls) {
  gizmo_ = gizmo;
  name_ = "Mask";
  id_ = spec.id;
  flags_ = PARAM_DEFAULT_FLAGS;
  set_style(spec.style);
}

ParamLinkC::~ParamLinkC() {
  // Snapshots share their records through restore(), so only a non-snapshot deletes them.
  if (!is_snapshot()) release_links();
}

void ParamLinkC::release_links() {
  for (LinkRecordS* l : links_) delete l;
  links_.clear();
}

void ParamLinkC::restore(Edit::EditableI* source) {
  ParamI::restore(source);
  links_ = static_cast<ParamLinkC*>(source)->links_;
}

void ParamLinkC::copy_value(const ParamI& source) {
  const auto& s = static_cast<const ParamLinkC&>(source);
  super_filter_ = s.super_filter_;
  class_filter_ = s.class_filter_;
  // copy() gets fresh records; restore() shares the source's list instead.
  if (&s != this && !is_snapshot() && links_ != s.links_) {
    // The equality test above keeps a list that restore() shares from deleting the very records it
    // would then copy.
    release_links();
    for (LinkRecordS* l : s.links_) links_.push_back(new LinkRecordS(*l));
  }
}

void ParamLinkC::set_style(std::int32_t style) {
  style_ = style;
  if (style == STYLE_REFERENCE)
    flags_ |= PARAM_REFERENCE_FLAG;
  else
    flags_ &= ~PARAM_REFERENCE_FLAG;
}

EffectI* ParamLinkC::filtered(EffectI* effect) const {
  if (!effect) return nullptr;
  const PluginClass::ClassIdC none_class;
  const PluginClass::SuperClassIdC none_super;
  // A default-constructed id sets no filter. Each filter that is set must match, or the result is
  // null.
  if (class_filter_ != none_class && class_filter_ != effect->get_class_id()) return nullptr;
  if (super_filter_ != none_super && super_filter_ != effect->get_super_class_id()) return nullptr;
  return effect;
}

int ParamLinkC::add_link(EffectI* effect) {
  // A rejected effect still adds a record, with a null target and stored false, and save() skips
  // that record.
  links_.push_back(new LinkRecordS{filtered(effect), 0});
  return notify_gizmo();
}

int ParamLinkC::insert_link(int position, EffectI* effect) {
  auto* record = new LinkRecordS{filtered(effect), 0};
  if (position >= 0 && position < get_link_count())
    links_.insert(links_.begin() + position, record);
  else
    links_.push_back(record);
  return notify_gizmo();
}

int ParamLinkC::remove_link(EffectI* effect) {
  std::erase_if(links_, [effect](LinkRecordS* l) {
    // A null argument removes every unresolved record, including stored ones.
    if (l->target != effect) return false;
    delete l;
    return true;
  });
  return notify_gizmo();
}

int ParamLinkC::remove_link_at(int position) {
  if (position >= 0 && position < get_link_count()) {
    delete links_[static_cast<size_t>(position)];
    links_.erase(links_.begin() + position);
  }
  return notify_gizmo();
}

int ParamLinkC::clear_links() {
  release_links();
  return notify_gizmo();
}

int ParamLinkC::set_link(int position, EffectI* effect) {
  if (position >= 0 && position < get_link_count()) {
    LinkRecordS* record = links_[static_cast<size_t>(position)];
    record->target = filtered(effect);
    // With stored cleared, a record set to null is no longer saved with its old index.
    record->stored = false;
  }
  return notify_gizmo();
}

EffectI* ParamLinkC::get_link(int position) const {
  return position >= 0 && position < get_link_count() ? links_[static_cast<size_t>(position)]->target : nullptr;
}

const LinkRecordS* ParamLinkC::get_link_record(int position) const {
  return position >= 0 && position < get_link_count() ? links_[static_cast<size_t>(position)] : nullptr;
}

void ParamLinkC::register_references() {
  for (LinkRecordS* l : links_)
    if (l->target) l->target->add_listener(this);
}

int ParamLinkC::save(FileIO::SaveC* save) {
  int r = save_header(save, false);
  for (LinkRecordS* l : links_) {
    if (!l->target && !l->stored) continue;
    // A live target writes its position in its layer, or -1 if it has no layer or is not found
    // there. A stored record writes its loaded index back unchanged.
    std::int32_t index = l->target ? -1 : l->index;
    if (LayerC* layer = l->target ? l->target->get_parent() : nullptr) {
      for (int i = 0; i < layer->get_effect_count(); ++i)
        if (layer->get_effect(i) == l->target) index = i;
    }
    save->begin_chunk(CHUNK_LINK, 2);
    save->write_value(index);
    // Only the last chunk's result is kept. When no chunk is written, the header's result is
    // returned.
    r = save->end_chunk();
  }
  return r;
}

int ParamLinkC::load(FileIO::LoadC* load) { return load_chunks(load, false); }

bool ParamLinkC::load_value_chunk(FileIO::LoadC* load, std::uint32_t id, std::uint32_t version, int& result) {
  if (id != CHUNK_LINK || version != 2) return false;
  std::int32_t index = 0;
  result = load->read_value(index);
  // Returning true marks the chunk as handled even when the read fails; the failure travels in
  // result.
  if (result != IO_OK) return true;
  auto* record = new LinkRecordS{nullptr, index, true};
  links_.push_back(record);
  // The loader gets the record only when the gizmo has a parent and that parent has a parent of
  // its own.
  if (gizmo_ && gizmo_->get_parent() && gizmo_->get_parent()->get_parent())
    load->add_link_record(record, gizmo_->get_parent()->get_parent(), index);
  return true;
}

}  // namespace Composition
