#pragma once
// The reference of every class a factory knows, for `kelvanto classes`:
// each class under the name a description uses for it ("Simple Engine",
// {"engine": PATH} for engine scene files), its family, ids, what it is
// and, for files, how a description states them and what their fields
// mean; for effects every gizmo with each parameter's type, default value,
// range, increment, labels, what it accepts (files, links) and its unit or
// meaning. The engine effect also lists the gizmos a model's scene gives
// it (NODE_XForm, NODE_Attribs of cameras and lights, NODE_part_N). The
// values come from fresh instances (of each effect, and of a small engine
// scene attached as a model's first attach does), so the reference always
// matches the code; the meanings, which the parameter model does not
// carry, come from tables (class_reference_units.cpp).
//
// Sources by facet: class_reference.cpp (classes, effects, text),
// class_reference_engine.cpp (an engine scene's gizmos),
// class_reference_units.cpp (the tables of meanings).
//
// Cost: one instance per effect class and one small engine scene, released
// again.
#include <string>

#include <nlohmann/json.hpp>

namespace PluginClass {
class FactoryC;
}
namespace Composition {
class ParamI;
}

namespace Tools {

class ClassReferenceC {
public:
  // {"classes": [{"name", "family", "class_id", "description", "extensions"?,
  //   "entry"?, "fields"?: [{"name", "meaning"}],
  //   "gizmos"?: [{"name", "id", "note"?, "params": [{"name", "id", "type",
  //   "default", "range"?, "increment"?, "labels"?, "accepts"?, "unit"?}]}],
  //   "scene_gizmos"?: [{"name", "note", "params": [...]}]}]}
  // in the factory's registration order. "entry" is how a description's
  // file list states a file of the class.
  static nlohmann::ordered_json describe(PluginClass::FactoryC& factory);
  // The same as text for people, one parameter per line.
  static std::string to_text(const nlohmann::ordered_json& reference);

  // The unit or meaning of a parameter's value; null when none is recorded.
  static const char* unit_of(const std::string& class_name, const std::string& gizmo, const std::string& param);
  // What a gizmo without fixed parameters holds; null for other gizmos.
  static const char* gizmo_note(const std::string& class_name, const std::string& gizmo);

private:
  // class_reference_engine.cpp: the gizmos a model's scene gives the
  // engine effect, by the generic names NODE_XForm, ...
  static nlohmann::ordered_json engine_scene_gizmos(PluginClass::FactoryC& factory);
  // One parameter's entry; `unit_gizmo` is the gizmo name the tables use.
  static nlohmann::ordered_json param_entry(PluginClass::FactoryC& factory, const std::string& class_name,
                                            const std::string& unit_gizmo, Composition::ParamI& param);
  // class_reference_units.cpp: how a description states a file of the
  // class, and its fields; null / empty for classes without a record.
  static const char* file_entry(const std::string& class_name);
  static nlohmann::ordered_json file_fields(const std::string& class_name);
  // What a class whose descriptor says nothing is.
  static const char* description_of(const std::string& class_name);
};

}  // namespace Tools
