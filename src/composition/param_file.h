#pragma once
// A parameter that selects an imported file, optionally changing over time,
// with a time offset and a play rate that give the file's local time. Files
// are never owned: handles belong to the document's file list.
#include "composition/param.h"
#include "foundation/plugin_class/class_id.h"

namespace Import {
class FileHandleC;
}

namespace Composition {

class ParamFileC : public ParamI {
public:
  static constexpr std::uint32_t TYPE = PARAM_TYPE_FILE;
  static constexpr std::uint32_t CONTROLLER = CONTROLLER_FILE;

  // What an effect declares: the files it accepts (a family and a class,
  // either of them none for any), and whether PARAM_VALUE_FLAG is set.
  struct SpecS {
    std::string name{};
    std::int32_t id = 0;
    PluginClass::SuperClassIdC family{};
    PluginClass::ClassIdC cls{};
    std::int32_t style = STYLE_PLAIN;
    bool value_flag = false;
  };

  ParamFileC();
  explicit ParamFileC(Edit::EditableI* snapshot_source);
  ParamFileC(GizmoI* gizmo, const SpecS& spec);
  // A new parameter of the gizmo (not yet added to it), owned by the caller.
  static ParamFileC* make(GizmoI* gizmo, const SpecS& spec) { return new ParamFileC(gizmo, spec); }

  Edit::DataBlockI* create() override { return new ParamFileC; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI* source) override { return new ParamFileC(source); }
  int save(FileIO::SaveC* save) override;
  int load(FileIO::LoadC* load) override;

  std::uint32_t get_type() const override { return TYPE; }
  void set_increment(float) override {}
  float get_increment() const override { return 1.0f; }
  bool get_min_max(float*, float*) const override { return false; }

  // A handle that fails the filters is stored as null.
  virtual int set_file(std::int32_t t, Import::FileHandleC* handle);
  // Returns the local time; `file` may be null.
  virtual std::int32_t get_file(std::int32_t t, Import::FileHandleC*& file, std::int32_t& local_time);
  virtual Import::FileHandleC* get_file_handle(std::int32_t t);
  virtual PluginClass::SuperClassIdC get_super_class_filter() const { return super_filter_; }
  virtual PluginClass::ClassIdC get_class_filter() const { return class_filter_; }
  virtual void set_super_class_filter(const PluginClass::SuperClassIdC& f) { super_filter_ = f; }
  virtual void set_class_filter(const PluginClass::ClassIdC& f) { class_filter_ = f; }
  virtual int set_time_offset(std::int32_t t, std::int32_t offset);
  virtual int set_rate(std::int32_t t, float rate);
  virtual std::int32_t get_time_offset(std::int32_t t);
  virtual float get_rate(std::int32_t t);
  // trunc(importable duration / rate), or -1 without a file.
  virtual std::int32_t get_duration(std::int32_t t);
  virtual float get_file_first_frame(std::int32_t t);
  virtual float get_file_last_frame(std::int32_t t);
  virtual int file_changed(Import::FileHandleC* handle);
  virtual void register_references();

  // The filter test shared with editing code: null when the handle has no
  // importable or the importable's class or family does not match.
  Import::FileHandleC* filtered(Import::FileHandleC* handle) const;

protected:
  void copy_value(const ParamI& source) override;
  bool load_value_chunk(FileIO::LoadC* load, std::uint32_t id, std::uint32_t version, int& result) override;

private:
  // The key in effect at t (first / last outside the keyed range); null
  // when the parameter is not animated with keys.
  FileKeyC* key_in_effect(std::int32_t t) const;
  FileKeyC* key_for_value_edit(std::int32_t t);

  Import::FileHandleC* file_ = nullptr;
  PluginClass::SuperClassIdC super_filter_;
  PluginClass::ClassIdC class_filter_;
  std::int32_t time_offset_ = 0;
  float rate_ = 1.0f;
};

}  // namespace Composition
