/*
 * Holds a colour parameter's value and clamps every channel into [0, 1] on construction, on
 * set_value and on animated reads. When animated, set_value also writes the four channels into the
 * float key that key_for_edit returns at t. The value is saved as one version-2 chunk of four
 * floats after the header.
 */
#include "composition/param_color.h"

#include <algorithm>

#include "fileio/load.h"
#include "fileio/save.h"

namespace Composition {

namespace {
constexpr std::uint32_t CHUNK_COLOR_VALUE = 0x6000;

ColorC unit_clamped(const ColorC& c) {
  auto unit = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
  return {unit(c.r), unit(c.g), unit(c.b), unit(c.a)};
}
}  // namespace

ParamColorC::ParamColorC() : ParamI(CONTROLLER, true) {}
ParamColorC::ParamColorC(Edit::EditableI* snapshot_source) : ParamI(snapshot_source) {}

ParamColorC::ParamColorC(GizmoI* gizmo, const SpecS& spec) : ParamI(CONTROLLER, true) {
  gizmo_ = gizmo;
  name_ = spec.name;
  id_ = spec.id;
  style_ = spec.style;
  flags_ = PARAM_DEFAULT_FLAGS | PARAM_VALUE_FLAG;
  value_ = unit_clamped(spec.value);
}

// The range is fixed at [0, 1] per channel, and the function returns true on every call.
bool ParamColorC::get_min_max(float* min, float* max) const {
  std::fill_n(min, 4, 0.0f);
  std::fill_n(max, 4, 1.0f);
  return true;
}

int ParamColorC::set_value(std::int32_t t, const ColorC& value) {
  // value_ is updated even when animated, so the static value follows the last edit.
  value_ = unit_clamped(value);
  if (flags_ & PARAM_ANIMATED) {
    if (KeyC* key = key_for_edit(t)) {
      if (FloatKeyC* fk = key->as_float_key()) {
        const float v[4] = {value_.r, value_.g, value_.b, value_.a};
        for (std::uint32_t c = 0; c < 4; ++c) fk->set_value_channel(c, v[c]);
      }
      // Tangents are updated only when a key for t was found.
      controller_->update_tangents();
    }
  }
  return notify_gizmo();
}

void ParamColorC::get_value(std::int32_t t, ColorC& out) {
  out = is_animated() ? unit_clamped(controller_->get_color_value(t)) : value_;
}

void ParamColorC::copy_value(const ParamI& source) { value_ = static_cast<const ParamColorC&>(source).value_; }

int ParamColorC::save(FileIO::SaveC* save) {
  save_header(save, true);
  save->begin_chunk(CHUNK_COLOR_VALUE, 2);
  const float v[4] = {value_.r, value_.g, value_.b, value_.a};
  save->write(v, sizeof(v));
  return save->end_chunk();
}

int ParamColorC::load(FileIO::LoadC* load) { return load_chunks(load, true); }

bool ParamColorC::load_value_chunk(FileIO::LoadC* load, std::uint32_t id, std::uint32_t version, int& result) {
  if (id != CHUNK_COLOR_VALUE || version > 2) return false;
  // A chunk of version 2 or lower is claimed even if the read fails. The error goes back through
  // result, and value_ is then left unchanged.
  float v[4] = {0, 0, 0, 1};
  result = load->read(v, sizeof(v));
  if (result == FileIO::IO_OK) value_ = {v[0], v[1], v[2], v[3]};
  return true;
}

}  // namespace Composition
