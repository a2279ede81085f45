/*
 * Holds a scene's settings, its owned layers and a key-sorted list of markers, and reads and
 * writes them as a run of chunks. copy() gives the scene duplicated layers of its own, while
 * restore() shares the source's layer pointers, which is why only a non-snapshot releases them.
 * The whole-scene passes (listeners, references, initialisation) walk every effect of every layer.
 * Loading appends markers in file order and sorts and deduplicates them once the chunks end.
 */
#include "composition/scene.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "composition/tiva_system/time_context.h"
#include "fileio/chunk_loop.h"
#include "fileio/load.h"
#include "fileio/save.h"

namespace Composition {

using FileIO::IO_END;
using FileIO::IO_OK;

namespace {
constexpr std::uint32_t CHUNK_SCENE = 0x1000;
constexpr std::uint32_t CHUNK_EXTRA = 0x1001;
constexpr std::uint32_t CHUNK_BACKGROUND = 0x1002;
constexpr std::uint32_t CHUNK_LAYER = 0x2000;
constexpr std::uint32_t CHUNK_MARKER = 0x3000;
}  // namespace

SceneC::~SceneC() {
  if (!is_snapshot()) release_layers();
}

void SceneC::release_layers() {
  for (LayerC* l : layers_) Edit::release(l);
  layers_.clear();
}

// The layout size and the length are not among the settings taken, so copy() and restore() leave
// them as they were.
void SceneC::take_settings(const SceneC& s) {
  name_ = s.name_;
  bpm_ = s.bpm_;
  edit_accuracy_ = s.edit_accuracy_;
  beat_divisions_ = s.beat_divisions_;
  beats_per_measure_ = s.beats_per_measure_;
  markers_ = s.markers_;
  reserved_ = s.reserved_;
  extra_value_ = s.extra_value_;
  background_ = s.background_;
}

void SceneC::copy(Edit::EditableI* source) {
  auto* s = static_cast<SceneC*>(source);
  release_layers();
  for (LayerC* l : s->layers_) {
    auto* d = static_cast<LayerC*>(l->duplicate());
    // Duplicates are reparented to this scene, and the source keeps its own layers.
    d->set_scene(this);
    layers_.push_back(d);
  }
  take_settings(*s);
}

void SceneC::restore(Edit::EditableI* source) {
  auto* s = static_cast<SceneC*>(source);
  layers_ = s->layers_;
  take_settings(*s);
  // Only a live scene with a parent passes the change up; a snapshot restores without notifying.
  if (!is_snapshot() && parent_) parent_->update_notify(this);
}

PluginClass::SuperClassIdC SceneC::get_type_id() const {
  return PluginClass::document_type_id(PluginClass::TYPE_SCENE);
}

int SceneC::update_notify(Edit::EditableI*) { return parent_ ? parent_->update_notify(this) : 0; }

int SceneC::clear_all_listeners() {
  for (LayerC* l : layers_)
    for (int i = 0; i < l->get_effect_count(); ++i) l->get_effect(i)->clear_listeners();
  // Both passes return the layer count, not the number of effects they touched.
  return get_layer_count();
}

int SceneC::register_all_references() {
  for (LayerC* l : layers_)
    for (int i = 0; i < l->get_effect_count(); ++i) l->get_effect(i)->register_references();
  return get_layer_count();
}

LayerC* SceneC::get_layer(int index) const {
  return index >= 0 && index < get_layer_count() ? layers_[static_cast<size_t>(index)] : nullptr;
}

void SceneC::add_layer(LayerC* layer) {
  if (!layer) return;
  layer->set_scene(this);
  layers_.push_back(layer);
}

void SceneC::add_marker(std::int32_t key, const std::string& label, std::int32_t value) {
  // The list is sorted, so the marker with this key (at most one) is found
  // by halving, and markers added in key order go on at the end.
  auto [first, last] = std::equal_range(markers_.begin(), markers_.end(), MarkerS{key, 0, {}},
                                        [](const MarkerS& a, const MarkerS& b) { return a.key < b.key; });
  // With keys 1, 4 and 9, adding key 4 overwrites that marker's value and label, and adding key 5
  // inserts before 9 at the lower bound.
  if (first != last) {
    *first = {key, value, label};
    // Any further markers with the same key are dropped, so one remains.
    markers_.erase(first + 1, last);
    return;
  }
  markers_.insert(first, {key, value, label});
}

void SceneC::sort_markers() {
  // Stable, so that of several markers with one key the one loaded last is
  // the last of its run: it replaces the others, as add_marker would have.
  std::stable_sort(markers_.begin(), markers_.end(), [](const MarkerS& a, const MarkerS& b) { return a.key < b.key; });
  auto kept = markers_.begin();
  for (auto it = markers_.begin(); it != markers_.end(); ++it) {
    // Only the last marker of each run of equal keys is kept. For example, [3a, 1, 3b] sorts to
    // [1, 3a, 3b] and becomes [1, 3b].
    if (std::next(it) != markers_.end() && std::next(it)->key == it->key) continue;
    if (kept != it) *kept = std::move(*it);
    ++kept;
  }
  markers_.erase(kept, markers_.end());
}

void SceneC::initialise_effects(int reason, TivaSystem::DemoInterfaceC* demo) {
  for (LayerC* l : layers_)
    for (int i = 0; i < l->get_effect_count(); ++i) l->get_effect(i)->initialise(reason, demo);
}

double SceneC::get_ticks_per_second() const {
  return TivaSystem::TimeContextC::ticks_per_second(bpm_, beat_divisions_);
}

int SceneC::save(FileIO::SaveC* save) {
  save->begin_chunk(CHUNK_SCENE, 2);
  save->write_name(name_);
  // The seven values go in this order, and load() reads them back as v[0] to v[6].
  for (std::int32_t v :
       {layout_width_, layout_height_, length_, bpm_, beat_divisions_, beats_per_measure_, edit_accuracy_})
    save->write_value(v);
  save->end_chunk();
  save->begin_chunk(CHUNK_EXTRA, 2);
  save->write_value(extra_value_);
  save->end_chunk();
  save->begin_chunk(CHUNK_BACKGROUND, 2);
  const float bg[4] = {background_.r, background_.g, background_.b, background_.a};
  save->write(bg, sizeof bg);
  // A failing layer chunk stops the save at once. Marker chunks only overwrite r, so the last
  // one's result is returned.
  int r = save->end_chunk();
  for (LayerC* l : layers_) {
    save->begin_chunk(CHUNK_LAYER, 2);
    l->save(save);
    if (r = save->end_chunk(); r != IO_OK) return r;
  }
  for (const MarkerS& m : markers_) {
    save->begin_chunk(CHUNK_MARKER, 2);
    save->write_name(m.label);
    save->write_value(m.key);
    save->write_value(m.value);
    r = save->end_chunk();
  }
  return r;
}

int SceneC::load(FileIO::LoadC* load) {
  const int result = FileIO::for_each_chunk(*load, [&](std::uint32_t id, std::uint32_t version) -> int {
    int chunk_result = IO_OK;
    if (id == CHUNK_SCENE && version <= 2) {
      std::string name;
      std::int32_t v[7] = {};
      load->read_string(name);
      chunk_result = load->read(v, sizeof v);
      // Nothing is assigned unless all seven values were read, so a short chunk leaves the old
      // settings in place.
      if (chunk_result == IO_OK) {
        name_ = name;
        layout_width_ = v[0];
        layout_height_ = v[1];
        length_ = v[2];
        bpm_ = v[3];
        beat_divisions_ = v[4];
        beats_per_measure_ = v[5];
        edit_accuracy_ = v[6];
      }
    } else if (id == CHUNK_EXTRA && version <= 2) {
      chunk_result = load->read_value(extra_value_);
    } else if (id == CHUNK_BACKGROUND && version <= 2) {
      float bg[4] = {0, 0, 0, 1};
      chunk_result = load->read(bg, sizeof bg);
      // On a failed read, background_ keeps its old value.
      if (chunk_result == IO_OK) background_ = {bg[0], bg[1], bg[2], bg[3]};
    } else if (id == CHUNK_LAYER && version <= 2) {
      auto* layer = new LayerC(this);
      // The layer joins the list before it loads, so it stays in the scene even when its load
      // fails.
      layers_.push_back(layer);
      chunk_result = layer->load(load);
    } else if (id == CHUNK_MARKER && (version == 1 || version == 2)) {
      std::string label;
      std::int32_t key = 0, value = 0;
      load->read_string(label);
      chunk_result = load->read_value(key);
      // Version 1 markers carry no value, so theirs stays 0.
      if (version == 2 && chunk_result == IO_OK) chunk_result = load->read_value(value);
      // Appended as they come and sorted once at the end: inserting each
      // in place would cost a move of the list per marker.
      if (chunk_result == IO_OK) markers_.push_back({key, value, std::move(label)});
    }
    // Chunks with other ids or versions read nothing here and report IO_OK.
    return chunk_result;
  });
  // Only IO_END, the end of the chunks, goes on to sorting and IO_OK. Any other result returns
  // with the markers unsorted.
  if (result != IO_END) return result;
  sort_markers();
  return IO_OK;
}

}  // namespace Composition
