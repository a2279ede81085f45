#pragma once
// Conversions from stored floating-point values to tick counts. Documents
// are outside input: a NaN or a huge value must saturate, not overflow.
#include <cmath>
#include <cstdint>
#include <limits>

namespace Composition {

inline std::int32_t saturate_to_int32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);  // truncates toward zero
}

}  // namespace Composition
