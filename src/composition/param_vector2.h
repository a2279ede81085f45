#pragma once
#include "composition/param_value.h"

namespace Composition {

class ParamVector2C : public ParamValueT<TivaTypes::Vector2C, PARAM_TYPE_VECTOR2, CONTROLLER_VECTOR2, 0x4000> {
public:
  ParamVector2C() = default;
  explicit ParamVector2C(Edit::EditableI* snapshot_source) : ParamValueT(snapshot_source) {}
  // What an effect declares; min = max means unclamped.
  struct SpecS {
    std::string name{};
    std::int32_t id = 0;
    TivaTypes::Vector2C value{};
    TivaTypes::Vector2C min{};
    TivaTypes::Vector2C max{};
    float increment = 0.01f;
    std::int32_t style = STYLE_PLAIN;
  };
  ParamVector2C(GizmoI* gizmo, const SpecS& s)
      : ParamValueT(gizmo, s.name, s.id, s.style, s.value, s.min, s.max, s.increment) {}
  // A new parameter of the gizmo (not yet added to it), owned by the caller.
  static ParamVector2C* make(GizmoI* gizmo, const SpecS& spec) { return new ParamVector2C(gizmo, spec); }

  Edit::DataBlockI* create() override { return new ParamVector2C; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI* source) override { return new ParamVector2C(source); }

private:
  using ParamValueT::ParamValueT;
};

}  // namespace Composition
