#pragma once
#include "composition/param_value.h"

namespace Composition {

class ParamVector2C : public ParamValueT<TivaTypes::Vector2C, PARAM_TYPE_VECTOR2, CONTROLLER_VECTOR2, 0x4000> {
public:
  ParamVector2C() = default;
  explicit ParamVector2C(Edit::EditableI* snapshot_source) : ParamValueT(snapshot_source) {}
  ParamVector2C(GizmoI* gizmo, const std::string& name, const TivaTypes::Vector2C& value, std::int32_t id,
                std::int32_t style, const TivaTypes::Vector2C& min, const TivaTypes::Vector2C& max, float increment)
      : ParamValueT(gizmo, name, value, id, style, min, max, increment) {}

  Edit::DataBlockI* create() override { return new ParamVector2C; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI* source) override { return new ParamVector2C(source); }
};

}  // namespace Composition
