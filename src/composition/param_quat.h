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
  // Quaternion parameters always have style 1.
  ParamQuatC(GizmoI* gizmo, const std::string& name, const TivaTypes::QuatC& value, std::int32_t id,
             const TivaTypes::QuatC& min, const TivaTypes::QuatC& max, float increment)
      : ParamValueT(gizmo, name, value, id, 1, min, max, increment) {}

  Edit::DataBlockI* create() override { return new ParamQuatC; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI* source) override { return new ParamQuatC(source); }
};

}  // namespace Composition
