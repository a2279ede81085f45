/*
 * Stores an integer parameter with an optional clamp range, an increment and a list of labels
 * sorted by key. The range applies only when min and max differ. clamped applies it to the
 * constructed value, to each set_value and to each animated read. Labels keep one text per key and
 * are each saved as their own chunk after the value chunk.
 */
#include "composition/param_int.h"

#include <algorithm>
#include <cstddef>

#include "composition/ticks.h"
#include "fileio/load.h"
#include "fileio/save.h"

namespace Composition {

namespace {
constexpr std::uint32_t CHUNK_INT_VALUE = 0x2000;
constexpr std::uint32_t CHUNK_INT_LABEL = 0x2001;
}  // namespace

ParamIntC::ParamIntC() : ParamI(CONTROLLER, true) {}
ParamIntC::ParamIntC(Edit::EditableI* snapshot_source) : ParamI(snapshot_source) {}

ParamIntC::ParamIntC(GizmoI* gizmo, const SpecS& spec) : ParamI(CONTROLLER, true) {
  gizmo_ = gizmo;
  name_ = spec.name;
  id_ = spec.id;
  style_ = spec.style;
  flags_ = PARAM_DEFAULT_FLAGS | (spec.value_flag ? static_cast<std::uint32_t>(PARAM_VALUE_FLAG) : 0u);
  // The range is set before the value so the initial value is clamped against it. A spec max of 0
  // gives min == max, which leaves the parameter unclamped.
  set_min_max(0, spec.max);
  value_ = clamped(spec.value);
  for (const LabelS& label : spec.labels) add_label(label.key, label.text);
}

void ParamIntC::set_increment(float increment) { increment_ = saturate_to_int32(static_cast<double>(increment)); }

bool ParamIntC::get_min_max(float* min, float* max) const {
  min[0] = static_cast<float>(min_);
  max[0] = static_cast<float>(max_);
  // The bounds are always written out; the return value says whether they apply.
  return (flags_ & PARAM_CLAMPED) != 0;
}

void ParamIntC::set_min_max(std::int32_t min, std::int32_t max) {
  min_ = min;
  max_ = max;
  // Equal bounds turn clamping off, so min == max cannot pin a value.
  if (min != max)
    flags_ |= PARAM_CLAMPED;
  else
    flags_ &= ~PARAM_CLAMPED;
}

std::int32_t ParamIntC::clamped(std::int32_t v) const {
  if (!(flags_ & PARAM_CLAMPED)) return v;
  // std::clamp requires lo ≤ hi, so std::max keeps the upper bound at least min_. With min 5 and
  // max 2, every value clamps to 5.
  return std::clamp(v, min_, std::max(min_, max_));
}

void ParamIntC::add_label(std::int32_t key, const std::string& text) {
  // A binary search finds the key's place. An existing key has its text replaced; otherwise the
  // pair is inserted there. For example, adding 2 to keys 1 and 3 puts it between them.
  auto it = std::lower_bound(labels_.begin(), labels_.end(), key,
                             [](const auto& label, std::int32_t k) { return label.first < k; });
  if (it != labels_.end() && it->first == key)
    it->second = text;
  else
    labels_.insert(it, {key, text});
}

// An out-of-range index gives null. The pointer stays valid only until the label list changes.
const char* ParamIntC::get_label_text(int index) const {
  return index >= 0 && index < get_label_count() ? labels_[static_cast<size_t>(index)].second.c_str() : nullptr;
}

std::int32_t ParamIntC::get_label_key(int index) const {
  return index >= 0 && index < get_label_count() ? labels_[static_cast<size_t>(index)].first : 0;
}

void ParamIntC::remove_label(std::int32_t key) {
  // Removes the label with this key, and does nothing if no label has it.
  std::erase_if(labels_, [key](const auto& label) { return label.first == key; });
}

int ParamIntC::set_value(std::int32_t t, std::int32_t value) {
  value_ = clamped(value);
  if (flags_ & PARAM_ANIMATED) {
    if (KeyC* key = key_for_edit(t)) {
      if (FloatKeyC* fk = key->as_float_key()) fk->set_value_channel(0, static_cast<float>(value_));
      controller_->update_tangents();
    }
  }
  return notify_gizmo();
}

void ParamIntC::get_value(std::int32_t t, std::int32_t& out) {
  out = is_animated() ? clamped(controller_->get_int_value(t)) : value_;
}

void ParamIntC::copy_value(const ParamI& source) {
  const auto& s = static_cast<const ParamIntC&>(source);
  value_ = s.value_;
  increment_ = s.increment_;
  min_ = s.min_;
  max_ = s.max_;
  labels_ = s.labels_;
}

int ParamIntC::save(FileIO::SaveC* save) {
  save_header(save, true);
  save->begin_chunk(CHUNK_INT_VALUE, 2);
  save->write_value(value_);
  save->write_value(increment_);
  save->write_value(min_);
  save->write_value(max_);
  int r = save->end_chunk();
  for (const auto& [key, text] : labels_) {
    save->begin_chunk(CHUNK_INT_LABEL, 2);
    save->write_name(text);
    save->write_value(key);
    r = save->end_chunk();
  }
  return r;
}

int ParamIntC::load(FileIO::LoadC* load) { return load_chunks(load, true); }

bool ParamIntC::load_value_chunk(FileIO::LoadC* load, std::uint32_t id, std::uint32_t version, int& result) {
  // Any chunk newer than version 2 is declined, whatever its id.
  if (version > 2) return false;
  if (id == CHUNK_INT_VALUE) {
    // The bounds are read directly, so PARAM_CLAMPED is not recomputed here from the loaded min
    // and max.
    load->read_value(value_);
    load->read_value(increment_);
    load->read_value(min_);
    result = load->read_value(max_);
    return true;
  }
  if (id == CHUNK_INT_LABEL) {
    std::string text;
    std::int32_t key = 0;
    load->read_string(text);
    result = load->read_value(key);
    // Labels go through add_label, so loaded labels stay sorted and a repeated key keeps the last
    // text.
    if (result == FileIO::IO_OK) add_label(key, text);
    return true;
  }
  return false;
}

}  // namespace Composition
