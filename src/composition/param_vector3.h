#pragma once
#include "composition/param_value.h"

namespace Composition {

class ParamVector3C : public ParamValueT<TivaTypes::Vector3C, PARAM_TYPE_VECTOR3, CONTROLLER_VECTOR3, 0x5000> {
public:
  ParamVector3C() = default;
  explicit ParamVector3C(Edit::EditableI* snapshot_source) : ParamValueT(snapshot_source) {}
  // What an effect or scene declares; min = max means unclamped. The style
  // is always STYLE_NUMBER.
  struct SpecS {
    std::string name{};
    std::int32_t id = 0;
    TivaTypes::Vector3C value{};
    TivaTypes::Vector3C min{};
    TivaTypes::Vector3C max{};
    float increment = 0.01f;
  };
  ParamVector3C(GizmoI* gizmo, const SpecS& s)
      : ParamValueT(gizmo, s.name, s.id, STYLE_NUMBER, s.value, s.min, s.max, s.increment) {}
  // A new parameter of the gizmo (not yet added to it), owned by the caller.
  static ParamVector3C* make(GizmoI* gizmo, const SpecS& spec) { return new ParamVector3C(gizmo, spec); }

  Edit::DataBlockI* create() override { return new ParamVector3C; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI* source) override { return new ParamVector3C(source); }

private:
  using ParamValueT::ParamValueT;
};

}  // namespace Composition
