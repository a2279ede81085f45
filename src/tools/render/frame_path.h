#pragma once
// Output file names of a render: a plain path, or a printf pattern with one
// integer conversion (%d, %05d, %i ...) that receives the frame's index in
// the render (0, 1, 2, ...). "%%" is a literal percent sign.
//
// Value type; the pattern is checked once, so formatting cannot misuse it.
#include <cstdint>
#include <optional>
#include <string>

namespace Tools {

class FramePathC {
public:
  // Nothing (with the reason in `error`) for a pattern with more than one
  // conversion or a conversion that is not an integer one.
  static std::optional<FramePathC> parse(const std::string& pattern, std::string* error);

  bool has_number() const { return has_number_; }
  std::string format(std::int64_t index) const;

private:
  std::string prefix_;
  std::string spec_;  // e.g. "%05lld", empty without a conversion
  std::string suffix_;
  bool has_number_ = false;
};

}  // namespace Tools
