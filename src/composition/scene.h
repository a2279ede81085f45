#pragma once
// A composition: timing, layout size, background colour, markers and an
// ordered list of layers. The player draws the layers from the last to the
// first. Scenes also appear nested, owned by a scene importable (the parent).
#include <cstdint>
#include <string>
#include <vector>

#include "composition/controller.h"
#include "composition/layer.h"

namespace TivaSystem {
class DemoInterfaceC;
}

namespace Composition {

struct MarkerS {
  std::int32_t key = 0;
  std::int32_t value = 0;
  std::string label;
};

class SceneC : public Edit::EditableI {
public:
  SceneC() = default;
  explicit SceneC(Edit::EditableI* snapshot_source) : Edit::EditableI(snapshot_source) {}
  ~SceneC() override;

  Edit::DataBlockI* create() override { return new SceneC; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI* source) override { return new SceneC(source); }
  // Layout size and length are not copied (they belong to the document).
  void copy(Edit::EditableI* source) override;
  void restore(Edit::EditableI* source) override;
  PluginClass::SuperClassIdC get_type_id() const override;
  // Forwards to the parent with this scene as the changed object.
  int update_notify(Edit::EditableI* changed) override;
  int save(FileIO::SaveC* save) override;
  int load(FileIO::LoadC* load) override;

  virtual int clear_all_listeners();
  virtual int register_all_references();
  virtual void set_parent(Edit::EditableI* parent) { parent_ = parent; }
  virtual Edit::EditableI* get_parent() const { return parent_; }

  int get_layer_count() const { return static_cast<int>(layers_.size()); }
  LayerC* get_layer(int index) const;
  // Takes ownership; appends and makes this scene the layer's scene.
  void add_layer(LayerC* layer);
  // Replaces the marker with the same key, keeping the list sorted by key.
  // O(log n) to find the place; adding in key order appends.
  void add_marker(std::int32_t key, const std::string& label, std::int32_t value);
  const std::vector<MarkerS>& get_markers() const { return markers_; }
  void initialise_effects(int reason, TivaSystem::DemoInterfaceC* demo);

  const std::string& get_name() const { return name_; }
  void set_name(const std::string& name) { name_ = name; }
  std::int32_t get_beats_per_minute() const { return bpm_; }
  void set_beats_per_minute(std::int32_t v) { bpm_ = v; }
  std::int32_t get_edit_accuracy() const { return edit_accuracy_; }
  void set_edit_accuracy(std::int32_t v) { edit_accuracy_ = v; }
  std::int32_t get_beats_per_measure() const { return beats_per_measure_; }
  void set_beats_per_measure(std::int32_t v) { beats_per_measure_ = v; }
  std::int32_t get_beat_divisions() const { return beat_divisions_; }
  void set_beat_divisions(std::int32_t v) { beat_divisions_ = v; }
  std::int32_t get_length() const { return length_; }
  void set_length(std::int32_t v) { length_ = v; }
  std::int32_t get_layout_width() const { return layout_width_; }
  std::int32_t get_layout_height() const { return layout_height_; }
  void set_layout_size(std::int32_t w, std::int32_t h) {
    layout_width_ = w;
    layout_height_ = h;
  }
  std::int32_t get_reserved() const { return reserved_; }
  std::int32_t get_extra_value() const { return extra_value_; }
  void set_extra_value(std::int32_t v) { extra_value_ = v; }
  const ColorC& get_background() const { return background_; }
  void set_background(const ColorC& c) { background_ = c; }
  // bpm x divisions x 256 / 60.
  double get_ticks_per_second() const;

  // Releases every layer with its effects; the scene is left empty. Its
  // owner calls it first when the effects must go before other objects.
  void release_layers();

private:
  void sort_markers();
  // Everything but the layers, which copy and restore take differently.
  void take_settings(const SceneC& source);

  std::vector<MarkerS> markers_;
  std::string name_;
  std::vector<LayerC*> layers_;
  std::int32_t bpm_ = 120;
  std::int32_t edit_accuracy_ = 2;
  std::int32_t beats_per_measure_ = 4;
  std::int32_t beat_divisions_ = 4;
  std::int32_t length_ = 20480;
  std::int32_t layout_width_ = 640;
  std::int32_t layout_height_ = 480;
  std::int32_t reserved_ = 0;
  std::int32_t extra_value_ = 0;
  ColorC background_{0.0f, 0.0f, 0.0f, 1.0f};
  Edit::EditableI* parent_ = nullptr;
};

}  // namespace Composition
