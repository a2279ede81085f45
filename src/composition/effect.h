#pragma once
// Base of every visual element on a layer. It owns what all effects share:
// name, flags, a time segment (when the effect is on), the parent layer, the
// demo interface handed over at initialisation, and the listeners told when
// the effect changes. Concrete effects add gizmos and drawing.
//
// Storage: a concrete effect writes one base-data chunk (version 1) holding
// exactly what save() writes here, followed by one chunk per gizmo.
#include <cstdint>
#include <string>
#include <vector>

#include "composition/gizmo.h"
#include "composition/time_segment.h"
#include "foundation/tiva_types/math_types.h"

namespace TivaSystem {
class DemoInterfaceC;
class GraphicsBufferI;
}  // namespace TivaSystem

namespace Composition {

class LayerC;

enum DefaultParamRoleE {
  DEFAULT_PARAM_POSITION = 1,
  DEFAULT_PARAM_ROTATION = 2,
  DEFAULT_PARAM_SCALE = 3,
  DEFAULT_PARAM_PIVOT = 4
};

// Reason codes of initialise().
enum InitReasonE { INIT_INITIAL_UPDATE = 1, INIT_DEVICE_CHANGED = 2 };

class EffectI : public Edit::EditableI {
public:
  EffectI();
  explicit EffectI(Edit::EditableI* snapshot_source);
  ~EffectI() override;

  void copy(Edit::EditableI* source) override;
  void restore(Edit::EditableI* source) override;
  PluginClass::SuperClassIdC get_type_id() const override;
  // Parent layer first, then every listener (with this effect as the
  // changed object); a listener's non-zero result replaces the result.
  int update_notify(Edit::EditableI* changed) override;
  // Name (cut to 255 bytes), flags, then the time segment's chunks. Concrete
  // effects call these inside their base-data chunk.
  int save(FileIO::SaveC* save) override;
  // Always 0: a damaged time segment leaves the effect inactive, not unloaded.
  int load(FileIO::LoadC* load) override;

  virtual void set_name(const std::string& name) { name_ = name; }
  virtual const std::string& get_name() const { return name_; }
  virtual int get_gizmo_count() = 0;
  virtual GizmoI* get_gizmo(int index) = 0;
  virtual void set_flags(std::uint32_t f) { flags_ = f; }
  virtual void add_flags(std::uint32_t f) { flags_ |= f; }
  virtual void remove_flags(std::uint32_t f) { flags_ &= ~f; }
  virtual void toggle_flags(std::uint32_t f) { flags_ ^= f; }
  virtual std::uint32_t get_flags() const { return flags_; }
  virtual TimeSegmentC* get_time_segment() const { return time_segment_; }
  virtual PluginClass::SuperClassIdC get_super_class_id() const { return PluginClass::SUPERCLASS_EFFECT; }
  virtual PluginClass::ClassIdC get_class_id() const = 0;
  virtual const char* get_class_name() const = 0;
  virtual void set_default_file(std::int32_t t, Import::FileHandleC* file) = 0;
  // Standard roles: 1 position, 2 rotation, 3 scale, 4 pivot; null otherwise.
  virtual ParamI* get_default_param(int role) = 0;
  virtual bool hit_test(const TivaTypes::Vector2C& point) = 0;
  // Stores the interface when not null; effects extend it to make device
  // resources (reason 1) or drop them (reason 2).
  virtual void initialise(int reason, TivaSystem::DemoInterfaceC* demo);
  // Evaluates the parameters at local time t and draws with the current device.
  virtual void do_frame(std::int32_t t) = 0;
  virtual void hook(void*) {}
  virtual TivaTypes::BBox2C get_bounding_box() = 0;
  virtual const TivaTypes::Matrix2C* get_transform() = 0;
  virtual void add_listener(Edit::EditableI* listener) { listeners_.push_back(listener); }
  virtual void clear_listeners() { listeners_.clear(); }
  virtual int get_listener_count() const { return static_cast<int>(listeners_.size()); }
  // File parameters register with their file handles, link parameters with
  // the effects they link to.
  virtual void register_references();
  virtual TivaSystem::DemoInterfaceC* get_demo_interface() const { return demo_; }

  // Gives the effect its demo interface without making device resources.
  // Tools that evaluate parameters need the devices modulation reads from
  // but have no graphics context to initialise effects with.
  void attach_demo_interface(TivaSystem::DemoInterfaceC* demo) { demo_ = demo; }
  void set_parent(LayerC* layer) { parent_ = layer; }
  LayerC* get_parent() const { return parent_; }

private:
  std::string name_;
  std::uint32_t flags_ = 0x24;
  TimeSegmentC* time_segment_ = nullptr;
  LayerC* parent_ = nullptr;
  TivaSystem::DemoInterfaceC* demo_ = nullptr;
  std::vector<Edit::EditableI*> listeners_;
};

// An effect that first needs everything below it in its layer rendered into
// a buffer of its own (the player routes the pass).
class EffectPostProcessI : public EffectI {
public:
  EffectPostProcessI() = default;
  explicit EffectPostProcessI(Edit::EditableI* snapshot_source) : EffectI(snapshot_source) {}

  PluginClass::SuperClassIdC get_super_class_id() const override { return PluginClass::SUPERCLASS_EFFECT_POSTPROCESS; }
  // Null when the effect has no buffer; the player then skips it.
  virtual TivaSystem::GraphicsBufferI* get_render_buffer() = 0;
};

}  // namespace Composition
