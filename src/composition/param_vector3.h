#pragma once
#include "composition/param_value.h"

namespace Composition {

class ParamVector3C : public ParamValueT<TivaTypes::Vector3C, PARAM_TYPE_VECTOR3, CONTROLLER_VECTOR3, 0x5000> {
public:
  ParamVector3C() = default;
  explicit ParamVector3C(Edit::EditableI* snapshot_source) : ParamValueT(snapshot_source) {}
  // Vector3 parameters always have style 1.
  ParamVector3C(GizmoI* gizmo, const std::string& name, const TivaTypes::Vector3C& value, std::int32_t id,
                const TivaTypes::Vector3C& min, const TivaTypes::Vector3C& max, float increment)
      : ParamValueT(gizmo, name, value, id, 1, min, max, increment) {}

  Edit::DataBlockI* create() override { return new ParamVector3C; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI* source) override { return new ParamVector3C(source); }
};

}  // namespace Composition
