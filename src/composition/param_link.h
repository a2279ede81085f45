#pragma once
// The "Mask" parameter: links to other effects of the same layer. The player
// never resolves stored links (targets stay null after loading); the stored
// index stays in each record for an editing host that does.
#include <vector>

#include "composition/param.h"
#include "foundation/plugin_class/class_id.h"

namespace Composition {

class EffectI;

struct LinkRecordS {
  EffectI* target = nullptr;
  std::int32_t index = 0;
  // Read from a document and not resolved: saving writes the stored index
  // back, so loading and saving a document never drops its links.
  bool stored = false;
};

class ParamLinkC : public ParamI {
public:
  static constexpr std::uint32_t TYPE = PARAM_TYPE_LINK;
  static constexpr std::uint32_t CONTROLLER = CONTROLLER_NONE;

  // What an effect declares: the effects it accepts (a family and a class,
  // either of them none for any). The name is always "Mask".
  struct SpecS {
    std::int32_t id = 0;
    PluginClass::SuperClassIdC family{};
    PluginClass::ClassIdC cls{};
    std::int32_t style = STYLE_PLAIN;
  };

  ParamLinkC();
  explicit ParamLinkC(Edit::EditableI* snapshot_source);
  ParamLinkC(GizmoI* gizmo, const SpecS& spec);
  // A new parameter of the gizmo (not yet added to it), owned by the caller.
  static ParamLinkC* make(GizmoI* gizmo, const SpecS& spec) { return new ParamLinkC(gizmo, spec); }
  ~ParamLinkC() override;

  Edit::DataBlockI* create() override { return new ParamLinkC; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI* source) override { return new ParamLinkC(source); }
  void restore(Edit::EditableI* source) override;
  int save(FileIO::SaveC* save) override;
  int load(FileIO::LoadC* load) override;

  std::uint32_t get_type() const override { return TYPE; }
  void set_controller(ControllerC*) override {}
  ControllerC* get_controller() const override { return nullptr; }
  void set_increment(float) override {}
  float get_increment() const override { return 1.0f; }
  bool get_min_max(float*, float*) const override { return false; }
  // Style 0x1000 also sets flag 0x800; any other style clears it.
  void set_style(std::int32_t style) override;

  virtual int add_link(EffectI* effect);
  virtual int insert_link(int position, EffectI* effect);
  virtual int remove_link(EffectI* effect);
  virtual int remove_link_at(int position);
  virtual int clear_links();
  virtual int set_link(int position, EffectI* effect);
  virtual int get_link_count() const { return static_cast<int>(links_.size()); }
  virtual EffectI* get_link(int position) const;
  virtual PluginClass::SuperClassIdC get_super_class_filter() const { return super_filter_; }
  virtual PluginClass::ClassIdC get_class_filter() const { return class_filter_; }
  virtual void set_super_class_filter(const PluginClass::SuperClassIdC& f) { super_filter_ = f; }
  virtual void set_class_filter(const PluginClass::ClassIdC& f) { class_filter_ = f; }
  virtual void register_references();

  const LinkRecordS* get_link_record(int position) const;
  EffectI* filtered(EffectI* effect) const;

protected:
  void copy_value(const ParamI& source) override;
  bool load_value_chunk(FileIO::LoadC* load, std::uint32_t id, std::uint32_t version, int& result) override;

private:
  void release_links();

  std::vector<LinkRecordS*> links_;
  PluginClass::SuperClassIdC super_filter_;
  PluginClass::ClassIdC class_filter_;
};

}  // namespace Composition
