/*
 * Evaluates, edits and stores one parameter's keyed animation. Keys sit in keys_ and must be in
 * time order for evaluation; sort_keys keeps that order, and get_value and get_file_value first
 * map a tick through wrap_time into the keyed range, then pick a key or interpolate two. Smooth
 * float keys get their tangents from update_tangents (through tcb and the start and end rules)
 * after load and after a filled add_key_at_time; evaluation only reads them. save writes a header
 * chunk then one chunk per key, and load reads that back before sorting and recomputing tangents.
 * copy duplicates keys, while restore takes the source's key pointers as they are.
 */
#include "composition/controller.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "composition/param.h"
#include "composition/ticks.h"
#include "fileio/chunk_loop.h"
#include "fileio/load.h"
#include "fileio/save.h"

namespace Composition {

using FileIO::IO_END;
using FileIO::IO_OK;

namespace {

// The header chunk, then one chunk per key, its id chosen by the key's kind.
constexpr std::uint32_t CHUNK_CONTROLLER = 0x1000;
constexpr std::uint32_t CHUNK_FLOAT_KEY = 0x2000;
constexpr std::uint32_t CHUNK_FILE_KEY = 0x3000;

// Value channels per type, e.g. VECTOR3 gives 3 and COLOR or QUAT give 4; an unknown type keeps
// the current count.
std::uint32_t channels_for_type(std::uint32_t type, std::uint32_t current) {
  switch (type) {
    case CONTROLLER_NONE: return 0;
    case CONTROLLER_INT: return 1;
    case CONTROLLER_FLOAT: return 1;
    case CONTROLLER_VECTOR2: return 2;
    case CONTROLLER_VECTOR3: return 3;
    case CONTROLLER_COLOR: return 4;
    case CONTROLLER_FILE: return 0;
    case CONTROLLER_QUAT: return 4;
    default: return current;
  }
}

// Repeat and loop both wrap time; only loop also changes how update_tangents treats the end keys.
bool wraps(std::uint32_t mode) { return mode == ORT_REPEAT || mode == ORT_LOOP; }

// A float key's value channel, or 0 for a key of the other kind.
float key_value(KeyC* key, std::uint32_t c) {
  FloatKeyC* f = key->as_float_key();
  return f ? f->value(c) : 0.0f;
}

}  // namespace

// A quadratic ramp over [0,a), a straight middle, a quadratic landing over (1-b,1], joined
// continuously, with 0 and 1 kept exact. Example u=0.5, a=b=0.2: k=1/1.6=0.625, middle gives
// 0.625*(1-0.2)=0.5. When a+b exceeds 1 both are scaled so they sum to 1.
float ease(float u, float a, float b) {
  if (u == 0.0f || u == 1.0f) return u;
  const float s = a + b;
  if (s == 0.0f) return u;
  if (s > 1.0f) {
    a /= s;
    b /= s;
  }
  const float k = 1.0f / (2.0f - a - b);
  if (u < a) return k * u * u / a;
  if (u < 1.0f - b) return k * (2.0f * u - a);
  const float r = 1.0f - u;
  return 1.0f - k * r * r / b;
}

// The channel count comes from the type through set_type.
ControllerC::ControllerC(ParamI* param, std::uint32_t type) : param_(param) { set_type(type); }

ControllerC::ControllerC(Edit::EditableI* snapshot_source) : Edit::EditableI(snapshot_source) {}

// Snapshot instances are not the owner of keys they hold, so only a live controller releases them.
ControllerC::~ControllerC() {
  if (!is_snapshot()) release_keys();
}

void ControllerC::release_keys() {
  for (KeyC* k : keys_) Edit::release(k);
  keys_.clear();
}

// An empty, untyped controller with zero channels on the same param.
Edit::DataBlockI* ControllerC::create() { return new ControllerC(param_, CONTROLLER_NONE); }

Edit::EditableI* ControllerC::create_snapshot_of(Edit::EditableI* source) { return new ControllerC(source); }

// Releases its own keys first, then owns a duplicate of every source key.
void ControllerC::copy(Edit::EditableI* source) {
  auto* s = static_cast<ControllerC*>(source);
  start_mode_ = s->start_mode_;
  end_mode_ = s->end_mode_;
  channels_ = s->channels_;
  type_ = s->type_;
  release_keys();
  for (KeyC* k : s->keys_) keys_.push_back(static_cast<KeyC*>(k->duplicate()));
}

// Keys are taken by pointer, not duplicated; only a live controller notifies its param.
void ControllerC::restore(Edit::EditableI* source) {
  auto* s = static_cast<ControllerC*>(source);
  start_mode_ = s->start_mode_;
  end_mode_ = s->end_mode_;
  keys_ = s->keys_;
  type_ = s->type_;
  if (!is_snapshot() && param_) param_->update_notify(this);
}

PluginClass::SuperClassIdC ControllerC::get_type_id() const {
  return PluginClass::document_type_id(PluginClass::TYPE_CONTROLLER);
}

// For an unknown type the channel count stays as it was.
void ControllerC::set_type(std::uint32_t type) {
  channels_ = channels_for_type(type, channels_);
  type_ = type;
}

// Out-of-range indices give 0 rather than failing, as do the flag and key getters below.
std::int32_t ControllerC::get_key_time(int index) const {
  return index >= 0 && index < get_key_count() ? keys_[static_cast<size_t>(index)]->get_time() : 0;
}

std::uint32_t ControllerC::get_key_flags(int index) const {
  return index >= 0 && index < get_key_count() ? keys_[static_cast<size_t>(index)]->get_flags() : 0;
}

KeyC* ControllerC::get_key(int index) const {
  return index >= 0 && index < get_key_count() ? keys_[static_cast<size_t>(index)] : nullptr;
}

// Order is kept, so no re-sort is needed; tangents are not recomputed here.
KeyC* ControllerC::remove_key(int index) {
  if (index < 0 || index >= get_key_count()) return nullptr;
  KeyC* key = keys_[static_cast<size_t>(index)];
  keys_.erase(keys_.begin() + index);
  if (get_undo_record()) get_undo_record()->add_object(key, Edit::UNDO_REMOVED);
  return key;
}

// A linear scan for an exact time; with duplicate times the first stored key wins.
KeyC* ControllerC::get_key_at_time(std::int32_t t) const {
  for (KeyC* k : keys_)
    if (k->get_time() == t) return k;
  return nullptr;
}

// Index of the last key at or before t, clamped to 0 and n-1. Example times 0,10,20 with t=15
// gives 1.
int ControllerC::get_key_index_at_time(std::int32_t t) const {
  const int n = get_key_count();
  if (n == 0 || t < keys_.front()->get_time()) return 0;
  if (t >= keys_.back()->get_time()) return n - 1;
  int index = 0;
  for (int i = 0; i < n; ++i)
    if (keys_[static_cast<size_t>(i)]->get_time() <= t) index = i;
  return index;
}

void ControllerC::sort_keys() {
  // Stable, so keys sharing a time keep the order they were stored in and a
  // document saves back byte for byte.
  std::stable_sort(keys_.begin(), keys_.end(),
                   [](const KeyC* a, const KeyC* b) { return a->get_time() < b->get_time(); });
}

std::int32_t ControllerC::get_first_key_time() const { return keys_.empty() ? 0 : keys_.front()->get_time(); }
std::int32_t ControllerC::get_last_key_time() const { return keys_.empty() ? 0 : keys_.back()->get_time(); }

// Needs at least one key. C++ % truncates toward zero, so the remainder lies in (-period,0].
// Example keys 10 and 30, period 20: end repeat with t=45 gives 10+35%20=25 and -1; start repeat
// with t=5 gives 30+(-5)=25; t=-10 gives exactly 30, which then falls to the end mode.
int ControllerC::wrap_time(std::int64_t& t) const {
  const std::int64_t first = keys_.front()->get_time();
  const std::int64_t last = keys_.back()->get_time();
  const std::int64_t period = last - first;
  // Keys that all share one time leave no period to wrap into; the modes
  // then behave as constant. The two rules apply one after the other: a time
  // before the first key that wraps onto exactly the last key's time is
  // wrapped again by the end mode.
  if (t < first) {
    if (wraps(start_mode_) && period > 0)
      t = last + (t - first) % period;
    else
      return 0;
  }
  if (t >= last) {
    if (wraps(end_mode_) && period > 0)
      t = first + (t - first) % period;
    else
      return get_key_count() - 1;
  }
  if (t <= first) return 0;
  if (t >= last) return get_key_count() - 1;
  return -1;
}

// Outputs are zeroed first and capped at MAX_CHANNELS; a single key gives its value at every time.
void ControllerC::get_value(float* out, std::int32_t time) const {
  const std::uint32_t n = std::min(channels_, FloatKeyC::MAX_CHANNELS);
  std::fill_n(out, n, 0.0f);
  if (keys_.empty()) return;
  auto copy_key = [&](KeyC* key) {
    for (std::uint32_t c = 0; c < n; ++c) out[c] = key_value(key, c);
  };
  if (keys_.size() == 1) return copy_key(keys_.front());

  std::int64_t t = time;
  if (int index = wrap_time(t); index >= 0) return copy_key(keys_[static_cast<size_t>(index)]);

  // First key with time >= t, one back, then forward to the first key later
  // than t: equal key times resolve to the last of them.
  auto it =
      std::lower_bound(keys_.begin(), keys_.end(), t, [](const KeyC* k, std::int64_t v) { return k->get_time() < v; });
  // After wrap_time returns -1, first < t < last, so next ends in 1..n-1 and next-1 is valid.
  size_t next = static_cast<size_t>(it - keys_.begin());
  if (next > 0) --next;
  while (next < keys_.size() && keys_[next]->get_time() <= t) ++next;
  KeyC* next_key = keys_[next];
  KeyC* prev_key = keys_[next - 1];

  // A hold key keeps its value until the next key's time.
  if (prev_key->get_flags() & KEY_HOLD) return copy_key(prev_key);

  // Positive, since prev time <= t < next time.
  const double span = static_cast<double>(next_key->get_time()) - prev_key->get_time();
  float u = static_cast<float>((static_cast<double>(t) - prev_key->get_time()) / span);

  FloatKeyC* prev = prev_key->as_float_key();
  FloatKeyC* nxt = next_key->as_float_key();
  // A pair with a non-float key leaves the zeros.
  if (!prev || !nxt) return;

  // Rotations use slerp only, ignoring ease, flags and tangents.
  if (type_ == CONTROLLER_QUAT) {
    const TivaTypes::QuatC p(prev->value(0), prev->value(1), prev->value(2), prev->value(3));
    const TivaTypes::QuatC q(nxt->value(0), nxt->value(1), nxt->value(2), nxt->value(3));
    const TivaTypes::QuatC r = TivaTypes::slerp(p, q, u);
    const float values[4] = {r.x, r.y, r.z, r.w};
    std::copy_n(values, n, out);
    return;
  }

  // Easing uses the previous key's ease-out and the next key's ease-in.
  u = ease(u, prev->get_ease_out(), nxt->get_ease_in());
  // Linear needs a linear previous key and a linear or hold next key; anything else takes the
  // Hermite spline.
  const bool linear = (prev->get_flags() & KEY_LINEAR) && (nxt->get_flags() & (KEY_LINEAR | KEY_HOLD));
  if (linear) {
    for (std::uint32_t c = 0; c < n; ++c) out[c] = prev->value(c) + (nxt->value(c) - prev->value(c)) * u;
    return;
  }
  // Cubic Hermite basis: at u=0 only h0 is 1, at u=1 only h1 is 1, and h2 and h3 weight the
  // previous key's out tangent and the next key's in tangent.
  const float u2 = u * u, u3 = u2 * u;
  const float h0 = 2 * u3 - 3 * u2 + 1;
  const float h1 = 3 * u2 - 2 * u3;
  const float h2 = u3 - 2 * u2 + u;
  const float h3 = u3 - u2;
  for (std::uint32_t c = 0; c < n; ++c)
    out[c] = h0 * prev->value(c) + h1 * nxt->value(c) + h2 * prev->out_tangent(c) + h3 * nxt->in_tangent(c);
}

// Always writes four floats, whatever the channel count.
void ControllerC::get_key_value(float* out, int index) const {
  std::fill_n(out, 4, 0.0f);
  KeyC* key = get_key(index);
  if (!key) return;
  const std::uint32_t n = std::min(channels_, FloatKeyC::MAX_CHANNELS);
  for (std::uint32_t c = 0; c < n; ++c) out[c] = key_value(key, c);
}

float ControllerC::get_float_value(std::int32_t t) const {
  float v[4] = {0, 0, 0, 0};
  get_value(v, t);
  return v[0];
}

std::int32_t ControllerC::get_int_value(std::int32_t t) const {
  return saturate_to_int32(static_cast<double>(get_float_value(t)));
}

TivaTypes::Vector2C ControllerC::get_vector2_value(std::int32_t t) const {
  float v[4] = {0, 0, 0, 0};
  get_value(v, t);
  return {v[0], v[1]};
}

TivaTypes::Vector3C ControllerC::get_vector3_value(std::int32_t t) const {
  float v[4] = {0, 0, 0, 0};
  get_value(v, t);
  return {v[0], v[1], v[2]};
}

ColorC ControllerC::get_color_value(std::int32_t t) const {
  float v[4] = {0, 0, 0, 0};
  get_value(v, t);
  return {v[0], v[1], v[2], v[3]};
}

TivaTypes::QuatC ControllerC::get_quat_value(std::int32_t t) const {
  float v[4] = {0, 0, 0, 0};
  get_value(v, t);
  return {v[0], v[1], v[2], v[3]};
}

// A single key is used at every time; with more, the key comes from the wrapped time.
void ControllerC::get_file_value(std::int32_t t, Import::FileHandleC*& file, std::int32_t& local_time) const {
  file = nullptr;
  local_time = 0;
  if (keys_.empty()) return;
  // The key is chosen at the wrapped time, and its local time runs from it.
  std::int64_t wrapped = t;
  const KeyC* key = keys_.front();
  if (keys_.size() > 1) {
    if (int index = wrap_time(wrapped); index >= 0) {
      key = keys_[static_cast<size_t>(index)];
    } else {
      // Keys are sorted, so this stops at the last key not later than the wrapped time.
      for (const KeyC* k : keys_) {
        if (k->get_time() > wrapped) break;
        key = k;
      }
    }
  }
  auto* fk = const_cast<KeyC*>(key)->as_file_key();
  if (!fk) return;
  file = fk->get_file();
  local_time = fk->local_time(saturate_to_int32(static_cast<double>(wrapped)));
}

// Kochanek–Bartels tangents for c between p and x. Shifting a neighbour's time by one period lets
// loop mode pass wrapped neighbours. fp and fn weight uneven spacing, e.g. tp=0, tc=10, tx=30
// gives dt=15, fp=0.667, fn=1.333; continuity's magnitude pulls both toward 1.
void ControllerC::tcb(FloatKeyC& c, const FloatKeyC& p, const FloatKeyC& x) const {
  const double first = get_first_key_time(), last = get_last_key_time();
  double tp = p.get_time(), tc = c.get_time(), tx = x.get_time();
  if (tx <= tp) tx += last - first;
  if (tp >= tc) tp += first - last;
  const float dt = static_cast<float>(0.5 * (tx - tp));
  float fp = static_cast<float>(tc - tp) / dt;
  float fn = static_cast<float>(tx - tc) / dt;
  const float a = std::fabs(c.get_continuity());
  fp = fp + a - a * fp;
  fn = fn + a - a * fn;
  const float tm = 0.5f * (1.0f - c.get_tension());
  const float cm = 1.0f - c.get_continuity();
  const float cp = 2.0f - cm;
  const float bm = 1.0f - c.get_bias();
  const float bp = 2.0f - bm;
  const float ksm = tm * cm * bp * fp;
  const float ksp = tm * cp * bm * fp;
  const float kdm = tm * cp * bp * fn;
  const float kdp = tm * cm * bm * fn;
  for (std::uint32_t ch = 0; ch < c.get_channels(); ++ch) {
    const float dp = c.value(ch) - p.value(ch);
    const float dn = x.value(ch) - c.value(ch);
    c.set_in_tangent_channel(ch, ksm * dp + ksp * dn);
    c.set_out_tangent_channel(ch, kdm * dp + kdp * dn);
  }
}

// Only for two or more keys of a non-file, non-quaternion controller, and only if every key is a
// float key. Keys are attached to the undo record before any tangent changes.
void ControllerC::update_tangents() {
  const size_t n = keys_.size();
  if (n < 2 || type_ == CONTROLLER_FILE || type_ == CONTROLLER_QUAT) return;
  std::vector<FloatKeyC*> k(n);
  for (size_t i = 0; i < n; ++i) {
    k[i] = keys_[i]->as_float_key();
    if (!k[i]) return;
  }
  if (get_undo_record())
    for (FloatKeyC* key : k) key->attach_undo(get_undo_record());

  // Start and end rules set the tangent facing a smooth neighbour from that neighbour's tangent,
  // so they must run after it is computed.
  auto smooth = [&](size_t i) { return (k[i]->get_flags() & KEY_SMOOTH) != 0; };
  auto start_rule = [](FloatKeyC& c, const FloatKeyC& x) {
    const float f = 0.5f * (1.0f - c.get_tension());
    for (std::uint32_t ch = 0; ch < c.get_channels(); ++ch)
      c.set_out_tangent_channel(ch, f * (3.0f * (x.value(ch) - c.value(ch)) - x.in_tangent(ch)));
  };
  auto end_rule = [](FloatKeyC& c, const FloatKeyC& p) {
    const float f = 0.5f * (1.0f - c.get_tension());
    for (std::uint32_t ch = 0; ch < c.get_channels(); ++ch)
      c.set_in_tangent_channel(ch, f * (3.0f * (c.value(ch) - p.value(ch)) - p.out_tangent(ch)));
  };

  // Two smooth keys: each tangent is the value difference scaled by one minus its tension.
  if (n == 2 && smooth(0) && smooth(1)) {
    for (std::uint32_t ch = 0; ch < k[0]->get_channels(); ++ch) {
      const float d = k[1]->value(ch) - k[0]->value(ch);
      k[0]->set_out_tangent_channel(ch, (1.0f - k[0]->get_tension()) * d);
    }
    for (std::uint32_t ch = 0; ch < k[1]->get_channels(); ++ch) {
      const float d = k[1]->value(ch) - k[0]->value(ch);
      k[1]->set_in_tangent_channel(ch, (1.0f - k[1]->get_tension()) * d);
    }
    return;
  }
  // Interior tcb runs first, since start_rule reads the next key's in tangent and end_rule the
  // previous key's out tangent.
  for (size_t i = 1; i + 1 < n; ++i)
    if (smooth(i)) tcb(*k[i], *k[i - 1], *k[i + 1]);
  for (size_t j = 0; j + 1 < n; ++j)
    if (!smooth(j) && smooth(j + 1)) start_rule(*k[j], *k[j + 1]);
  // In a loop the key before the first is k[n-2], its time shifted back one period inside tcb.
  if (start_mode_ == ORT_LOOP && smooth(0))
    tcb(*k[0], *k[n - 2], *k[1]);
  else if (smooth(0))
    start_rule(*k[0], *k[1]);
  for (size_t i = 1; i < n; ++i)
    if (!smooth(i) && smooth(i - 1)) end_rule(*k[i], *k[i - 1]);
  // In a loop the key after the last is k[1], its time shifted forward one period inside tcb.
  if (end_mode_ == ORT_LOOP && smooth(n - 1))
    tcb(*k[n - 1], *k[n - 2], *k[1]);
  else if (smooth(n - 1))
    end_rule(*k[n - 1], *k[n - 2]);
}

// Without fill the key is only appended: the caller must sort before evaluation, as get_value's
// binary search needs order. A file key takes the file and rate of the key in effect at t.
KeyC* ControllerC::add_key_at_time(std::int32_t t, bool fill) {
  KeyC* key;
  if (type_ == CONTROLLER_FILE) {
    auto* fk = new FileKeyC;
    if (!keys_.empty()) {
      if (FileKeyC* in_effect = keys_[static_cast<size_t>(get_key_index_at_time(t))]->as_file_key()) {
        fk->set_file(in_effect->get_file());
        fk->set_rate(in_effect->get_rate());
      }
    }
    key = fk;
  } else {
    // The value is evaluated before push_back, so a filled key leaves the curve at t unchanged.
    auto* f = new FloatKeyC(channels_);
    if (fill) {
      float v[4] = {0, 0, 0, 0};
      get_value(v, t);
      for (std::uint32_t c = 0; c < std::min(channels_, FloatKeyC::MAX_CHANNELS); ++c) f->set_value_channel(c, v[c]);
    }
    key = f;
  }
  key->set_time(t);
  switch (type_) {
    case CONTROLLER_INT: key->set_flags(KEY_HOLD); break;
    case CONTROLLER_FILE: key->set_flags(KEY_FILE); break;
    case CONTROLLER_QUAT: key->set_flags(KEY_LINEAR); break;
    default: key->set_flags(KEY_SMOOTH); break;
  }
  keys_.push_back(key);
  if (fill) {
    sort_keys();
    update_tangents();
    if (get_undo_record()) get_undo_record()->add_object(key, Edit::UNDO_ADDED);
  }
  return key;
}

// Channels, type and modes are each stored in one byte, so values above 255 do not survive.
int ControllerC::save(FileIO::SaveC* save) {
  save->begin_chunk(CHUNK_CONTROLLER, 1);
  const std::uint8_t header[4] = {static_cast<std::uint8_t>(channels_), static_cast<std::uint8_t>(type_),
                                  static_cast<std::uint8_t>(start_mode_), static_cast<std::uint8_t>(end_mode_)};
  save->write(header, 4);
  save->end_chunk();
  for (KeyC* key : keys_) {
    // The key's kind decides its chunk, so a key always reloads as itself.
    save->begin_chunk(key->as_file_key() ? CHUNK_FILE_KEY : CHUNK_FLOAT_KEY, 1);
    key->save(save);
    if (int r = save->end_chunk(); r != IO_OK) return r;
  }
  return IO_OK;
}

// Any result other than IO_END is returned at once, keeping keys read so far; chunks of other ids
// or versions are not read here.
int ControllerC::load(FileIO::LoadC* load) {
  const int result = FileIO::for_each_chunk(*load, [&](std::uint32_t id, std::uint32_t version) -> int {
    int chunk_result = IO_OK;
    if (id == CHUNK_CONTROLLER && version == 1) {
      std::uint8_t header[4] = {0, 0, 0, 0};
      chunk_result = load->read(header, 4);
      // Keys already read are of the kind the old type implied; a type of
      // the other kind now would leave keys that can never be evaluated.
      const bool kind_change = !keys_.empty() && ((header[1] == CONTROLLER_FILE) != holds_file_keys());
      // Rejects a header whose key kind differs from keys already loaded.
      if (chunk_result == IO_OK && kind_change) chunk_result = FileIO::IO_READ_ERROR;
      if (chunk_result == IO_OK) {
        channels_ = header[0];
        type_ = header[1];
        start_mode_ = header[2];
        end_mode_ = header[3];
      }
    } else if ((id == CHUNK_FLOAT_KEY || id == CHUNK_FILE_KEY) && version == 1) {
      // Key data versions above 3 are not a layout we know: skip the key.
      std::uint8_t data_version = 0;
      chunk_result = load->peek(&data_version, 1);
      const bool file_chunk = id == CHUNK_FILE_KEY;
      // File keys need data version 1 to 3, float keys 0 to 3.
      const bool known = file_chunk ? (data_version >= 1 && data_version <= 3) : data_version <= 3;
      // Keys of the wrong kind for the current type are skipped; a float key is sized by channels_
      // as last set, so a header chunk read earlier decides it.
      if (chunk_result == IO_OK && known && file_chunk == holds_file_keys()) {
        KeyC* key = file_chunk ? static_cast<KeyC*>(new FileKeyC) : new FloatKeyC(channels_);
        chunk_result = key->load(load);
        // The key is kept even when its load fails, so it is released with the others.
        keys_.push_back(key);
      }
    }
    return chunk_result;
  });
  if (result != IO_END) return result;
  // Stored order may not be time order, so sort before computing tangents.
  sort_keys();
  update_tangents();
  return IO_OK;
}

}  // namespace Composition
