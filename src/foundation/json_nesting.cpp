/*
 * Tracks bracket depth in one pass, skipping string contents and the character after each
 * backslash, and stops at the first opener past the limit.
 */
#include "foundation/json_nesting.h"

namespace Foundation {

std::optional<JsonTooDeepS> json_too_deep(std::string_view text, int limit) {
  int depth = 0;
  std::size_t line = 1;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') ++line;
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return JsonTooDeepS{i, line};
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return std::nullopt;
}

}  // namespace Foundation
