#pragma once
// A float parameter. Besides range and animation it has two modifiers:
// PARAM_RANDOM scales each read by a fresh random factor in [0, 1], and
// PARAM_AUDIO by the level of one audio band at the composition time.
#include "composition/param_value.h"

namespace Composition {

class ParamFloatC : public ParamValueT<float, PARAM_TYPE_FLOAT, CONTROLLER_FLOAT, 0x3000> {
public:
  ParamFloatC() = default;
  explicit ParamFloatC(Edit::EditableI* snapshot_source) : ParamValueT(snapshot_source) {}
  // What an effect declares; min = max means unclamped.
  struct SpecS {
    std::string name{};
    std::int32_t id = 0;
    float value = 0.0f;
    float min = 0.0f;
    float max = 0.0f;
    float increment = 0.01f;
    std::int32_t style = STYLE_PLAIN;
  };
  ParamFloatC(GizmoI* gizmo, const SpecS& s)
      : ParamValueT(gizmo, s.name, s.id, s.style, s.value, s.min, s.max, s.increment) {}
  // A new parameter of the gizmo (not yet added to it), owned by the caller.
  static ParamFloatC* make(GizmoI* gizmo, const SpecS& spec) { return new ParamFloatC(gizmo, spec); }

  Edit::DataBlockI* create() override { return new ParamFloatC; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI* source) override { return new ParamFloatC(source); }

  // Convenience for effects: the value at local time t.
  float get_float(std::int32_t t) {
    float v = 0.0f;
    get_value(t, v);
    return v;
  }

protected:
  using ParamValueT::ParamValueT;
  void modify(float& out, std::int32_t t) override;
};

}  // namespace Composition
