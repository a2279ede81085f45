#pragma once
// The table of parameter kinds: for every parameter type id, the name the
// tools print (`classes`, `info`), how many float components its value has,
// the controller that animates it, how a description states its value and
// which shader uniform it fills. Whatever a tool or an upload needs to know
// about a type and can read from a row is read from here; what needs the
// concrete class goes through visit() (param_visit.h), which checks at
// compile time that this table and the class list agree row by row.
//
// Cost: constant tables, no allocation.
#include <cstdint>
#include <iterator>

#include "composition/controller.h"
#include "composition/param.h"

namespace Composition {

// How a description writes the value (docs/description-format.md).
enum class ParamShapeE {
  INTEGER,  // a whole number, or the text of one of its labels
  NUMBER,   // one number
  NUMBERS,  // an array of `components` numbers
  COLOUR,   // [r, g, b] or [r, g, b, a], each from 0 to 1
  FILE,     // the id of a file of the list, or null
  LINKS,    // an array of effect positions in the layer
};

// The shader uniform type a parameter of the kind sets (and, for the
// uniforms a program lists, the kind of parameter made for it).
enum class UniformE { NONE, FLOAT, VEC2, VEC3, VEC4, SAMPLER_2D };

struct ParamKindS {
  std::uint32_t type;        // ParamTypeE
  const char* name;          // what every tool prints
  int components;            // floats in the value; 0 for files and links
  std::uint32_t controller;  // ControllerTypeE; CONTROLLER_NONE: no keys
  ParamShapeE shape;
  UniformE uniform;
};

// In type-id order, one row per type id; param_visit.h holds the rows to
// the parameter classes.
inline constexpr ParamKindS PARAM_KINDS[] = {
    {PARAM_TYPE_INT, "int", 1, CONTROLLER_INT, ParamShapeE::INTEGER, UniformE::NONE},
    {PARAM_TYPE_FLOAT, "float", 1, CONTROLLER_FLOAT, ParamShapeE::NUMBER, UniformE::FLOAT},
    {PARAM_TYPE_VECTOR2, "vector2", 2, CONTROLLER_VECTOR2, ParamShapeE::NUMBERS, UniformE::VEC2},
    {PARAM_TYPE_VECTOR3, "vector3", 3, CONTROLLER_VECTOR3, ParamShapeE::NUMBERS, UniformE::VEC3},
    {PARAM_TYPE_COLOR, "colour", 4, CONTROLLER_COLOR, ParamShapeE::COLOUR, UniformE::VEC4},
    {PARAM_TYPE_FILE, "file", 0, CONTROLLER_FILE, ParamShapeE::FILE, UniformE::SAMPLER_2D},
    {PARAM_TYPE_LINK, "link", 0, CONTROLLER_NONE, ParamShapeE::LINKS, UniformE::NONE},
    {PARAM_TYPE_QUAT, "quaternion", 4, CONTROLLER_QUAT, ParamShapeE::NUMBERS, UniformE::NONE},
};

inline constexpr std::size_t PARAM_KIND_COUNT = std::size(PARAM_KINDS);

// The row of a type id; null for an id no parameter class has (a damaged
// or foreign record).
constexpr const ParamKindS* find_param_kind(std::uint32_t type) {
  for (const ParamKindS& kind : PARAM_KINDS)
    if (kind.type == type) return &kind;
  return nullptr;
}

// The kind made for a uniform type; null when no parameter follows it.
constexpr const ParamKindS* find_param_kind(UniformE uniform) {
  if (uniform == UniformE::NONE) return nullptr;
  for (const ParamKindS& kind : PARAM_KINDS)
    if (kind.uniform == uniform) return &kind;
  return nullptr;
}

// "unknown" for an id outside the table.
constexpr const char* param_type_name(std::uint32_t type) {
  const ParamKindS* kind = find_param_kind(type);
  return kind ? kind->name : "unknown";
}

}  // namespace Composition
