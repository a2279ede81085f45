/*
 * Splits an output pattern once into prefix, conversion spec and suffix, so format() gives
 * snprintf only a spec that parse built itself. A spec is flags, at most three width digits, then
 * "lld". For example, "f%05d.png" gives prefix "f", spec "%05lld" and suffix ".png", and format(7)
 * yields "f00007.png".
 */
#include "tools/render/frame_path.h"

#include <cstdio>

namespace Tools {

std::optional<FramePathC> FramePathC::parse(const std::string& pattern, std::string* error) {
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return std::nullopt;
  };
  FramePathC path;
  std::string* part = &path.prefix_;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c != '%') {
      *part += c;
      continue;
    }
    // "%%" is stored as one '%'. Prefix and suffix are concatenated, never passed to printf, so
    // they need no escape.
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      *part += '%';
      ++i;
      continue;
    }
    if (path.has_number_) return fail("output pattern '" + pattern + "' has more than one % conversion");
    std::size_t j = i + 1;
    std::string flags;
    while (j < pattern.size() && (pattern[j] == '0' || pattern[j] == '-' || pattern[j] == '+' || pattern[j] == ' '))
      flags += pattern[j++];
    std::string width;
    while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && width.size() < 3) width += pattern[j++];
    if (j >= pattern.size() || (pattern[j] != 'd' && pattern[j] != 'i' && pattern[j] != 'u'))
      return fail("output pattern '" + pattern + "' may only hold an integer conversion such as %05d");
    path.spec_ = "%" + flags + width + "lld";
    path.has_number_ = true;
    part = &path.suffix_;
    i = j;
  }
  return path;
}

std::string FramePathC::format(std::int64_t index) const {
  // Without a conversion, every frame gets the same name.
  if (!has_number_) return prefix_;
  char number[64];
  std::snprintf(number, sizeof number, spec_.c_str(), static_cast<long long>(index));
  return prefix_ + number + suffix_;
}

}  // namespace Tools
