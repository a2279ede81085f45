/*
 * Defines the table of a parameter's description members and the read and write function each
 * entry pairs. The builder calls an entry's read for each member present; the read either edits
 * the parameter or records a flag edit that apply_flag_edits applies last. The exporter calls each
 * applicable write in table order, comparing the parameter with the class's fresh one and adding
 * only members that differ. Flag writers share FieldWriteS::predicted, each folding in what the
 * builder will do, and the final entry, write_flags, writes the raw word only where that
 * prediction misses.
 */
#include "tools/description/param_fields.h"

#include <cstring>

#include "composition/controller.h"
#include "composition/layer.h"
#include "composition/param_access.h"
#include "composition/param_kind.h"
#include "composition/param_visit.h"
#include "tools/description/description_names.h"
#include "tools/description/description_node.h"
#include "tools/description/json_values.h"

namespace Tools {

namespace {

using json = nlohmann::ordered_json;
using namespace Composition;

// Each kind is one bit at its type id, so a kind set is an OR of these bits; applies_to tests a
// single bit and needs ids below 32.
constexpr std::uint32_t bit(std::uint32_t type) { return 1u << type; }
constexpr std::uint32_t INT = bit(PARAM_TYPE_INT);
constexpr std::uint32_t FLOAT = bit(PARAM_TYPE_FLOAT);
constexpr std::uint32_t RANGED = FLOAT | bit(PARAM_TYPE_VECTOR2) | bit(PARAM_TYPE_VECTOR3) | bit(PARAM_TYPE_QUAT);
constexpr std::uint32_t FILE = bit(PARAM_TYPE_FILE);
constexpr std::uint32_t LINK = bit(PARAM_TYPE_LINK);
constexpr std::uint32_t KEYED = INT | RANGED | bit(PARAM_TYPE_COLOR) | FILE;  // those with a controller
constexpr std::uint32_t ALL = KEYED | LINK;

int components(const ParamI& param) {
  const ParamKindS* kind = find_param_kind(param.get_type());
  // An unknown type yields 0 components, so the range and value comparisons below then cover no
  // bytes.
  return kind ? kind->components : 0;
}

// ---- filter: which files or effects the value may name; read first.

void read_filter(FieldReadS& f) {
  // Only family and class are allowed, each as a two-number array; a part that is not given keeps
  // ParamFilterS's default.
  f.node.expect_object({"family", "class"});
  ParamFilterS filter;
  if (f.node.has("family")) {
    const DescriptionNodeC family = f.node.at("family");
    family.expect_array(2);
    filter.family = PluginClass::SuperClassIdC(family.item(0).as_uint32(), family.item(1).as_uint32());
  }
  if (f.node.has("class")) {
    const DescriptionNodeC cls = f.node.at("class");
    cls.expect_array(2);
    filter.cls = PluginClass::ClassIdC(cls.item(0).as_uint32(), cls.item(1).as_uint32());
  }
  set_filter(f.param, filter);
}

void write_filter(FieldWriteS& w) {
  ParamFilterS a, b;
  // Written only when both parameters report a filter and the filters differ; both parts are then
  // written, even if only one differs.
  if (!get_filter(w.param, a) || !get_filter(w.fresh, b) || a == b) return;
  w.spec["filter"] = {{"family", json::array({a.family.get_first(), a.family.get_second()})},
                      {"class", class_id_json(a.cls)}};
}

// ---- labels: added to (or renaming) the class's; those cannot be taken away.

void read_labels(FieldReadS& f) {
  f.node.expect_array();
  // The table limits labels to INT parameters, so the cast is expected to succeed; each item is
  // [key, text] and is added to the labels the class already has.
  ParamIntC& p = *param_cast<ParamIntC>(&f.param);
  for (std::size_t i = 0; i < f.node.size(); ++i) {
    const DescriptionNodeC l = f.node.item(i);
    l.expect_array(2);
    p.add_label(l.item(0).as_int32(), l.item(1).as_string());
  }
}

void write_labels(FieldWriteS& w) {
  const ParamIntC& a = *param_cast<ParamIntC>(&w.param);
  const ParamIntC& b = *param_cast<ParamIntC>(&w.fresh);
  json labels = json::array();
  // Each label with no fresh label of the same key and text is written. A fresh label missing here
  // is never written, since reading can only add. text() turns non-UTF-8 bytes into hex.
  for (int i = 0; i < a.get_label_count(); ++i) {
    bool same = false;
    for (int j = 0; j < b.get_label_count() && !same; ++j)
      same = a.get_label_key(i) == b.get_label_key(j) && std::strcmp(a.get_label_text(i), b.get_label_text(j)) == 0;
    if (!same) labels.push_back(json::array({a.get_label_key(i), text(a.get_label_text(i))}));
  }
  if (!labels.empty()) w.spec["labels"] = labels;
}

// ---- range

void read_range(FieldReadS& f) {
  f.node.expect_array(2);
  const DescriptionNodeC lo = f.node.item(0), hi = f.node.item(1);
  if (ParamIntC* p = param_cast<ParamIntC>(&f.param)) {
    p->set_min_max(lo.as_int32(), hi.as_int32());
    return;
  }
  const int n = components(f.param);
  float min[4] = {0, 0, 0, 0}, max[4] = {0, 0, 0, 0};
  // A one-component kind states its bounds as plain numbers, others as arrays of n, matching
  // one_or_many on export.
  if (n == 1) {
    min[0] = lo.as_float();
    max[0] = hi.as_float();
  } else {
    lo.as_floats(min, n);
    hi.as_floats(max, n);
  }
  set_range_components(f.param, min, max);
}

json one_or_many(const float* v, int n) { return n == 1 ? DescriptionExporterC::exact_float(v[0]) : floats(v, n); }

void write_range(FieldWriteS& w) {
  if (const ParamIntC* a = param_cast<ParamIntC>(&w.param)) {
    const ParamIntC& b = *param_cast<ParamIntC>(&w.fresh);
    if (a->get_min() == b.get_min() && a->get_max() == b.get_max()) return;
    w.spec["range"] = json::array({a->get_min(), a->get_max()});
    w.range_written = true;
    // An equal min and max, such as [5, 5], counts as not clamping; write_animated folds this into
    // the predicted PARAM_CLAMPED bit.
    w.range_clamps = a->get_min() != a->get_max();
    return;
  }
  const int n = components(w.param);
  const auto bytes = sizeof(float) * static_cast<std::size_t>(n);
  float amin[4], amax[4], bmin[4], bmax[4];
  w.param.get_min_max(amin, amax);
  w.fresh.get_min_max(bmin, bmax);
  // memcmp compares bits, so a bound of -0 against a fresh 0 is still written.
  if (std::memcmp(amin, bmin, bytes) == 0 && std::memcmp(amax, bmax, bytes) == 0) return;
  w.spec["range"] = json::array({one_or_many(amin, n), one_or_many(amax, n)});
  w.range_written = true;
  // set_min_max compares values, so -0 and 0 are equal bounds.
  bool equal = true;
  for (int i = 0; i < n; ++i) equal = equal && amin[i] == amax[i];
  w.range_clamps = !equal;
}

// ---- increment

void read_increment(FieldReadS& f) { f.param.set_increment(f.node.as_float()); }

void write_increment(FieldWriteS& w) {
  if (param_cast<ParamIntC>(&w.param)) {
    // Integer increments compare and are written as whole numbers; float increments compare
    // bitwise and are written exactly.
    if (w.param.get_increment() != w.fresh.get_increment())
      w.spec["increment"] = static_cast<std::int32_t>(w.param.get_increment());
  } else if (!same_bits(w.param.get_increment(), w.fresh.get_increment())) {
    w.spec["increment"] = DescriptionExporterC::exact_float(w.param.get_increment());
  }
}

// ---- value: the constant, never a key's.

void read_value(FieldReadS& f) { f.reader.read_value(f.node, f.param, f.layer); }

// The stored components, without the random and audio modifiers.
int stored_components(ParamI& param, float* v) {
  const std::uint32_t keep = param.get_flags();
  // The modifier flags are cleared only for the read, and the whole word is restored afterwards,
  // so the parameter's flags end as they began.
  param.clear_flags(PARAM_RANDOM | PARAM_AUDIO);
  const int n = get_components(param, 0, v);
  param.set_flags(keep);
  return n;
}

json link_value(const ParamLinkC& a, LayerC& layer) {
  json links = json::array();
  for (int i = 0; i < a.get_link_count(); ++i) {
    const LinkRecordS* r = a.get_link_record(i);
    if (!r || (!r->target && !r->stored)) continue;
    // A targeted link is written as its target's position among the layer's effects, or -1 if it
    // is not there; an untargeted stored link keeps its recorded index.
    std::int32_t index = r->target ? -1 : r->index;
    for (int e = 0; r->target && e < layer.get_effect_count(); ++e)
      if (layer.get_effect(e) == r->target) index = e;
    links.push_back(index);
  }
  return links;
}

void write_value(FieldWriteS& w) {
  visit(w.param, OverloadT{
                     [&](ParamIntC& a) {
                       // Only the values at time 0 are compared.
                       const std::int32_t va = a.get_int(0), vb = param_cast<ParamIntC>(&w.fresh)->get_int(0);
                       if (va != vb) w.spec["value"] = w.writer.int_value(a, va);
                     },
                     [&](ParamFileC& a) {
                       // A file value is written whenever a handle exists, without comparing
                       // against the fresh parameter.
                       if (a.get_file_handle(0)) w.spec["value"] = w.writer.file_ref(a.get_file_handle(0));
                     },
                     [&](ParamLinkC& a) {
                       json links = link_value(a, w.layer);
                       if (!links.empty()) w.spec["value"] = links;
                     },
                     [&](ParamColorC&) {
                       float a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0};
                       get_components(w.param, 0, a);
                       get_components(w.fresh, 0, b);
                       // same_bits makes -0 differ from 0 and lets equal NaNs match.
                       if (!std::equal(a, a + 4, b, same_bits)) w.spec["value"] = floats(a, 4);
                     },
                     [&](ParamI&) {
                       float a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0};
                       const int n = stored_components(w.param, a);
                       stored_components(w.fresh, b);
                       // Only the first n components, as stored_components reported, are compared.
                       if (std::memcmp(a, b, sizeof(float) * static_cast<std::size_t>(n)) != 0)
                         w.spec["value"] = one_or_many(a, n);
                     },
                 });
}

// ---- offset, rate: a file's constant timing, edited with animation off.

template <typename F>
void with_animation_off(ParamI& param, F&& edit) {
  const std::uint32_t flags = param.get_flags();
  // The whole flag word is restored afterwards, so only the edit persists; the table ensures the
  // cast below sees a FILE parameter.
  param.clear_flags(PARAM_ANIMATED);
  edit(*param_cast<ParamFileC>(&param));
  param.set_flags(flags);
}

void read_offset(FieldReadS& f) {
  const std::int32_t offset = f.reader.time(f.node);
  with_animation_off(f.param, [&](ParamFileC& p) { p.set_time_offset(0, offset); });
}

void write_offset(FieldWriteS& w) {
  ParamFileC &a = *param_cast<ParamFileC>(&w.param), &b = *param_cast<ParamFileC>(&w.fresh);
  // Offset is compared in whole ticks and rate bitwise, both at time 0.
  if (a.get_time_offset(0) != b.get_time_offset(0)) w.spec["offset"] = a.get_time_offset(0);
}

void read_rate(FieldReadS& f) {
  const float rate = f.node.as_float();
  with_animation_off(f.param, [&](ParamFileC& p) { p.set_rate(0, rate); });
}

void write_rate(FieldWriteS& w) {
  ParamFileC &a = *param_cast<ParamFileC>(&w.param), &b = *param_cast<ParamFileC>(&w.fresh);
  if (!same_bits(a.get_rate(0), b.get_rate(0))) w.spec["rate"] = DescriptionExporterC::exact_float(a.get_rate(0));
}

// ---- editor_value

void read_editor_value(FieldReadS& f) { f.param.set_editor_value(f.node.as_int32()); }

void write_editor_value(FieldWriteS& w) {
  if (w.param.get_editor_value() != w.fresh.get_editor_value()) w.spec["editor_value"] = w.param.get_editor_value();
}

// ---- keys, before, after

void read_keys(FieldReadS& f) {
  f.reader.read_keys(f.node, f.param);
  // Recording that keys were given lets apply_flag_edits turn animation on unless animated was
  // stated.
  f.flags.keys = true;
}

void write_keys(FieldWriteS& w) {
  const ControllerC* c = w.param.get_controller();
  const ControllerC* fc = w.fresh.get_controller();
  // Keys are written when this parameter has any, and also when it has none but the fresh one
  // does; a parameter without a controller writes none.
  if (c && (c->get_key_count() > 0 || (fc && fc->get_key_count() > 0))) w.spec["keys"] = w.writer.keys(w.param);
}

std::uint32_t range_mode(const DescriptionNodeC& m) {
  std::uint32_t mode = 0;
  if (m.is_number())
    mode = m.as_uint32();
  else if (!range_mode_value(m.as_string(), mode))
    m.fail("expected \"constant\", \"repeat\" or \"loop\"");
  // Numbers and names share the 0 to 255 limit; a name range_mode_value does not know fails.
  if (mode > 0xFF) m.fail("expected a mode from 0 to 255");
  return mode;
}

// These assume a controller, which every KEYED kind has.
void read_before(FieldReadS& f) { f.param.get_controller()->set_start_mode(range_mode(f.node)); }
void read_after(FieldReadS& f) { f.param.get_controller()->set_end_mode(range_mode(f.node)); }

json range_mode_json(std::uint32_t mode) {
  const char* name = range_mode_name(mode);
  // Known modes are written by name and others as their number; range_mode reads both.
  return name ? json(name) : json(mode);
}

void write_before(FieldWriteS& w) {
  const ControllerC *c = w.param.get_controller(), *fc = w.fresh.get_controller();
  if (c && fc && c->get_start_mode() != fc->get_start_mode()) w.spec["before"] = range_mode_json(c->get_start_mode());
}

void write_after(FieldWriteS& w) {
  const ControllerC *c = w.param.get_controller(), *fc = w.fresh.get_controller();
  if (c && fc && c->get_end_mode() != fc->get_end_mode()) w.spec["after"] = range_mode_json(c->get_end_mode());
}

// ---- the flag word: named switches where they differ, then the raw word
// where the builder would not arrive at it from them.

void read_animated(FieldReadS& f) { f.flags.animated = f.node.as_bool(); }

void write_animated(FieldWriteS& w) {
  // The prediction assumes that a written range sets PARAM_CLAMPED when it clamps and clears it
  // otherwise.
  if (w.range_written) w.predicted = w.range_clamps ? w.predicted | PARAM_CLAMPED : w.predicted & ~PARAM_CLAMPED;
  // Written keys imply animation, as in apply_flag_edits; otherwise the prediction's own bit
  // stands. Example: keys written for a parameter whose animated bit is off yield "animated":
  // false.
  const bool implied = w.spec.contains("keys") ? true : (w.predicted & PARAM_ANIMATED) != 0;
  const bool animated = (w.flags & PARAM_ANIMATED) != 0;
  if (animated != implied) w.spec["animated"] = animated;
  // Either way the prediction now carries the actual bit, which the builder reaches from the
  // stated or implied value.
  w.predicted = animated ? w.predicted | PARAM_ANIMATED : w.predicted & ~PARAM_ANIMATED;
}

void read_random(FieldReadS& f) { f.flags.random = f.node.as_bool(); }

void write_random(FieldWriteS& w) {
  // Written only when it differs from the fresh word, but the prediction takes the actual bit in
  // both cases.
  if ((w.flags ^ w.fresh_flags) & PARAM_RANDOM) w.spec["random"] = (w.flags & PARAM_RANDOM) != 0;
  w.predicted = (w.predicted & ~PARAM_RANDOM) | (w.flags & PARAM_RANDOM);
}

void read_audio(FieldReadS& f) {
  const DescriptionNodeC& a = f.node;
  if (a.json().is_boolean()) {
    // A boolean must be false; it is stored as -1, which apply_flag_edits reads as clearing audio.
    if (a.as_bool()) a.fail("expected the number of the audio band (0 is the lowest) or false");
    f.flags.audio = -1;
    return;
  }
  const std::int32_t band = a.as_int32();
  if (band < 0 || band > 0x7FFF) a.fail("expected an audio band from 0 to 32767");
  f.flags.audio = band;
}

void write_audio(FieldWriteS& w) {
  const int band = param_band_index(w.flags);
  // The band is written when audio is on and the fresh word lacks audio or has another band. The
  // prediction then gets the band in the upper 16 bits, as apply_flag_edits sets them; band 3 puts
  // 0x30000 there.
  if ((w.flags & PARAM_AUDIO) && band >= 0 &&
      (!(w.fresh_flags & PARAM_AUDIO) || band != param_band_index(w.fresh_flags))) {
    w.spec["audio"] = band;
    w.predicted = (w.predicted & 0xFFFFu) | (static_cast<std::uint32_t>(band) << 16) | PARAM_AUDIO;
  } else if (!(w.flags & PARAM_AUDIO) && (w.fresh_flags & PARAM_AUDIO)) {
    w.spec["audio"] = false;
    w.predicted &= ~PARAM_AUDIO;
  }
}

void read_flags(FieldReadS& f) { f.flags.raw = f.node.as_uint32(); }

void write_flags(FieldWriteS& w) {
  // This is the last entry in the table, so predicted already holds every other member's effect.
  if (w.predicted != w.flags) w.spec["flags"] = w.flags;
}

// Links have no controller, so no keys or modes; "animated" still applies
// to them, as a stored link may carry the bit like any parameter.
constexpr ParamFieldS FIELDS[] = {
    {"filter", FILE | LINK, read_filter, write_filter},
    {"labels", INT, read_labels, write_labels},
    {"range", INT | RANGED, read_range, write_range},
    {"increment", INT | RANGED, read_increment, write_increment},
    {"value", ALL, read_value, write_value},
    {"offset", FILE, read_offset, write_offset},
    {"rate", FILE, read_rate, write_rate},
    {"editor_value", ALL, read_editor_value, write_editor_value},
    {"keys", KEYED, read_keys, write_keys},
    {"before", KEYED, read_before, write_before},
    {"after", KEYED, read_after, write_after},
    {"animated", ALL, read_animated, write_animated},
    {"random", FLOAT, read_random, write_random},
    {"audio", FLOAT, read_audio, write_audio},
    {"flags", ALL, read_flags, write_flags},
};

}  // namespace

// The table's order matters: animated must follow range and keys, and flags must come last.
std::span<const ParamFieldS> param_fields() { return FIELDS; }

void apply_flag_edits(const FlagEditsS& edits, ParamI& param) {
  // The raw word goes first, so every named switch below overrides it.
  if (edits.raw) param.set_flags(*edits.raw);
  if (edits.animated) {
    if (*edits.animated)
      param.add_flags(PARAM_ANIMATED);
    else
      param.clear_flags(PARAM_ANIMATED);
  } else if (edits.keys) {
    // Keys without an explicit animated turn animation on; an explicit false wins over keys.
    param.add_flags(PARAM_ANIMATED);
  }
  if (edits.random) {
    if (*edits.random)
      param.add_flags(PARAM_RANDOM);
    else
      param.clear_flags(PARAM_RANDOM);
  }
  if (edits.audio) {
    // A negative band clears only PARAM_AUDIO. Otherwise the band replaces the upper 16 bits, and
    // the low 16 bits are kept.
    if (*edits.audio < 0)
      param.clear_flags(PARAM_AUDIO);
    else
      param.set_flags((param.get_flags() & 0xFFFFu) | (static_cast<std::uint32_t>(*edits.audio) << 16) | PARAM_AUDIO);
  }
}

}  // namespace Tools
