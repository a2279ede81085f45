#pragma once
// A named, timed list of effects. Position 0 of the list is drawn last (on
// top): the player walks the list from the end to the front.
#include <cstdint>
#include <string>
#include <vector>

#include "composition/effect.h"

namespace Composition {

class SceneC;

class LayerC : public Edit::EditableI {
public:
  explicit LayerC(SceneC* scene = nullptr);
  explicit LayerC(Edit::EditableI* snapshot_source);
  ~LayerC() override;

  Edit::DataBlockI* create() override { return new LayerC(static_cast<SceneC*>(nullptr)); }
  Edit::EditableI* create_snapshot_of(Edit::EditableI* source) override { return new LayerC(source); }
  void copy(Edit::EditableI* source) override;
  void restore(Edit::EditableI* source) override;
  PluginClass::SuperClassIdC get_type_id() const override;
  int update_notify(Edit::EditableI* changed) override;
  // 0x1000 (name, flags, time segment), then one 0x2000 per effect from the
  // last to the first, so loading (which inserts at the front) restores
  // the list order.
  int save(FileIO::SaveC* save) override;
  // An unknown effect class adds a message to the reader and fails with
  // IO_READ_ERROR.
  int load(FileIO::LoadC* load) override;

  // Takes ownership and puts the effect at position 0 (on top).
  void insert_effect(EffectI* effect);
  int get_effect_count() const { return static_cast<int>(effects_.size()); }
  EffectI* get_effect(int index) const;
  const std::string& get_name() const { return name_; }
  void set_name(const std::string& name) { name_ = name; }
  std::uint32_t get_flags() const { return flags_; }
  void set_flags(std::uint32_t flags) { flags_ = flags; }
  TimeSegmentC* get_time_segment() const { return time_segment_; }
  SceneC* get_scene() const { return scene_; }
  void set_scene(SceneC* scene) { scene_ = scene; }

private:
  void release_effects();

  std::string name_;
  std::vector<EffectI*> effects_;
  std::uint32_t flags_ = 0x14;
  TimeSegmentC* time_segment_ = nullptr;
  SceneC* scene_ = nullptr;
};

}  // namespace Composition
