/*
 * Builds a reference of every class the factory knows as ordered JSON and renders it as text.
 * describe visits the classes in the factory's index order; for classes of an effect family it
 * creates a temporary instance, reads each gizmo and its parameters through describe_param, and
 * then releases the instance. Units and gizmo notes come from the fixed tables UNITS and NOTES,
 * matched on exact names. to_text reads back only the keys that describe writes, so the two must
 * change together.
 */
#include "tools/class_reference.h"

#include <cstdio>
#include <cstring>

#include "composition/effect.h"
#include "composition/gizmo.h"
#include "composition/param_color.h"
#include "composition/param_file.h"
#include "composition/param_float.h"
#include "composition/param_int.h"
#include "composition/param_link.h"
#include "composition/param_quat.h"
#include "composition/param_vector2.h"
#include "composition/param_vector3.h"
#include "foundation/class_desc.h"
#include "foundation/factory.h"
#include "tools/description_exporter.h"

namespace Tools {

namespace {

using json = nlohmann::ordered_json;
using namespace Composition;

// One row of UNITS: the unit text for one parameter, found by its class, gizmo and parameter names
// taken together.
struct UnitS {
  const char* class_name;
  const char* gizmo;
  const char* param;
  const char* unit;
};

// Layout space: one unit is one pixel of the scene's layout, x to the right,
// y up, (0, 0) the bottom left corner. One picture pixel is one layout
// pixel at scale 1.
constexpr UnitS UNITS[] = {
    {"Image", "Transform", "Position", "layout pixels of the picture's centre (x right, y up, 0 0 bottom left)"},
    {"Image", "Transform", "Pivot",
     "picture pixels: the picture turns and scales about the point this far on the other side of its centre"},
    {"Image", "Transform", "Rotation", "degrees, counter-clockwise"},
    {"Image", "Transform", "Scale", "times the picture's size (1: one picture pixel per layout pixel)"},
    {"Image", "Attributes", "Image", "the picture drawn (50 x 50 layout pixels of Color without one)"},
    {"Image", "Attributes", "Scale", "times the picture repeats across the quad, about its centre (with Wrap Repeat)"},
    {"Image", "Attributes", "Offset", "picture pixels the texture moves (x right, y up)"},
    {"Image", "Attributes", "Wrap", "outside the picture: clamp its edge or repeat it"},
    {"Image", "Attributes", "Resample", "texture filtering"},
    {"Image", "Attributes", "Color", "r g b a from 0 to 1, multiplied with the picture"},
    {"Image", "Attributes", "Opacity", "0 (invisible) to 1"},
    {"Image", "Attributes", "Blend", "how the picture meets what lies below"},
    {"Image", "Attributes", "Mask", "effect positions in the layer; stored, not drawn"},
    {"Image", "Attributes", "Band", "audio band (0 is the lowest) that fades the picture"},
    {"Image", "Attributes", "Band Amount", "0 to 1: how much the band's level fades the picture"},
    {"Image", "Attributes", "Jitter Amount", "layout pixels of random shake, anew every frame"},
    {"Image", "Attributes", "Jitter Amount (scale)", "hundredths of Scale added at random, anew every frame"},
    {"Image", "Attributes", "Zoom speed", "zoom cycles per second through a picture sequence (0: off)"},
    {"Image", "Attributes", "ImageMask", "a picture whose alpha masks the picture"},
    {"Image", "Attributes", "Shader", "a shader file; the quad is then drawn by its program (Shader Params)"},
    {"ShaderPost", "Attributes", "Shader",
     "a shader file; what lies below in the layer arrives on its sampler \"tex0\""},
};

// One row of NOTES: text about a whole gizmo rather than about one parameter.
struct NoteS {
  const char* class_name;
  const char* gizmo;
  const char* note;
};

// Matched on exact names like UNITS; if a class or gizmo is renamed, the lookup finds nothing and
// the note key is simply not written.
constexpr NoteS NOTES[] = {
    {"Image", "Shader Params",
     "one parameter per active uniform of the Shader's program, named like it: float -> float, vec2 -> vector2, "
     "vec3 -> vector3, vec4 -> colour (0 0 0 1), sampler2D -> file (a picture); each starts at 0 and is set every "
     "frame, overriding the initialiser in the source"},
    {"ShaderPost", "Shader Params",
     "one parameter per active uniform of the Shader's program except \"tex0\", named like it: float -> float, "
     "vec2 -> vector2, vec3 -> vector3, vec4 -> colour (0 0 0 0), sampler2D -> file (a picture); each starts at 0 "
     "and is set every frame, overriding the initialiser in the source"},
};

// The exact family tests come before the broader is_*_family tests, so a family that passes both
// gets the exact name. accepts also uses this text and adds an s to it.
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

// Any type outside this list shows as unknown, in the JSON and in the text.
const char* type_name(std::uint32_t type) {
  switch (type) {
    case PARAM_TYPE_INT: return "int";
    case PARAM_TYPE_FLOAT: return "float";
    case PARAM_TYPE_VECTOR2: return "vector2";
    case PARAM_TYPE_VECTOR3: return "vector3";
    case PARAM_TYPE_COLOR: return "colour";
    case PARAM_TYPE_FILE: return "file";
    case PARAM_TYPE_LINK: return "link";
    case PARAM_TYPE_QUAT: return "quaternion";
    default: return "unknown";
  }
}

// One value is returned bare and more than one as an array, so a float's default is a number and a
// vector's is a list.
json floats(const float* v, int n) {
  if (n == 1) return DescriptionExporterC::exact_float(v[0]);
  json a = json::array();
  for (int i = 0; i < n; ++i) a.push_back(DescriptionExporterC::exact_float(v[i]));
  return a;
}

// What a file or link parameter accepts, by family and class.
json accepts(PluginClass::FactoryC& factory, const PluginClass::SuperClassIdC& family,
             const PluginClass::ClassIdC& cls) {
  // An empty SuperClassIdC means no family filter. The SUPERCLASS_IMAGE family gives picture
  // importers, and a class filter adds of the class with its name, or (unregistered) when the
  // factory has no name for it.
  std::string text =
      family == PluginClass::SuperClassIdC() ? std::string("anything") : std::string(family_name(family)) + "s";
  if (!(cls == PluginClass::ClassIdC())) {
    PluginClass::ClassDescC* desc = factory.find_class(cls);
    text += std::string(" of the class ") + (desc && desc->get_name() ? desc->get_name() : "(unregistered)");
  }
  return text;
}

json describe_param(PluginClass::FactoryC& factory, const std::string& class_name, const std::string& gizmo_name,
                    ParamI& p) {
  // Every entry has a name, an id and a type; the cases below add a default and, where they exist,
  // a range, an increment, labels or accepts.
  json out = {{"name", p.get_name()}, {"id", p.get_id()}, {"type", type_name(p.get_type())}};
  // lo and hi hold up to four components for get_min_max; components that are not used stay 0.
  float lo[4] = {0, 0, 0, 0}, hi[4] = {0, 0, 0, 0};
  switch (p.get_type()) {
    case PARAM_TYPE_INT: {
      auto& ip = static_cast<ParamIntC&>(p);
      out["default"] = ip.get_int(0);
      // A range is written only for clamped ints; the min and max of an unclamped int are left
      // out.
      if (p.get_flags() & PARAM_CLAMPED) out["range"] = json::array({ip.get_min(), ip.get_max()});
      json labels = json::array();
      for (int i = 0; i < ip.get_label_count(); ++i)
        labels.push_back(json::array({ip.get_label_key(i), ip.get_label_text(i)}));
      // Each label pairs a key with its text; the key is left out when the parameter has no
      // labels.
      if (!labels.empty()) out["labels"] = labels;
      break;
    }
    case PARAM_TYPE_FLOAT:
    case PARAM_TYPE_VECTOR2:
    case PARAM_TYPE_VECTOR3:
    case PARAM_TYPE_QUAT: {
      float v[4] = {0, 0, 0, 0};
      int n = 1;
      // The components go into v, with n saying how many, so floats shapes the default and the
      // range in the same way.
      if (p.get_type() == PARAM_TYPE_FLOAT) {
        v[0] = static_cast<ParamFloatC&>(p).get_float(0);
      } else if (p.get_type() == PARAM_TYPE_VECTOR2) {
        TivaTypes::Vector2C x;
        static_cast<ParamVector2C&>(p).get_value(0, x);
        v[0] = x.x, v[1] = x.y, n = 2;
      } else if (p.get_type() == PARAM_TYPE_VECTOR3) {
        TivaTypes::Vector3C x;
        static_cast<ParamVector3C&>(p).get_value(0, x);
        v[0] = x.x, v[1] = x.y, v[2] = x.z, n = 3;
      } else {
        TivaTypes::QuatC x;
        static_cast<ParamQuatC&>(p).get_value(0, x);
        v[0] = x.x, v[1] = x.y, v[2] = x.z, v[3] = x.w, n = 4;
      }
      out["default"] = floats(v, n);
      // A range is written only when get_min_max reports one, using the same n components as the
      // default.
      if (p.get_min_max(lo, hi)) out["range"] = json::array({floats(lo, n), floats(hi, n)});
      out["increment"] = DescriptionExporterC::exact_float(p.get_increment());
      break;
    }
    case PARAM_TYPE_COLOR: {
      const ColorC c = static_cast<ParamColorC&>(p).get_color(0);
      const float v[4] = {c.r, c.g, c.b, c.a};
      out["default"] = floats(v, 4);
      // A colour always reports 0 to 1 as one plain pair, not one pair per component.
      out["range"] = json::array({0, 1});
      break;
    }
    case PARAM_TYPE_FILE: {
      auto& fp = static_cast<ParamFileC&>(p);
      // File and link parameters have no default value; one_line prints null, and an empty link
      // list, as none.
      out["default"] = nullptr;
      out["accepts"] = accepts(factory, fp.get_super_class_filter(), fp.get_class_filter());
      break;
    }
    case PARAM_TYPE_LINK: {
      auto& lp = static_cast<ParamLinkC&>(p);
      out["default"] = json::array();
      out["accepts"] = accepts(factory, lp.get_super_class_filter(), lp.get_class_filter());
      break;
    }
    default: break;
  }
  // unit_of needs all three names to match, so a parameter with the same name in another gizmo
  // gets no unit.
  if (const char* unit = ClassReferenceC::unit_of(class_name, gizmo_name, p.get_name())) out["unit"] = unit;
  return out;
}

// Flattens a JSON value to text: strings appear bare, null and empty arrays appear as none, floats
// get up to nine significant digits, arrays are joined with spaces recursively, and anything else
// appears as its JSON dump; [0.25, 0.5] gives 0.25 0.5.
std::string one_line(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "none";
  if (value.is_number_float()) {
    char text[32];
    // Nine significant digits are enough for any float to read back as the same float.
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

const char* ClassReferenceC::unit_of(const std::string& class_name, const std::string& gizmo,
                                     const std::string& param) {
  // A linear scan over a small table, done once for each parameter described.
  for (const UnitS& u : UNITS)
    if (class_name == u.class_name && gizmo == u.gizmo && param == u.param) return u.unit;
  return nullptr;
}

const char* ClassReferenceC::gizmo_note(const std::string& class_name, const std::string& gizmo) {
  for (const NoteS& n : NOTES)
    if (class_name == n.class_name && gizmo == n.gizmo) return n.note;
  return nullptr;
}

nlohmann::ordered_json ClassReferenceC::describe(PluginClass::FactoryC& factory) {
  json classes = json::array();
  // Classes appear in the factory's index order; null descriptions are skipped.
  for (int i = 0; i < factory.get_class_count(); ++i) {
    PluginClass::ClassDescC* desc = factory.get_class(i);
    if (!desc) continue;
    // A class without a name or description still gets an entry, with empty strings in their
    // place.
    const std::string name = desc->get_name() ? desc->get_name() : "";
    const PluginClass::ClassIdC id = desc->get_class_id();
    const PluginClass::SuperClassIdC family = desc->get_super_class_id();
    json entry = {{"name", name},
                  {"family", family_name(family)},
                  {"class_id", json::array({id.get_first(), id.get_second()})},
                  {"description", desc->get_description() ? desc->get_description() : ""}};
    json extensions = json::array();
    // Null and empty extensions are dropped, and the extensions key is left out when none remain.
    for (int e = 0; e < desc->get_extension_count(); ++e)
      if (const char* ext = desc->get_extension(e); ext && *ext) extensions.push_back(ext);
    if (!extensions.empty()) entry["extensions"] = extensions;
    if (PluginClass::is_effect_family(family)) {
      // A new instance is made only to read its gizmos and parameters. When creation fails, the
      // class is listed without a gizmos key.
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
              params.push_back(describe_param(factory, name, gizmo->get_name(), *param));
          gj["params"] = params;
          gizmos.push_back(gj);
        }
        entry["gizmos"] = gizmos;
        // Released only after every gizmo has been read into the JSON.
        Edit::release(effect);
      }
    }
    classes.push_back(entry);
  }
  // The result has the shape {"classes": [...]}, which to_text expects.
  return {{"classes", classes}};
}

std::string ClassReferenceC::to_text(const nlohmann::ordered_json& reference) {
  std::string out;
  char line[512];
  // Expects the shape describe produces; the get calls throw when a field has another JSON type.
  for (const json& c : reference["classes"]) {
    const json& id = c["class_id"];
    // The class line shows the name, the family, both halves of the class id as eight hex digits,
    // and the description; snprintf cuts the line off at 511 characters.
    std::snprintf(line, sizeof line, "%s  (%s, class id 0x%08x 0x%08x)  %s\n", c["name"].get<std::string>().c_str(),
                  c["family"].get<std::string>().c_str(), id[0].get<unsigned>(), id[1].get<unsigned>(),
                  c["description"].get<std::string>().c_str());
    out += line;
    // The extensions are joined by one_line after a single dot, so ["png", "jpg"] prints as .png
    // jpg.
    if (c.contains("extensions")) out += "  files: ." + one_line(c["extensions"]) + "\n";
    // A class without gizmos (not an effect, or an effect that could not be created) gets only its
    // header line and a blank line.
    if (!c.contains("gizmos")) {
      out += "\n";
      continue;
    }
    for (const json& g : c["gizmos"]) {
      out += "  " + g["name"].get<std::string>() + "\n";
      if (g.contains("note")) out += "    " + g["note"].get<std::string>() + "\n";
      for (const json& p : g["params"]) {
        std::string text = "default " + one_line(p["default"]);
        // The range prints as low .. high; a vector prints its components, separated by spaces, on
        // each side.
        if (p.contains("range")) text += ", range " + one_line(p["range"][0]) + " .. " + one_line(p["range"][1]);
        if (p.contains("labels")) {
          std::string labels;
          for (const json& l : p["labels"])
            labels += (labels.empty() ? "" : ", ") + l[0].dump() + " \"" + l[1].get<std::string>() + "\"";
          text += ", labels " + labels;
        }
        if (p.contains("accepts")) text += ", accepts " + p["accepts"].get<std::string>();
        // After a four-space indent the name is padded to 24 columns and the type to 10; a longer
        // name pushes the rest of the line to the right.
        std::snprintf(line, sizeof line, "    %-24s %-10s %s\n", p["name"].get<std::string>().c_str(),
                      p["type"].get<std::string>().c_str(), text.c_str());
        out += line;
        // When a unit is known, it goes on its own line, indented 41 spaces.
        if (p.contains("unit")) out += std::string(41, ' ') + p["unit"].get<std::string>() + "\n";
      }
    }
    out += "\n";
  }
  return out;
}

}  // namespace Tools
