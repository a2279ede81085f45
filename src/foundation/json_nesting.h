#pragma once
// A scan of JSON text for nesting deeper than a bound, before it is parsed:
// parsers and the code that walks their trees recurse once per level, so a
// hostile file of a million '[' would exhaust the stack long before it
// exhausts any size limit.
//
// Cost: one pass over the text, no allocation.
#include <cstddef>
#include <optional>
#include <string_view>

namespace Foundation {

struct JsonTooDeepS {
  std::size_t offset;  // of the bracket that opens level limit + 1
  std::size_t line;    // 1-based
};

// Where the text first opens more than `limit` arrays and objects, or
// nothing. Brackets inside strings do not count. The text need not be valid
// JSON: what the parser will refuse anyway is only scanned.
std::optional<JsonTooDeepS> json_too_deep(std::string_view text, int limit);

}  // namespace Foundation
