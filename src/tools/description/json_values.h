#pragma once
// How the exporter writes numbers, class ids and document texts, shared by
// the exporter and the parameter member list (param_fields.h). Exact floats
// come from DescriptionExporterC::exact_float.
//
// Cost: proportional to the value written.
#include <bit>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "foundation/plugin_class/class_id.h"
#include "foundation/utf8_text.h"
#include "tools/description/description_exporter.h"

namespace Tools {

// Bitwise equality: -0 differs from 0 and a NaN equals itself.
inline bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

inline nlohmann::ordered_json floats(const float* v, int count) {
  nlohmann::ordered_json a = nlohmann::ordered_json::array();
  for (int i = 0; i < count; ++i) a.push_back(DescriptionExporterC::exact_float(v[i]));
  return a;
}

inline nlohmann::ordered_json class_id_json(const PluginClass::ClassIdC& id) {
  return nlohmann::ordered_json::array({id.get_first(), id.get_second()});
}

// A document's text as the description states it: a JSON string when it is
// UTF-8, which JSON strings must be, else its bytes as {"hex": "..."}, so
// that building the description stores exactly the bytes it came from.
inline nlohmann::ordered_json text(const std::string& bytes) {
  if (Foundation::is_valid_utf8(bytes)) return bytes;
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    hex += DIGITS[c >> 4];
    hex += DIGITS[c & 0xF];
  }
  return {{"hex", hex}};
}

}  // namespace Tools
