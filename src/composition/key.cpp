/*
 * Reading, writing and copying of time-line keys. Every key kind writes the shared key data first
 * (version byte, time, flags, time scale) through save_key_data, then its own fields, and reads
 * them back in the same order. Time is held as a float in scaled units, so the absolute tick time
 * is time_ multiplied by time_scale_. FloatKeyC keeps its values and two tangent blocks in one
 * flat array, and FileKeyC stores its file as an identifier that is resolved through the reader.
 */
#include "composition/key.h"

#include <algorithm>

#include "composition/import/file_handle.h"
#include "composition/ticks.h"
#include "fileio/load.h"
#include "fileio/save.h"

namespace Composition {

using FileIO::IO_OK;

// --- KeyC -------------------------------------------------------------------

void KeyC::copy_key_fields(const KeyC& source) {
  // The time scale stays: it belongs to the key's place, not its value.
  time_ = source.time_;
  // Because time_ is in scaled units, the copy's absolute time is the source's time_ times this
  // key's own scale: time_ 50 copied into a key of scale 2 gives 100 ticks.
  flags_ = source.flags_;
}

void KeyC::copy(Edit::EditableI* source) { copy_key_fields(*static_cast<KeyC*>(source)); }
void KeyC::restore(Edit::EditableI* source) { copy_key_fields(*static_cast<KeyC*>(source)); }

PluginClass::SuperClassIdC KeyC::get_type_id() const { return PluginClass::document_type_id(PluginClass::TYPE_KEY); }

// Example: time_ 10.6 at scale 2 gives 21.2, truncated to 21; results beyond the int32 range are
// clamped to it.
std::int32_t KeyC::get_time() const { return saturate_to_int32(static_cast<double>(time_ * time_scale_)); }

// Stored in scaled units: 21 ticks at scale 2 is kept as 10.5.
void KeyC::set_time(std::int32_t ticks) { time_ = static_cast<float>(ticks) / time_scale_; }

// The absolute time is kept: time_ 10 at scale 2 is 20 ticks; a new scale of 4 makes time_ 5,
// still 20 ticks.
void KeyC::set_time_scale(float scale) {
  const float absolute = time_ * time_scale_;
  time_scale_ = scale;
  time_ = absolute / scale;
}

int KeyC::save_key_data(FileIO::SaveC* save) {
  const std::uint8_t version = 3;
  // Flags are written as one byte, so the transient editing mark and every bit above 0xFF are
  // dropped.
  const auto flags = static_cast<std::uint8_t>(flags_ & ~KEY_TRANSIENT & 0xFF);
  save->write_value(version);
  save->write_value(time_);
  save->write_value(flags);
  // Only the result of the last write is returned.
  return save->write_value(time_scale_);
}

int KeyC::load_key_data(FileIO::LoadC* load) {
  std::uint8_t version = 0;
  if (int r = load->read_value(version); r != IO_OK) return r;
  std::uint8_t flags = 0;
  // Versions 1 and 2 hold whole ticks and no scale, so the key loads with scale 1 and time_ equal
  // to the ticks; version 1 also has a counted list of 32-bit words before the ticks, read and
  // discarded.
  if (version == 1 || version == 2) {
    if (version == 1) {
      std::uint8_t count = 0;
      load->read_value(count);
      for (unsigned i = 0; i < count; ++i) {
        std::uint32_t skipped;
        load->read_value(skipped);
      }
    }
    std::int32_t ticks = 0;
    load->read_value(ticks);
    // Only the result of the flags read is returned for the older layouts.
    int r = load->read_value(flags);
    time_ = static_cast<float>(ticks);
    time_scale_ = 1.0f;
    flags_ = flags;
    return r;
  }
  // Version 3 is the layout save_key_data writes: float time, flags byte, time scale.
  if (version == 3) {
    load->read_value(time_);
    load->read_value(flags);
    int r = load->read_value(time_scale_);
    flags_ = flags;
    return r;
  }
  return IO_OK;  // unknown layout: keep defaults, the chunk is skipped whole
}

// The bare key has no fields of its own; derived keys call the helpers and append their data after
// it.
int KeyC::save(FileIO::SaveC* save) { return save_key_data(save); }
int KeyC::load(FileIO::LoadC* load) { return load_key_data(load); }

// --- FloatKeyC --------------------------------------------------------------

FloatKeyC::FloatKeyC() { flags_ = KEY_LINEAR; }

// data_ holds three blocks of channels_ floats: values, in-tangents, out-tangents; 3 channels give
// 9 floats with the out-tangents at 6 to 8. The default constructor has zero channels, so the
// array operations copy nothing.
FloatKeyC::FloatKeyC(std::uint32_t channels) : data_(3 * channels, 0.0f), channels_(channels) { flags_ = KEY_LINEAR; }

// The snapshot constructor sets no flags; copy brings them from the source.
FloatKeyC::FloatKeyC(Edit::EditableI* snapshot_source) : KeyC(snapshot_source) {}

void FloatKeyC::copy_float_fields(const FloatKeyC& source) {
  copy_key_fields(source);
  channels_ = source.channels_;
  data_ = source.data_;
  ease_in_ = source.ease_in_;
  ease_out_ = source.ease_out_;
  tension_ = source.tension_;
  continuity_ = source.continuity_;
  bias_ = source.bias_;
}

void FloatKeyC::copy(Edit::EditableI* source) { copy_float_fields(*static_cast<FloatKeyC*>(source)); }
void FloatKeyC::restore(Edit::EditableI* source) { copy_float_fields(*static_cast<FloatKeyC*>(source)); }

void FloatKeyC::get_value(float* out) const { std::copy_n(data_.begin(), channels_, out); }
void FloatKeyC::set_value(const float* in) { std::copy_n(in, channels_, data_.begin()); }
// The in-tangents start at channels_ and the out-tangents at 2 x channels_.
void FloatKeyC::get_in_tangent(float* out) const { std::copy_n(data_.begin() + channels_, channels_, out); }
void FloatKeyC::set_in_tangent(const float* in) { std::copy_n(in, channels_, data_.begin() + channels_); }
void FloatKeyC::get_out_tangent(float* out) const { std::copy_n(data_.begin() + 2 * channels_, channels_, out); }
void FloatKeyC::set_out_tangent(const float* in) { std::copy_n(in, channels_, data_.begin() + 2 * channels_); }

int FloatKeyC::save(FileIO::SaveC* save) {
  save_key_data(save);
  // The channel count is written as one byte, followed by the value block only.
  const auto n = static_cast<std::uint8_t>(channels_);
  save->write_value(n);
  save->write(data_.data(), channels_ * sizeof(float));
  save->write_value(ease_in_);
  save->write_value(ease_out_);
  save->write_value(tension_);
  save->write_value(continuity_);
  return save->write_value(bias_);
}

int FloatKeyC::load(FileIO::LoadC* load) {
  std::uint8_t version = 0;
  // The version is peeked, not consumed: version 3 goes through load_key_data, which reads it
  // again, while the older layouts consume only the byte here and keep ticks and flags after the
  // values.
  if (int r = load->peek(&version, 1); r != IO_OK) return r;
  std::int32_t old_ticks = 0;
  std::uint8_t old_flags = 0;
  if (version > 2) {
    load_key_data(load);
  } else {
    load->read_value(version);
  }
  std::uint8_t stored = 0;
  load->read_value(stored);
  // A key never holds more channels than its controller gave it; values
  // beyond that are read past, missing ones stay zero.
  for (unsigned c = 0; c < stored; ++c) {
    float v = 0.0f;
    load->read_value(v);
    if (c < channels_) data_[c] = v;
  }
  // In the older layouts the integer ticks and the flags follow the values; the time scale is
  // reset to 1.
  if (version <= 2) {
    load->read_value(old_ticks);
    load->read_value(old_flags);
    time_ = static_cast<float>(old_ticks);
    time_scale_ = 1.0f;
    flags_ = old_flags;
  }
  load->read_value(ease_in_);
  load->read_value(ease_out_);
  load->read_value(tension_);
  load->read_value(continuity_);
  // Only the result of the last read is returned.
  return load->read_value(bias_);
}

// --- FileKeyC ---------------------------------------------------------------

FileKeyC::FileKeyC() { flags_ = KEY_FILE; }
FileKeyC::FileKeyC(Edit::EditableI* snapshot_source) : KeyC(snapshot_source) {}

void FileKeyC::copy(Edit::EditableI* source) {
  auto* s = static_cast<FileKeyC*>(source);
  copy_key_fields(*s);
  file_ = s->file_;
  time_offset_ = s->time_offset_;
  rate_ = s->rate_;
}

// The qualified call copies FileKeyC's fields even for a derived object.
void FileKeyC::restore(Edit::EditableI* source) { FileKeyC::copy(source); }

std::int32_t FileKeyC::local_time(std::int32_t t) const {
  // Computed in double so the subtraction cannot overflow int32. Example: t 100, key time 40,
  // offset 10, rate 0.5 gives 70 x 0.5 = 35.
  const double since = static_cast<double>(t) - static_cast<double>(get_time()) + time_offset_;
  return saturate_to_int32(static_cast<double>(rate_) * since);
}

int FileKeyC::save(FileIO::SaveC* save) {
  save_key_data(save);
  // The file is stored by its identifier; -1 means no file.
  const std::int32_t index = file_ ? file_->get_identifier() : -1;
  save->write_value(time_offset_);
  save->write_value(rate_);
  return save->write_value(index);
}

int FileKeyC::load(FileIO::LoadC* load) {
  load_key_data(load);
  std::int32_t index = -1;
  load->read_value(time_offset_);
  load->read_value(rate_);
  int r = load->read_value(index);
  // The reader gets the address of file_ together with the identifier; for -1 or a failed read
  // file_ is left unchanged.
  if (r == IO_OK && index != -1) load->add_file_patch(&file_, index);
  return r;
}

}  // namespace Composition
