#pragma once
// Reading and writing any parameter's value, range and filter without
// knowing its class: components as floats (the kind table says how many),
// the accepted family and class of files and links. Built on visit(), for
// the tools and uploads that treat every kind alike.
//
// Cost: one visit per call; no allocation.
#include <cstdint>

#include "composition/param.h"
#include "foundation/plugin_class/class_id.h"

namespace Composition {

// What a file or link parameter accepts; none (0, 0) for either means any.
struct ParamFilterS {
  PluginClass::SuperClassIdC family;
  PluginClass::ClassIdC cls;
  bool operator==(const ParamFilterS&) const = default;
};

// The value at t as get_value gives it (modifiers and clamping included),
// into out[0..3]: the float components of float, vector, quaternion and
// colour parameters, an integer parameter's value as one float. Returns
// the number written; 0 for files and links.
int get_components(ParamI& param, std::int32_t t, float* out);
// set_value(t, ...) with the first components of v; false (nothing done)
// for integers, files and links.
bool set_components(ParamI& param, std::int32_t t, const float* v);
// set_min_max of the ranged classes (float, vectors, quaternion) with the
// first components of min and max; false for any other class.
bool set_range_components(ParamI& param, const float* min, const float* max);

// False for parameters without a filter (anything but files and links).
bool get_filter(const ParamI& param, ParamFilterS& filter);
bool set_filter(ParamI& param, const ParamFilterS& filter);

}  // namespace Composition
