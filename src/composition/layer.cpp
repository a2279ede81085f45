/*
 * Storage, copying and ownership of a layer's effect list. A layer that is not a snapshot owns its
 * time segment and its effects and releases them when destroyed; a snapshot only shares the
 * pointers that restore hands it. copy duplicates every effect and reparents each duplicate, while
 * restore takes the source's list and time segment as they are and tells the scene. Loading walks
 * the chunks, creates each effect through the reader's factory limited to effect-family classes,
 * and inserts it at the front, which undoes the reverse order used by save.
 */
#include "composition/layer.h"

#include <cinttypes>
#include <cstddef>
#include <cstdio>

#include "composition/scene.h"
#include "fileio/chunk_loop.h"
#include "fileio/load.h"
#include "fileio/save.h"
#include "foundation/plugin_class/factory.h"

namespace Composition {

using FileIO::IO_END;
using FileIO::IO_OK;
using FileIO::IO_READ_ERROR;

namespace {
constexpr std::uint32_t CHUNK_LAYER = 0x1000;
constexpr std::uint32_t CHUNK_EFFECT = 0x2000;
}  // namespace

// Only this constructor makes a time segment; the snapshot constructor leaves it and the scene
// null until restore fills them.
LayerC::LayerC(SceneC* scene) : time_segment_(new TimeSegmentC), scene_(scene) {}
LayerC::LayerC(Edit::EditableI* snapshot_source) : Edit::EditableI(snapshot_source) {}

LayerC::~LayerC() {
  // Snapshots share the live layer's effects and time segment, so only a non-snapshot may release
  // them.
  if (!is_snapshot()) {
    Edit::release(time_segment_);
    release_effects();
  }
}

void LayerC::release_effects() {
  for (EffectI* e : effects_) Edit::release(e);
  effects_.clear();
}

void LayerC::copy(Edit::EditableI* source) {
  auto* s = static_cast<LayerC*>(source);
  name_ = s->name_;
  // The layer's own effects are released before the source's are duplicated, so the new list has
  // the source's order and parents point to this layer.
  release_effects();
  for (EffectI* e : s->effects_) {
    auto* d = static_cast<EffectI*>(e->duplicate());
    d->set_parent(this);
    effects_.push_back(d);
  }
  flags_ = s->flags_;
  // Copied in place only when both layers have a time segment; a snapshot has none until restore.
  if (time_segment_ && s->time_segment_) time_segment_->copy(s->time_segment_);
  scene_ = s->scene_;
}

void LayerC::restore(Edit::EditableI* source) {
  auto* s = static_cast<LayerC*>(source);
  name_ = s->name_;
  // The pointers are shared, not duplicated: the live layer takes back the exact effect objects
  // the snapshot held.
  effects_ = s->effects_;
  flags_ = s->flags_;
  time_segment_ = s->time_segment_;
  scene_ = s->scene_;
  if (!is_snapshot() && scene_) scene_->update_notify(this);
}

PluginClass::SuperClassIdC LayerC::get_type_id() const {
  return PluginClass::document_type_id(PluginClass::TYPE_LAYER);
}

int LayerC::update_notify(Edit::EditableI* changed) { return scene_ ? scene_->update_notify(changed) : 0; }

void LayerC::insert_effect(EffectI* effect) {
  if (!effect) return;
  effects_.insert(effects_.begin(), effect);
  effect->set_parent(this);
  // With an undo record attached, the insertion is recorded as an added object.
  if (get_undo_record()) get_undo_record()->add_object(effect, Edit::UNDO_ADDED);
}

EffectI* LayerC::get_effect(int index) const {
  // Negative or too large indices give null.
  return index >= 0 && index < get_effect_count() ? effects_[static_cast<size_t>(index)] : nullptr;
}

int LayerC::save(FileIO::SaveC* save) {
  save->begin_chunk(CHUNK_LAYER, 1);
  save->write_name(name_);
  save->write_value(flags_);
  if (time_segment_) time_segment_->save(save);
  // r is the result of closing the layer chunk; each failing effect chunk returns at once.
  int r = save->end_chunk();
  // Walked from the last effect to the first, because load inserts each effect at position 0.
  for (int i = get_effect_count() - 1; i >= 0; --i) {
    EffectI* e = effects_[static_cast<size_t>(i)];
    const PluginClass::ClassIdC id = e->get_class_id();
    save->begin_chunk(CHUNK_EFFECT, 1);
    save->write_value(id.get_first());
    save->write_value(id.get_second());
    save->write_name(e->get_class_name());
    e->save(save);
    if (r = save->end_chunk(); r != IO_OK) return r;
  }
  return r;
}

int LayerC::load(FileIO::LoadC* load) {
  const int result = FileIO::for_each_chunk(*load, [&](std::uint32_t id, std::uint32_t version) -> int {
    int chunk_result = IO_OK;
    if (id == CHUNK_LAYER && version == 1) {
      std::string name;
      load->read_string(name);
      // The name is taken only when the flags were read as well.
      if (load->read_value(flags_) == IO_OK) name_ = name;
      chunk_result = time_segment_ ? time_segment_->load(load) : IO_OK;
    } else if (id == CHUNK_EFFECT && version == 1) {
      std::uint32_t first = 0, second = 0;
      std::string class_name;
      load->read_value(first);
      load->read_value(second);
      chunk_result = load->read_string(class_name);
      if (chunk_result == IO_OK) {
        const PluginClass::ClassIdC class_id(first, second);
        // The reader counts effects across the whole document; past its limit the load fails with
        // IO_ERROR, ending the chunk loop.
        if (!load->count_effect()) {
          load->add_error_message("Load Layer: the document holds more than " +
                                  std::to_string(FileIO::LoadC::MAX_EFFECTS) +
                                  " effects, more than any production needs; it is refused.");
          return FileIO::IO_ERROR;
        }
        PluginClass::FactoryC* factory = load->get_factory();
        // With no factory, or a class outside the effect family, nothing is created and the effect
        // is reported as unknown.
        Edit::DataBlockI* object = factory ? factory->create_if(class_id, PluginClass::is_effect_family) : nullptr;
        if (object) {
          // Only effect-family descriptors create here, and they make EffectI.
          auto* effect = static_cast<EffectI*>(object);
          // Inserted before its data is read, so its parent is already set while it loads.
          insert_effect(effect);
          chunk_result = effect->load(load);
        } else {
          char id_text[40];
          // The two class id words in hexadecimal, e.g. " (0x00000012, 0x000000ab)", which fits
          // the 40-byte buffer.
          std::snprintf(id_text, sizeof id_text, " (0x%08" PRIx32 ", 0x%08" PRIx32 ")", first, second);
          load->add_error_message("Load Layer: Effect " + class_name + id_text +
                                  "cannot be created. Propably missing DLL.");
          chunk_result = IO_READ_ERROR;
        }
      }
    }
    return chunk_result;
  });
  // IO_END marks the normal end of the chunks and counts as success.
  return result == IO_END ? IO_OK : result;
}

}  // namespace Composition
