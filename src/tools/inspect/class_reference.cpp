/*
 * Builds the class reference as ordered JSON and renders it as text. describe walks the factory's
 * classes by index and gives each a name, family, id, description and file details. For effects it
 * also adds the gizmos and parameters of a freshly created instance, each parameter described by
 * param_entry. The engine effect additionally gets its scene gizmos from engine_scene_gizmos.
 * to_text reads that JSON back and expects the keys describe writes, printing scene gizmos under a
 * heading line of their own.
 */
#include "tools/inspect/class_reference.h"

#include <cstdio>
#include <cstring>

#include "composition/effect.h"
#include "composition/gizmo.h"
#include "composition/param_access.h"
#include "composition/param_kind.h"
#include "composition/param_visit.h"
#include "foundation/plugin_class/class_desc.h"
#include "foundation/plugin_class/class_id.h"
#include "foundation/plugin_class/factory.h"
#include "tools/description/class_names.h"
#include "tools/description/description_exporter.h"

namespace Tools {

namespace {

using json = nlohmann::ordered_json;
using namespace Composition;

// The order matters: post-process is tested before the general effect family, picture and shader
// importers before importers, and the graphics device before devices, so the specific name wins.
const char* family_name(const PluginClass::SuperClassIdC& s) {
  if (s == PluginClass::SUPERCLASS_EFFECT_POSTPROCESS) return "post-process effect";
  if (PluginClass::is_effect_family(s)) return "effect";
  if (s == PluginClass::SUPERCLASS_IMAGE) return "picture importer";
  if (s == PluginClass::SUPERCLASS_SHADER) return "shader importer";
  if (PluginClass::is_importable_family(s)) return "importer";
  if (s == PluginClass::SUPERCLASS_GRAPHICSDEVICE) return "graphics device";
  if (PluginClass::is_device_family(s)) return "device";
  return "other";
}

// A single component becomes a bare number and several become an array, each through exact_float.
json floats(const float* v, int n) {
  if (n == 1) return DescriptionExporterC::exact_float(v[0]);
  json a = json::array();
  for (int i = 0; i < n; ++i) a.push_back(DescriptionExporterC::exact_float(v[i]));
  return a;
}

// What a file or link parameter accepts, by family and class.
json accepts(PluginClass::FactoryC& factory, const PluginClass::SuperClassIdC& family,
             const PluginClass::ClassIdC& cls) {
  // A default-constructed family means no restriction ("anything"), and a default-constructed
  // class adds no suffix; otherwise the result reads like "picture importers of the class NAME".
  std::string text =
      family == PluginClass::SuperClassIdC() ? std::string("anything") : std::string(family_name(family)) + "s";
  if (!(cls == PluginClass::ClassIdC())) {
    PluginClass::ClassDescC* desc = factory.find_class(cls);
    const std::string name = !desc                                  ? std::string("(unregistered)")
                             : cls == PluginClass::CLASS_RMD_IMPORT ? std::string("{\"engine\": PATH}")
                                                                    : description_class_name(*desc);
    text += " of the class " + name;
  }
  return text;
}

// Flattens a value for the text listing: strings unquoted, null and empty arrays as "none", floats
// to 9 significant digits, and arrays joined with spaces recursively, so [0.5, 1] becomes "0.5 1".
std::string one_line(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "none";
  if (value.is_number_float()) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value.get<double>());
    return text;
  }
  if (value.is_array()) {
    if (value.empty()) return "none";
    std::string s;
    for (const json& v : value) s += (s.empty() ? "" : " ") + one_line(v);
    return s;
  }
  return value.dump();
}

}  // namespace

nlohmann::ordered_json ClassReferenceC::param_entry(PluginClass::FactoryC& factory, const std::string& class_name,
                                                    const std::string& gizmo_name, ParamI& p) {
  json out = {{"name", p.get_name()}, {"id", p.get_id()}, {"type", param_type_name(p.get_type())}};
  const ParamKindS* kind = find_param_kind(p.get_type());
  float v[4] = {0, 0, 0, 0}, lo[4] = {0, 0, 0, 0}, hi[4] = {0, 0, 0, 0};
  ParamFilterS filter;
  switch (kind ? kind->shape : ParamShapeE::FILE) {
    case ParamShapeE::INTEGER: {
      ParamIntC& ip = *param_cast<ParamIntC>(&p);
      out["default"] = ip.get_int(0);
      // A range is listed only for clamped integers, as [min, max].
      if (p.get_flags() & PARAM_CLAMPED) out["range"] = json::array({ip.get_min(), ip.get_max()});
      json labels = json::array();
      // Labels are [key, text] pairs; the key is omitted from the entry when there are none.
      for (int i = 0; i < ip.get_label_count(); ++i)
        labels.push_back(json::array({ip.get_label_key(i), ip.get_label_text(i)}));
      if (!labels.empty()) out["labels"] = labels;
      break;
    }
    case ParamShapeE::NUMBER:
    case ParamShapeE::NUMBERS: {
      // The default is the value at time 0, and its component count `n` is reused for the range so
      // both have the same shape.
      const int n = get_components(p, 0, v);
      out["default"] = floats(v, n);
      // The range appears only when get_min_max reports one.
      if (p.get_min_max(lo, hi)) out["range"] = json::array({floats(lo, n), floats(hi, n)});
      out["increment"] = DescriptionExporterC::exact_float(p.get_increment());
      break;
    }
    case ParamShapeE::COLOUR:
      out["default"] = floats(v, get_components(p, 0, v));
      // Colour components are always listed with the fixed range 0..1.
      out["range"] = json::array({0, 1});
      break;
    case ParamShapeE::FILE:
    case ParamShapeE::LINKS:
      // File and link parameters without a filter get neither a default nor an "accepts" field.
      if (!get_filter(p, filter)) break;
      // A file parameter defaults to null and a link list to an empty array.
      out["default"] = kind->shape == ParamShapeE::FILE ? json(nullptr) : json::array();
      out["accepts"] = accepts(factory, filter.family, filter.cls);
      break;
  }
  // The unit comes from tables keyed by class name, gizmo name and parameter name, and is added
  // only when one is recorded.
  if (const char* unit = ClassReferenceC::unit_of(class_name, gizmo_name, p.get_name())) out["unit"] = unit;
  return out;
}

nlohmann::ordered_json ClassReferenceC::describe(PluginClass::FactoryC& factory) {
  json classes = json::array();
  for (int i = 0; i < factory.get_class_count(); ++i) {
    PluginClass::ClassDescC* desc = factory.get_class(i);
    // Empty slots in the factory are skipped, so the listing follows registration order without
    // gaps.
    if (!desc) continue;
    const PluginClass::ClassIdC id = desc->get_class_id();
    const PluginClass::SuperClassIdC family = desc->get_super_class_id();
    // Engine scene files are the one kind a description states by a field
    // of their own rather than by a class name.
    const bool engine_file = id == PluginClass::CLASS_RMD_IMPORT;
    const std::string name = engine_file ? std::string("{\"engine\": PATH}") : description_class_name(*desc);
    // The descriptor's own text comes first; the description_of table fills in only when the
    // descriptor gives nothing.
    std::string description = desc->get_description() ? desc->get_description() : "";
    if (description.empty())
      if (const char* d = description_of(name)) description = d;
    json entry = {{"name", name},
                  {"family", family_name(family)},
                  {"class_id", json::array({id.get_first(), id.get_second()})},
                  {"description", description}};
    json extensions = json::array();
    // The engine scene importer's own list names the formats of the tool
    // its blocks came from; a description takes models and .rmd blocks.
    for (int e = 0; e < desc->get_extension_count() && !engine_file; ++e)
      if (const char* ext = desc->get_extension(e); ext && *ext) extensions.push_back(ext);
    if (!extensions.empty()) entry["extensions"] = extensions;
    if (const char* how = file_entry(name)) entry["entry"] = how;
    if (json fields = file_fields(name); !fields.empty()) entry["fields"] = fields;
    if (PluginClass::is_effect_family(family)) {
      // When creation fails the gizmos are left out, but the class itself is still listed; a
      // created instance is released once its gizmos have been read.
      auto* effect = static_cast<EffectI*>(factory.create_if(id, PluginClass::is_effect_family));
      if (effect) {
        json gizmos = json::array();
        for (int g = 0; g < effect->get_gizmo_count(); ++g) {
          GizmoI* gizmo = effect->get_gizmo(g);
          if (!gizmo) continue;
          json gj = {{"name", gizmo->get_name()}, {"id", gizmo->get_id()}};
          if (const char* note = gizmo_note(name, gizmo->get_name())) gj["note"] = note;
          json params = json::array();
          for (int p = 0; p < gizmo->get_param_count(); ++p)
            if (ParamI* param = gizmo->get_param(p))
              params.push_back(param_entry(factory, name, gizmo->get_name(), *param));
          gj["params"] = params;
          gizmos.push_back(gj);
        }
        entry["gizmos"] = gizmos;
        // Only the engine effect gets the gizmos a model's scene adds.
        if (id == PluginClass::CLASS_ENGINE_EFFECT) entry["scene_gizmos"] = engine_scene_gizmos(factory);
        Edit::release(effect);
      }
    }
    classes.push_back(entry);
  }
  return {{"classes", classes}};
}

std::string ClassReferenceC::to_text(const nlohmann::ordered_json& reference) {
  std::string out;
  char line[512];
  for (const json& c : reference["classes"]) {
    const json& id = c["class_id"];
    // The class id prints as two 8-digit hex words next to the name and family.
    std::snprintf(line, sizeof line, "%s  (%s, class id 0x%08x 0x%08x)  %s\n", c["name"].get<std::string>().c_str(),
                  c["family"].get<std::string>().c_str(), id[0].get<unsigned>(), id[1].get<unsigned>(),
                  c["description"].get<std::string>().c_str());
    out += line;
    // Extensions are space-joined after a single leading dot, so ["obj", "fbx"] prints as ".obj
    // fbx".
    if (c.contains("extensions")) out += "  files: ." + one_line(c["extensions"]) + "\n";
    if (c.contains("entry")) out += "  described as " + c["entry"].get<std::string>() + "\n";
    if (c.contains("fields"))
      for (const json& f : c["fields"]) {
        // Field names are padded to 24 columns so the meanings line up.
        std::snprintf(line, sizeof line, "    %-24s ", f["name"].get<std::string>().c_str());
        out += line + f["meaning"].get<std::string>() + "\n";
      }
    // A class without gizmos ends its block with a blank line and goes on to the next class.
    if (!c.contains("gizmos")) {
      out += "\n";
      continue;
    }
    // The gizmos are copied so the heading and scene gizmos can be appended without changing
    // `reference`.
    json all = c["gizmos"];
    if (c.contains("scene_gizmos")) {
      // Set apart by a heading line of their own.
      all.push_back({{"heading", "gizmos of the model's scene, named after its nodes (NODE):"}});
      for (const json& g : c["scene_gizmos"]) all.push_back(g);
    }
    for (const json& g : all) {
      if (g.contains("heading")) {
        out += "  " + g["heading"].get<std::string>() + "\n";
        continue;
      }
      out += "  " + g["name"].get<std::string>() + "\n";
      if (g.contains("note")) out += "    " + g["note"].get<std::string>() + "\n";
      for (const json& p : g["params"]) {
        std::string text = "default " + one_line(p["default"]);
        // Vector ranges are flattened per end, so [[0, 0], [1, 1]] reads "0 0 .. 1 1".
        if (p.contains("range")) text += ", range " + one_line(p["range"][0]) + " .. " + one_line(p["range"][1]);
        if (p.contains("labels")) {
          std::string labels;
          for (const json& l : p["labels"])
            labels += (labels.empty() ? "" : ", ") + l[0].dump() + " \"" + l[1].get<std::string>() + "\"";
          text += ", labels " + labels;
        }
        if (p.contains("accepts")) text += ", accepts " + p["accepts"].get<std::string>();
        std::snprintf(line, sizeof line, "    %-24s %-10s %s\n", p["name"].get<std::string>().c_str(),
                      p["type"].get<std::string>().c_str(), text.c_str());
        out += line;
        // The unit line is indented past the name and type columns, which take 4 + 24 + 1 + 10 + 1
        // = 40 characters.
        if (p.contains("unit")) out += std::string(41, ' ') + p["unit"].get<std::string>() + "\n";
      }
    }
    out += "\n";
  }
  return out;
}

}  // namespace Tools
