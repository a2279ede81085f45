#pragma once
// A colour parameter: four floats r, g, b, a, always kept inside [0, 1].
#include "composition/param.h"

namespace Composition {

class ParamColorC : public ParamI {
public:
  static constexpr std::uint32_t TYPE = PARAM_TYPE_COLOR;
  static constexpr std::uint32_t CONTROLLER = CONTROLLER_COLOR;

  // What an effect declares; the value is clamped into [0, 1].
  struct SpecS {
    std::string name{};
    std::int32_t id = 0;
    ColorC value{};
    std::int32_t style = STYLE_PLAIN;
  };

  ParamColorC();
  explicit ParamColorC(Edit::EditableI* snapshot_source);
  ParamColorC(GizmoI* gizmo, const SpecS& spec);
  // A new parameter of the gizmo (not yet added to it), owned by the caller.
  static ParamColorC* make(GizmoI* gizmo, const SpecS& spec) { return new ParamColorC(gizmo, spec); }

  Edit::DataBlockI* create() override { return new ParamColorC; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI* source) override { return new ParamColorC(source); }
  int save(FileIO::SaveC* save) override;
  int load(FileIO::LoadC* load) override;

  std::uint32_t get_type() const override { return TYPE; }
  void set_increment(float) override {}
  float get_increment() const override { return 1.0f / 256.0f; }
  bool get_min_max(float* min, float* max) const override;

  virtual int set_value(std::int32_t t, const ColorC& value);
  virtual void get_value(std::int32_t t, ColorC& out);

  ColorC get_color(std::int32_t t) {
    ColorC c;
    get_value(t, c);
    return c;
  }

protected:
  void copy_value(const ParamI& source) override;
  bool load_value_chunk(FileIO::LoadC* load, std::uint32_t id, std::uint32_t version, int& result) override;

private:
  ColorC value_;
};

}  // namespace Composition
