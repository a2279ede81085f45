#pragma once
// The animation of one parameter: an ordered list of keys plus the rule that
// turns them into a value at any tick (hold, linear, TCB Hermite spline with
// easing, slerp for rotations, file selection with local time).
//
// Cost: evaluation is a binary search over the keys plus constant work; it
// never allocates and never changes the keys. Tangents are recomputed only
// by update_tangents (after loading and after edits).
#include <cstdint>
#include <vector>

#include "composition/key.h"
#include "foundation/tiva_types/math_types.h"

namespace Composition {

class ParamI;

enum ControllerTypeE : std::uint32_t {
  CONTROLLER_NONE = 0,
  CONTROLLER_INT = 1,
  CONTROLLER_FLOAT = 2,
  CONTROLLER_VECTOR2 = 3,
  CONTROLLER_VECTOR3 = 4,
  CONTROLLER_COLOR = 5,
  CONTROLLER_FILE = 6,
  CONTROLLER_QUAT = 8,
};

enum OutOfRangeE : std::uint32_t {
  ORT_CONSTANT = 1,
  ORT_REPEAT = 2,
  ORT_LOOP = 3,
};

struct ColorC {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
  bool operator==(const ColorC& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

class ControllerC : public Edit::EditableI {
public:
  ControllerC(ParamI* param, std::uint32_t type);
  explicit ControllerC(Edit::EditableI* snapshot_source);
  ~ControllerC() override;

  Edit::DataBlockI* create() override;
  Edit::EditableI* create_snapshot_of(Edit::EditableI* source) override;
  void copy(Edit::EditableI* source) override;
  void restore(Edit::EditableI* source) override;
  PluginClass::SuperClassIdC get_type_id() const override;
  int update_notify(Edit::EditableI*) override { return 0; }
  // Writes 0x1000 (channels, type, modes) and one chunk per key.
  int save(FileIO::SaveC* save) override;
  // Reads chunks to the end of the enclosing chunk, then sorts the keys and
  // recomputes tangents.
  int load(FileIO::LoadC* load) override;

  virtual int get_key_count() const { return static_cast<int>(keys_.size()); }
  virtual std::int32_t get_key_time(int index) const;
  virtual std::uint32_t get_key_flags(int index) const;
  virtual KeyC* get_key(int index) const;
  // Takes the key out of the list; the caller (or the undo record) owns it.
  virtual KeyC* remove_key(int index);
  virtual KeyC* get_key_at_time(std::int32_t t) const;
  virtual int get_key_index_at_time(std::int32_t t) const;
  virtual KeyC* add_key_at_time(std::int32_t t, bool fill);
  virtual void set_start_mode(std::uint32_t mode) { start_mode_ = mode; }
  virtual void set_end_mode(std::uint32_t mode) { end_mode_ = mode; }
  virtual std::uint32_t get_start_mode() const { return start_mode_; }
  virtual std::uint32_t get_end_mode() const { return end_mode_; }
  virtual void sort_keys();
  virtual void update_tangents();
  // File selection at t; file null and local time 0 without file keys.
  virtual void get_file_value(std::int32_t t, Import::FileHandleC*& file, std::int32_t& local_time) const;
  virtual ColorC get_color_value(std::int32_t t) const;
  virtual TivaTypes::QuatC get_quat_value(std::int32_t t) const;
  virtual TivaTypes::Vector3C get_vector3_value(std::int32_t t) const;
  virtual TivaTypes::Vector2C get_vector2_value(std::int32_t t) const;
  virtual float get_float_value(std::int32_t t) const;
  virtual std::int32_t get_int_value(std::int32_t t) const;
  // Writes min(channels, 4) floats.
  virtual void get_value(float* out, std::int32_t t) const;
  // Four floats; zeros when the index is out of range.
  virtual void get_key_value(float* out, int index) const;
  virtual std::int32_t get_first_key_time() const;
  virtual std::int32_t get_last_key_time() const;
  virtual std::uint32_t get_type() const { return type_; }
  virtual void set_type(std::uint32_t type);
  virtual std::uint32_t get_channel_count() const { return channels_; }
  virtual void set_param(ParamI* param) { param_ = param; }
  virtual ParamI* get_param() const { return param_; }

  // Key lists are kept homogeneous: float keys for value controllers, file
  // keys for file controllers.
  bool holds_file_keys() const { return type_ == CONTROLLER_FILE; }

private:
  void release_keys();
  // Maps t into the keyed range by the out-of-range modes; returns the key
  // index to use directly (first/last) or -1 to interpolate at t.
  int wrap_time(std::int64_t& t) const;
  void tcb(FloatKeyC& c, const FloatKeyC& p, const FloatKeyC& x) const;

  std::vector<KeyC*> keys_;
  std::uint32_t start_mode_ = ORT_CONSTANT;
  std::uint32_t end_mode_ = ORT_CONSTANT;
  std::uint32_t channels_ = 0;
  std::uint32_t type_ = CONTROLLER_NONE;
  ParamI* param_ = nullptr;
};

// Maps u through the ease-in/ease-out profile (a: acceleration fraction at
// the start, b: deceleration fraction at the end).
float ease(float u, float a, float b);

}  // namespace Composition
