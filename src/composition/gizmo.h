#pragma once
// A named group of an effect's parameters ("Transform", "Attributes"). The
// gizmo is the unit of parameter storage: each parameter is written into a
// chunk numbered 0x2000 + its id, and loading routes such a chunk to the
// parameter with that id after checking its stored type. Unknown ids and
// mismatching types are skipped, so documents from older or newer effect
// versions load.
#include <cstdint>
#include <string>
#include <vector>

#include "composition/param.h"

namespace Composition {

class EffectI;

class GizmoI : public Edit::EditableI {
public:
  GizmoI() = default;
  GizmoI(const std::string& name, EffectI* parent, std::int32_t id) : name_(name), id_(id), parent_(parent) {}
  explicit GizmoI(Edit::EditableI* snapshot_source) : Edit::EditableI(snapshot_source) {}

  PluginClass::SuperClassIdC get_type_id() const override;
  // Forwards to the parent effect with the same changed object.
  int update_notify(Edit::EditableI* changed) override;

  virtual const std::string& get_name() const { return name_; }
  virtual void set_name(const std::string& name) { name_ = name; }
  virtual int get_param_count() const = 0;
  virtual ParamI* get_param(int index) const = 0;
  virtual std::int32_t get_id() const { return id_; }
  virtual void set_id(std::int32_t id) { id_ = id; }
  virtual EffectI* get_parent() const { return parent_; }
  virtual void set_parent(EffectI* parent) { parent_ = parent; }
  virtual void set_flags(std::uint32_t f) { flags_ = f; }
  virtual void add_flags(std::uint32_t f) { flags_ |= f; }
  virtual void clear_flags(std::uint32_t f) { flags_ &= ~f; }
  virtual void toggle_flags(std::uint32_t f) { flags_ ^= f; }
  virtual std::uint32_t get_flags() const { return flags_; }

protected:
  std::string name_;
  std::uint32_t flags_ = 0x40;
  std::int32_t id_ = 0;
  EffectI* parent_ = nullptr;
};

class AutoGizmoC : public GizmoI {
public:
  AutoGizmoC() = default;
  AutoGizmoC(const std::string& name, EffectI* parent, std::int32_t id) : GizmoI(name, parent, id) {}
  explicit AutoGizmoC(Edit::EditableI* snapshot_source) : GizmoI(snapshot_source) {}
  ~AutoGizmoC() override;

  Edit::DataBlockI* create() override { return new AutoGizmoC; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI* source) override { return new AutoGizmoC(source); }
  void copy(Edit::EditableI* source) override;
  void restore(Edit::EditableI* source) override;
  int save(FileIO::SaveC* save) override;
  // Returns IO_END on normal completion (callers take 0 and 1 alike).
  int load(FileIO::LoadC* load) override;

  int get_param_count() const override { return static_cast<int>(params_.size()); }
  ParamI* get_param(int index) const override;

  // Takes ownership; the parameter should name this gizmo as its gizmo.
  virtual void add_param(ParamI* param);
  // Removes without releasing; the caller owns the parameter afterwards.
  virtual void remove_param_at(int index);
  virtual ParamI* get_param_by_id(std::int32_t id) const;

private:
  std::vector<ParamI*> params_;
};

}  // namespace Composition
