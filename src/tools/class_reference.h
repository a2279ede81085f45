#pragma once
// The reference of every class a factory knows, for `kelvanto classes`:
// family, ids and description, and for effects every gizmo with each
// parameter's type, default value, range, increment, labels, what it
// accepts (files, links) and its unit. The values come from a fresh
// instance of each effect, so the reference always matches the code; the
// units, which the parameter model does not carry, come from a table here
// (parameters it does not list have no unit).
//
// Cost: one instance per effect class, released again.
#include <string>

#include <nlohmann/json.hpp>

namespace PluginClass {
class FactoryC;
}

namespace Tools {

class ClassReferenceC {
public:
  // {"classes": [{"name", "family", "class_id", "description", "extensions"?,
  //   "gizmos"?: [{"name", "id", "note"?, "params": [{"name", "id", "type",
  //   "default", "range"?, "increment"?, "labels"?, "accepts"?, "unit"?}]}]}]}
  // in the factory's registration order.
  static nlohmann::ordered_json describe(PluginClass::FactoryC& factory);
  // The same as text for people, one parameter per line.
  static std::string to_text(const nlohmann::ordered_json& reference);

  // The unit or meaning of a parameter's value; null when none is recorded.
  static const char* unit_of(const std::string& class_name, const std::string& gizmo, const std::string& param);
  // What a gizmo without fixed parameters holds; null for other gizmos.
  static const char* gizmo_note(const std::string& class_name, const std::string& gizmo);
};

}  // namespace Tools
