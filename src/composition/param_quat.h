#pragma once
// A rotation parameter. Keys are interpolated spherically; each of x, y, z, w
// is clamped into its range when ranged, and nothing is normalised.
#include "composition/param_value.h"

namespace Composition {

class ParamQuatC : public ParamValueT<TivaTypes::QuatC, PARAM_TYPE_QUAT, CONTROLLER_QUAT, 0xA000> {
public:
  ParamQuatC() {
    min_ = TivaTypes::QuatC();
    max_ = TivaTypes::QuatC();
  }
  explicit ParamQuatC(Edit::EditableI* snapshot_source) : ParamValueT(snapshot_source) {}
  // What a scene declares; min = max means unclamped (the default identity
  // rotations are equal). The style is always STYLE_NUMBER.
  struct SpecS {
    std::string name{};
    std::int32_t id = 0;
    TivaTypes::QuatC value{};
    TivaTypes::QuatC min{};
    TivaTypes::QuatC max{};
    float increment = 0.01f;
  };
  ParamQuatC(GizmoI* gizmo, const SpecS& s)
      : ParamValueT(gizmo, s.name, s.id, STYLE_NUMBER, s.value, s.min, s.max, s.increment) {}
  // A new parameter of the gizmo (not yet added to it), owned by the caller.
  static ParamQuatC* make(GizmoI* gizmo, const SpecS& spec) { return new ParamQuatC(gizmo, spec); }

  Edit::DataBlockI* create() override { return new ParamQuatC; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI* source) override { return new ParamQuatC(source); }

private:
  using ParamValueT::ParamValueT;
};

}  // namespace Composition
