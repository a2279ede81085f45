/*
 * Each value type is read as N consecutive floats through ValueComponents, so one loop serves
 * clamping, key writes, saving and loading for every component count. Construction sets the flags
 * before the range and the range before the value, so the clamp bit survives and the value is
 * clamped to the new range. get_value reads from the controller when the parameter is animated and
 * from the stored value otherwise, and both paths pass through the modify() hook.
 */
#pragma once
// The shared body of the ranged value parameters (float, 2D and 3D vector,
// quaternion): a value, a [min, max] range that clamps per component when
// the two differ, an increment, and the controller that animates the value.
// The concrete classes only bind the value type, the ids and the chunk.
#include <algorithm>
#include <cstdint>

#include "composition/param.h"
#include "fileio/load.h"
#include "fileio/save.h"
#include "foundation/tiva_types/math_types.h"

namespace Composition {

// Component access for the value types.
template <typename T>
struct ValueComponents;

// Each begin() treats x and the members after it as N contiguous floats, which every indexed loop
// below depends on.
template <>
struct ValueComponents<float> {
  static constexpr int N = 1;
  static float* begin(float& v) { return &v; }
  static const float* begin(const float& v) { return &v; }
  static float from_controller(const ControllerC& c, std::int32_t t) { return c.get_float_value(t); }
  static float zero() { return 0.0f; }
};

template <>
struct ValueComponents<TivaTypes::Vector2C> {
  static constexpr int N = 2;
  static float* begin(TivaTypes::Vector2C& v) { return &v.x; }
  static const float* begin(const TivaTypes::Vector2C& v) { return &v.x; }
  static TivaTypes::Vector2C from_controller(const ControllerC& c, std::int32_t t) { return c.get_vector2_value(t); }
  static TivaTypes::Vector2C zero() { return {}; }
};

template <>
struct ValueComponents<TivaTypes::Vector3C> {
  static constexpr int N = 3;
  static float* begin(TivaTypes::Vector3C& v) { return &v.x; }
  static const float* begin(const TivaTypes::Vector3C& v) { return &v.x; }
  static TivaTypes::Vector3C from_controller(const ControllerC& c, std::int32_t t) { return c.get_vector3_value(t); }
  static TivaTypes::Vector3C zero() { return {}; }
};

template <>
struct ValueComponents<TivaTypes::QuatC> {
  static constexpr int N = 4;
  static float* begin(TivaTypes::QuatC& v) { return &v.x; }
  static const float* begin(const TivaTypes::QuatC& v) { return &v.x; }
  static TivaTypes::QuatC from_controller(const ControllerC& c, std::int32_t t) { return c.get_quat_value(t); }
  // The quaternion spells out all four components as 0, where the other types use default
  // construction.
  static TivaTypes::QuatC zero() { return {0, 0, 0, 0}; }
};

template <typename T, std::uint32_t TYPE_ID, std::uint32_t CONTROLLER_TYPE, std::uint32_t VALUE_CHUNK>
class ParamValueT : public ParamI {
  using C = ValueComponents<T>;

public:
  using ValueType = T;
  static constexpr std::uint32_t TYPE = TYPE_ID;
  static constexpr std::uint32_t CONTROLLER = CONTROLLER_TYPE;
  static constexpr int COMPONENTS = C::N;

  ParamValueT() : ParamI(CONTROLLER_TYPE, true), value_(C::zero()), min_(C::zero()), max_(C::zero()) {}
  explicit ParamValueT(Edit::EditableI* snapshot_source) : ParamI(snapshot_source) {}

  std::uint32_t get_type() const override { return TYPE_ID; }
  void set_increment(float increment) override { increment_ = increment; }
  float get_increment() const override { return increment_; }
  bool get_min_max(float* min, float* max) const override {
    // The caller's arrays must hold N floats each. The return value tells whether the range
    // clamps.
    std::copy_n(C::begin(min_), C::N, min);
    std::copy_n(C::begin(max_), C::N, max);
    return (flags_ & PARAM_CLAMPED) != 0;
  }

  virtual void set_min_max(const T& min, const T& max) {
    min_ = min;
    max_ = max;
    // Clamping turns on when any component differs. For example, min (0, 0) and max (1, 0) clamp
    // and pin the second component to 0. Equal values in every component turn clamping off.
    const bool differ = !std::equal(C::begin(min_), C::begin(min_) + C::N, C::begin(max_));
    if (differ)
      flags_ |= PARAM_CLAMPED;
    else
      flags_ &= ~PARAM_CLAMPED;
  }
  virtual const T& get_min() const { return min_; }
  virtual const T& get_max() const { return max_; }

  // Stores the value (clamped when ranged); on an animated parameter also
  // writes it into the key at t, adding one when needed.
  virtual int set_value(std::int32_t t, const T& value) {
    value_ = clamped(value);
    if (flags_ & PARAM_ANIMATED) {
      // When no key comes back, only the stored value changes. Tangents are updated after every
      // channel of the key has been written.
      if (KeyC* key = key_for_edit(t)) {
        if (FloatKeyC* fk = key->as_float_key())
          for (int c = 0; c < C::N; ++c) fk->set_value_channel(static_cast<std::uint32_t>(c), C::begin(value_)[c]);
        controller_->update_tangents();
      }
    }
    return notify_gizmo();
  }

  virtual void get_value(std::int32_t t, T& out) {
    if (is_animated()) {
      out = C::from_controller(*controller_, t);
      modify(out, t);
      // On an animated parameter the modified result is clamped again. The unanimated path returns
      // modify()'s output as it is, over a value that was clamped when it was set.
      out = clamped(out);
    } else {
      out = value_;
      modify(out, t);
    }
  }

  int save(FileIO::SaveC* save) override {
    save_header(save, true);
    save->begin_chunk(VALUE_CHUNK, 2);
    // Version 2 layout: value, increment, min and max, each N floats apart from the single
    // increment. load_value_chunk reads them back in this order.
    save->write(C::begin(value_), C::N * sizeof(float));
    save->write_value(increment_);
    save->write(C::begin(min_), C::N * sizeof(float));
    save->write(C::begin(max_), C::N * sizeof(float));
    return save->end_chunk();
  }
  int load(FileIO::LoadC* load) override { return load_chunks(load, true); }

protected:
  // The declaration the concrete classes' make() gives: the value flag is
  // always set, the range clamps when min and max differ.
  ParamValueT(GizmoI* gizmo, const std::string& name, std::int32_t id, std::int32_t style, const T& value, const T& min,
              const T& max, float increment)
      : ParamI(CONTROLLER_TYPE, true), increment_(increment) {
    gizmo_ = gizmo;
    name_ = name;
    id_ = id;
    style_ = style;
    // Flags are assigned before set_min_max, because assigning them afterwards would wipe the
    // clamp bit it sets. The value is clamped only once the range is in place.
    flags_ = PARAM_DEFAULT_FLAGS | PARAM_VALUE_FLAG;
    set_min_max(min, max);
    value_ = clamped(value);
  }

  // Float parameters apply their random and audio modifiers here.
  virtual void modify(T&, std::int32_t) {}

  T clamped(const T& v) const {
    if (!(flags_ & PARAM_CLAMPED)) return v;
    T r = v;
    for (int c = 0; c < C::N; ++c)
      C::begin(r)[c] = std::clamp(C::begin(r)[c], C::begin(min_)[c], std::max(C::begin(min_)[c], C::begin(max_)[c]));
    return r;
  }

  void copy_value(const ParamI& source) override {
    const auto& s = static_cast<const ParamValueT&>(source);
    value_ = s.value_;
    min_ = s.min_;
    max_ = s.max_;
    increment_ = s.increment_;
  }

  bool load_value_chunk(FileIO::LoadC* load, std::uint32_t id, std::uint32_t version, int& result) override {
    // Other chunks return false and are left to the caller. All versions up to 2 share one layout.
    if (id != VALUE_CHUNK || version > 2) return false;
    load->read(C::begin(value_), C::N * sizeof(float));
    load->read_value(increment_);
    load->read(C::begin(min_), C::N * sizeof(float));
    // Only the result of the last read is reported.
    result = load->read(C::begin(max_), C::N * sizeof(float));
    return true;
  }

  T value_{};
  T min_{};
  T max_{};
  float increment_ = 0.01f;
};

}  // namespace Composition
