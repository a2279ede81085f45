/*
 * Implements parameter groups that own their parameters and store each one in its own chunk. Save
 * writes a header chunk with name and flags, then one chunk per parameter numbered
 * CHUNK_PARAM_BASE plus its id, which begins with the parameter's type. Load reverses this,
 * matching chunks to parameters that already exist and never creating any. Snapshots share the
 * parameter pointers and so never release them.
 */
#include "composition/gizmo.h"

#include <cstddef>

#include "composition/effect.h"
#include "fileio/chunk_loop.h"
#include "fileio/load.h"
#include "fileio/save.h"

namespace Composition {

using FileIO::IO_END;
using FileIO::IO_OK;

namespace {
constexpr std::uint32_t CHUNK_GIZMO = 0x1000;
constexpr std::uint32_t CHUNK_PARAM_BASE = 0x2000;
}  // namespace

PluginClass::SuperClassIdC GizmoI::get_type_id() const {
  return PluginClass::document_type_id(PluginClass::TYPE_GIZMO);
}

int GizmoI::update_notify(Edit::EditableI* changed) { return parent_ ? parent_->update_notify(changed) : 0; }

AutoGizmoC::~AutoGizmoC() {
  if (!is_snapshot())
    for (ParamI* p : params_) Edit::release(p);
}

void AutoGizmoC::copy(Edit::EditableI* source) {
  auto* s = static_cast<AutoGizmoC*>(source);
  name_ = s->name_;
  flags_ = s->flags_;
  id_ = s->id_;
  // The parameters owned so far are released before the source's are duplicated; each duplicate
  // points back at this gizmo.
  for (ParamI* p : params_) Edit::release(p);
  params_.clear();
  for (ParamI* p : s->params_) {
    auto* d = static_cast<ParamI*>(p->duplicate());
    d->set_gizmo(this);
    params_.push_back(d);
  }
}

void AutoGizmoC::restore(Edit::EditableI* source) {
  auto* s = static_cast<AutoGizmoC*>(source);
  name_ = s->name_;
  flags_ = s->flags_;
  parent_ = s->parent_;
  id_ = s->id_;
  // Shares the source's parameter pointers; ownership stays with whichever object is not a
  // snapshot.
  params_ = s->params_;
}

ParamI* AutoGizmoC::get_param(int index) const {
  return index >= 0 && index < get_param_count() ? params_[static_cast<size_t>(index)] : nullptr;
}

void AutoGizmoC::add_param(ParamI* param) {
  if (param) params_.push_back(param);
}

void AutoGizmoC::remove_param_at(int index) {
  if (index >= 0 && index < get_param_count()) params_.erase(params_.begin() + index);
}

ParamI* AutoGizmoC::get_param_by_id(std::int32_t id) const {
  for (ParamI* p : params_)
    if (p->get_id() == id) return p;
  return nullptr;
}

int AutoGizmoC::save(FileIO::SaveC* save) {
  save->begin_chunk(CHUNK_GIZMO, 1);
  save->write_name(name_);
  save->write_value(flags_);
  int r = save->end_chunk();
  for (ParamI* p : params_) {
    // For example, a parameter with id 5 goes into chunk 0x2005.
    save->begin_chunk(CHUNK_PARAM_BASE + static_cast<std::uint32_t>(p->get_id()), 1);
    save->write_value(p->get_type());
    p->save(save);
    r = save->end_chunk();
    // The first parameter chunk that fails to close stops the save and returns its code.
    if (r != IO_OK) return r;
  }
  return r;
}

int AutoGizmoC::load(FileIO::LoadC* load) {
  return FileIO::for_each_chunk(*load, [&](std::uint32_t id, std::uint32_t version) -> int {
    int chunk_result = IO_OK;
    if (id == CHUNK_GIZMO && version == 1) {
      std::string name;
      load->read_string(name);
      // Names are at most 255 bytes in this format; a longer one is cut.
      name.resize(FileIO::SaveC::cut_text(name, FileIO::MAX_NAME_BYTES).size());
      chunk_result = load->read_value(flags_);
      if (chunk_result == IO_OK) name_ = name;
    } else if (id >= CHUNK_PARAM_BASE) {
      ParamI* target = nullptr;
      for (ParamI* p : params_) {
        if (static_cast<std::uint32_t>(p->get_id()) + CHUNK_PARAM_BASE == id) {
          target = p;
          break;
        }
      }
      if (target) {
        std::uint32_t type = 0;
        chunk_result = load->read_value(type);
        // A stored type that differs from the parameter's current type is skipped, and the
        // parameter keeps its present values.
        if (chunk_result == IO_OK && type == target->get_type()) chunk_result = target->load(load);
      }
    }
    return chunk_result;
  });
}

}  // namespace Composition
