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
  ParamFloatC(GizmoI* gizmo, const std::string& name, float value, std::int32_t id, std::int32_t style, float min,
              float max, float increment)
      : ParamValueT(gizmo, name, value, id, style, min, max, increment) {}

  Edit::DataBlockI* create() override { return new ParamFloatC; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI* source) override { return new ParamFloatC(source); }

  // Convenience for effects: the value at local time t.
  float get_float(std::int32_t t) {
    float v = 0.0f;
    get_value(t, v);
    return v;
  }

protected:
  void modify(float& out, std::int32_t t) override;
};

}  // namespace Composition
