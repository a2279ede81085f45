/*
 * Reads and writes a parameter's float components, range and file or link filter through visit,
 * with one lambda per parameter class. A constrained generic lambda serves the ranged value
 * classes, dedicated lambdas serve colour and integer, and a catch-all on ParamI reports that
 * nothing was done. Components travel as flat float arrays, copied through ValueComponents,
 * P::COMPONENTS at a time. Callers must size out, v, min and max for the class they pass, which is
 * four floats for colour.
 */
#include "composition/param_access.h"

#include <algorithm>

#include "composition/param_visit.h"

namespace Composition {

int get_components(ParamI& param, std::int32_t t, float* out) {
  // Under C++ overload resolution, an exact non-template overload such as ParamColorC& wins over
  // the template. The last overload returns 0 for every remaining class.
  return visit(param, OverloadT{
                          [&]<RangedValueParam P>(P& p) {
                            typename P::ValueType v;
                            // The value is read through get_value, so the components are what the
                            // class's get_value yields at t.
                            p.get_value(t, v);
                            std::copy_n(ValueComponents<typename P::ValueType>::begin(v), P::COMPONENTS, out);
                            return P::COMPONENTS;
                          },
                          [&](ParamColorC& p) {
                            const ColorC c = p.get_color(t);
                            // The order is r, g, b, a, and set_components reads the same order
                            // back.
                            out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a;
                            return 4;
                          },
                          [&](ParamIntC& p) {
                            // The integer goes out as one float, so values above 2^24 in magnitude
                            // lose precision in the conversion.
                            out[0] = static_cast<float>(p.get_int(t));
                            return 1;
                          },
                          [](ParamI&) { return 0; },
                      });
}

bool set_components(ParamI& param, std::int32_t t, const float* v) {
  // Integer parameters have no overload here and fall to the catch-all. A value read by
  // get_components therefore cannot be written back through this function.
  return visit(param, OverloadT{
                          [&]<RangedValueParam P>(P& p) {
                            typename P::ValueType value;
                            // Only the first P::COMPONENTS floats of v are read.
                            std::copy_n(v, P::COMPONENTS, ValueComponents<typename P::ValueType>::begin(value));
                            p.set_value(t, value);
                            return true;
                          },
                          [&](ParamColorC& p) {
                            // ParamColorC::set_value clamps each channel into [0, 1].
                            p.set_value(t, {v[0], v[1], v[2], v[3]});
                            return true;
                          },
                          [](ParamI&) { return false; },
                      });
}

// Only the ranged value classes take a range. Colour, whose range is fixed in its get_min_max,
// returns false like any other class.
bool set_range_components(ParamI& param, const float* min, const float* max) {
  return visit(param, OverloadT{
                          [&]<RangedValueParam P>(P& p) {
                            using C = ValueComponents<typename P::ValueType>;
                            typename P::ValueType lo, hi;
                            std::copy_n(min, P::COMPONENTS, C::begin(lo));
                            std::copy_n(max, P::COMPONENTS, C::begin(hi));
                            p.set_min_max(lo, hi);
                            return true;
                          },
                          [](ParamI&) { return false; },
                      });
}

// The requires clause restricts the template to file and link parameters. Every other class
// reaches the catch-all and leaves filter untouched.
bool get_filter(const ParamI& param, ParamFilterS& filter) {
  return visit(param, OverloadT{
                          [&]<typename P>(const P& p)
                            requires std::is_same_v<P, ParamFileC> || std::is_same_v<P, ParamLinkC>
                          {
                            filter = {p.get_super_class_filter(), p.get_class_filter()};
                            return true;
}
, [](const ParamI&) { return false; },
}  // namespace Composition
);
}

// The family is set first, then the class. For ParamFileC these setters only store the filter and
// do not re-test a file already chosen.
bool set_filter(ParamI& param, const ParamFilterS& filter) {
  return visit(param, OverloadT{
                          [&]<typename P>(P& p)
                            requires std::is_same_v<P, ParamFileC> || std::is_same_v<P, ParamLinkC>
                          {
                            p.set_super_class_filter(filter.family);
                            p.set_class_filter(filter.cls);
                            return true;
}
, [](ParamI&) { return false; },
});
}

}  // namespace Composition
