#pragma once
// Keys on the composition's tick time line. KeyC is a bare time stamp (time
// segments use it on its own); FloatKeyC carries one to four float channels
// with tangents and spline shape; FileKeyC refers to an imported file with a
// time offset and a play rate. Controllers own their keys.
#include <cstdint>
#include <vector>

#include "composition/edit/editable.h"

namespace Import {
class FileHandleC;
}

namespace Composition {

enum KeyFlagsE : std::uint32_t {
  KEY_TRANSIENT = 1,  // editing mark, never persisted
  KEY_LINEAR = 2,
  KEY_SMOOTH = 4,
  KEY_HOLD = 8,
  KEY_FILE = 16,
};

class FloatKeyC;
class FileKeyC;

class KeyC : public Edit::EditableI {
public:
  KeyC() = default;
  explicit KeyC(Edit::EditableI* snapshot_source) : Edit::EditableI(snapshot_source) {}

  Edit::DataBlockI* create() override { return new KeyC; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI* source) override { return new KeyC(source); }
  void copy(Edit::EditableI* source) override;
  void restore(Edit::EditableI* source) override;
  PluginClass::SuperClassIdC get_type_id() const override;
  // Writes the key data (version 3); the owner opens the chunk.
  int save(FileIO::SaveC* save) override;
  // Reads key data of versions 1 to 3; other versions read nothing more.
  int load(FileIO::LoadC* load) override;

  // trunc(time x time scale), saturated to int32.
  virtual std::int32_t get_time() const;
  virtual void set_time(std::int32_t ticks);
  virtual float get_time_scale() const { return time_scale_; }
  // Keeps the absolute time: the key does not move.
  virtual void set_time_scale(float scale);
  virtual void set_flags(std::uint32_t f) { flags_ = f; }
  virtual void add_flags(std::uint32_t f) { flags_ |= f; }
  virtual void clear_flags(std::uint32_t f) { flags_ &= ~f; }
  virtual void toggle_flags(std::uint32_t f) { flags_ ^= f; }
  virtual std::uint32_t get_flags() const { return flags_; }

  // Kind queries so controllers never misread a key of the other kind
  // (a damaged document can pair any controller type with any key chunk).
  virtual FloatKeyC* as_float_key() { return nullptr; }
  virtual FileKeyC* as_file_key() { return nullptr; }

protected:
  int save_key_data(FileIO::SaveC* save);
  int load_key_data(FileIO::LoadC* load);
  void copy_key_fields(const KeyC& source);

  float time_scale_ = 1.0f;
  std::uint32_t flags_ = 0;
  float time_ = 0.0f;
};

class FloatKeyC : public KeyC {
public:
  static constexpr std::uint32_t MAX_CHANNELS = 4;

  FloatKeyC();  // flags KEY_LINEAR, no data (used by create)
  explicit FloatKeyC(std::uint32_t channels);
  explicit FloatKeyC(Edit::EditableI* snapshot_source);

  Edit::DataBlockI* create() override { return new FloatKeyC; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI* source) override { return new FloatKeyC(source); }
  void copy(Edit::EditableI* source) override;
  void restore(Edit::EditableI* source) override;
  int save(FileIO::SaveC* save) override;
  int load(FileIO::LoadC* load) override;
  FloatKeyC* as_float_key() override { return this; }

  virtual float get_ease_in() const { return ease_in_; }
  virtual float get_ease_out() const { return ease_out_; }
  virtual float get_tension() const { return tension_; }
  virtual float get_continuity() const { return continuity_; }
  virtual float get_bias() const { return bias_; }
  virtual void set_ease_in(float v) { ease_in_ = v; }
  virtual void set_ease_out(float v) { ease_out_ = v; }
  virtual void set_tension(float v) { tension_ = v; }
  virtual void set_continuity(float v) { continuity_ = v; }
  virtual void set_bias(float v) { bias_ = v; }
  // The array operations copy exactly get_channels() floats.
  virtual void get_value(float* out) const;
  virtual void set_value(const float* in);
  virtual void get_in_tangent(float* out) const;
  virtual void set_in_tangent(const float* in);
  virtual void get_out_tangent(float* out) const;
  virtual void set_out_tangent(const float* in);

  std::uint32_t get_channels() const { return channels_; }
  // Channel access that answers 0 past the key's own channel count.
  float value(std::uint32_t c) const { return c < channels_ ? data_[c] : 0.0f; }
  float in_tangent(std::uint32_t c) const { return c < channels_ ? data_[channels_ + c] : 0.0f; }
  float out_tangent(std::uint32_t c) const { return c < channels_ ? data_[2 * channels_ + c] : 0.0f; }
  void set_value_channel(std::uint32_t c, float v) {
    if (c < channels_) data_[c] = v;
  }
  void set_in_tangent_channel(std::uint32_t c, float v) {
    if (c < channels_) data_[channels_ + c] = v;
  }
  void set_out_tangent_channel(std::uint32_t c, float v) {
    if (c < channels_) data_[2 * channels_ + c] = v;
  }

private:
  void copy_float_fields(const FloatKeyC& source);

  std::vector<float> data_;  // value, in-tangent, out-tangent
  std::uint32_t channels_ = 0;
  float ease_in_ = 0.0f;
  float ease_out_ = 0.0f;
  float tension_ = 0.0f;
  float continuity_ = 0.0f;
  float bias_ = 0.0f;
};

class FileKeyC : public KeyC {
public:
  FileKeyC();
  explicit FileKeyC(Edit::EditableI* snapshot_source);

  Edit::DataBlockI* create() override { return new FileKeyC; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI* source) override { return new FileKeyC(source); }
  void copy(Edit::EditableI* source) override;
  void restore(Edit::EditableI* source) override;
  int save(FileIO::SaveC* save) override;
  int load(FileIO::LoadC* load) override;
  FileKeyC* as_file_key() override { return this; }

  virtual void set_file(Import::FileHandleC* file) { file_ = file; }
  virtual Import::FileHandleC* get_file() const { return file_; }
  virtual void set_rate(float rate) { rate_ = rate; }
  virtual float get_rate() const { return rate_; }
  virtual void set_time_offset(std::int32_t offset) { time_offset_ = offset; }
  virtual std::int32_t get_time_offset() const { return time_offset_; }

  // trunc(rate x (t - key time + offset)), in double precision.
  std::int32_t local_time(std::int32_t t) const;

private:
  std::int32_t time_offset_ = 0;
  float rate_ = 1.0f;
  Import::FileHandleC* file_ = nullptr;
};

}  // namespace Composition
