/*
 * Reads a parsed description through DescriptionNodeC. Each accessor checks the JSON value's kind
 * and range and throws DescriptionErrorC carrying the node's path when they are wrong, so callers
 * can read values without checking each one. Paths grow as nodes step into members ("a.b") and
 * elements ("a[2]"). Messages quote the offending value through describe_json, which stops writing
 * once the text passes DESCRIBE_MAX characters and then cuts it and adds "...".
 */
#include "tools/description/description_node.h"

#include <cmath>
#include <limits>

namespace Tools {

using nlohmann::json;

namespace {

// Characters of a value shown in a message before it is cut.
constexpr std::size_t DESCRIBE_MAX = 60;

// Writes `value` as JSON until `out` is longer than DESCRIBE_MAX. Only the
// start is ever shown, so the value is never serialised whole: that costs
// time and memory for large values and, for deeply nested ones, the stack.
void describe_into(const json& value, std::string& out, int depth) {
  // The test is "more than", so a single token may carry the text past the limit; describe_json
  // cuts the excess.
  if (out.size() > DESCRIBE_MAX) return;
  // Bounds the recursion whatever the input's depth: deeper containers show only as "{...}" or
  // "[...]".
  constexpr int DEEPEST = 8;
  if (value.is_object() || value.is_array()) {
    if (depth >= DEEPEST) {
      out += value.is_object() ? "{...}" : "[...]";
      return;
    }
    out += value.is_object() ? '{' : '[';
    bool first = true;
    // Stops taking elements once the limit is passed; the closing bracket is still added, and it
    // falls in the part describe_json cuts.
    for (auto it = value.begin(); it != value.end() && out.size() <= DESCRIBE_MAX; ++it) {
      if (!first) out += ',';
      first = false;
      // The key is dumped as JSON so quotes and escapes appear. The replace handler swaps bytes
      // that are not UTF-8 instead of throwing while an error message is being built.
      if (value.is_object()) out += json(it.key()).dump(-1, ' ', false, json::error_handler_t::replace) + ':';
      describe_into(*it, out, depth + 1);
    }
    out += value.is_object() ? '}' : ']';
    return;
  }
  const json::string_t* s = value.get_ptr<const json::string_t*>();
  if (s && s->size() > DESCRIBE_MAX) {
    // Takes one character more than the limit, so the text always ends up too long and gets "..."
    // from describe_json. A 1000-character string dumps as 63 characters with its quotes. A cut
    // that splits a multi-byte character is handled by the replace handler.
    out += json(s->substr(0, DESCRIBE_MAX + 1)).dump(-1, ' ', false, json::error_handler_t::replace);
    return;
  }
  out += value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::string describe_json(const json& value) {
  std::string text;
  describe_into(value, text, 0);
  // For example, 70 characters of text become the first 60 followed by "...", 63 in all.
  if (text.size() > DESCRIBE_MAX) text = text.substr(0, DESCRIBE_MAX) + "...";
  return text;
}

namespace {

// Names a value's kind for "found ..." messages that do not quote the value itself.
const char* kind_name(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::object: return "an object";
    case json::value_t::array: return "an array";
    case json::value_t::string: return "a string";
    case json::value_t::boolean: return "true/false";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: return "a number";
    default: return "a value";
  }
}

}  // namespace

// Always throws; the header marks it [[noreturn]], so the as_* readers need no return after
// calling it.
void DescriptionNodeC::fail(const std::string& message) const { throw DescriptionErrorC(path_, message); }

bool DescriptionNodeC::has(const char* key) const { return value_->is_object() && value_->contains(key); }

std::string DescriptionNodeC::member_path(const std::string& key) const {
  // At the root the path is empty, so "tracks" stays "tracks"; under "tracks[0]" it becomes
  // "tracks[0].name".
  return path_.empty() ? key : path_ + "." + key;
}

DescriptionNodeC DescriptionNodeC::at(const char* key) const {
  if (!value_->is_object())
    fail(std::string("expected an object with the field \"") + key + "\", found " + kind_name(*value_));
  // The JSON is const, so a missing key is looked up with find and reported instead of being read.
  auto it = value_->find(key);
  if (it == value_->end()) fail(std::string("missing field \"") + key + "\"");
  return DescriptionNodeC(*it, member_path(key));
}

DescriptionNodeC DescriptionNodeC::item(std::size_t index) const {
  if (!value_->is_array() || index >= value_->size())
    fail("expected an array with an element " + std::to_string(index));
  return DescriptionNodeC((*value_)[index], path_ + "[" + std::to_string(index) + "]");
}

void DescriptionNodeC::expect_object(std::initializer_list<const char*> allowed) const {
  expect_object(std::vector<const char*>(allowed));
}

void DescriptionNodeC::expect_object(const std::vector<const char*>& allowed) const {
  if (!value_->is_object()) fail(std::string("expected an object, found ") + kind_name(*value_));
  // Each member is checked against the whole list. The first unknown one throws with its own path,
  // and the message lists every allowed name.
  for (auto it = value_->begin(); it != value_->end(); ++it) {
    bool known = false;
    for (const char* a : allowed) known = known || it.key() == a;
    if (known) continue;
    std::string list;
    for (const char* a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
    throw DescriptionErrorC(member_path(it.key()), "unknown field (expected one of: " + list + ")");
  }
}

void DescriptionNodeC::expect_array(int count) const {
  if (!value_->is_array()) fail(std::string("expected an array, found ") + kind_name(*value_));
  if (count >= 0 && value_->size() != static_cast<std::size_t>(count))
    fail("expected an array of " + std::to_string(count) + " elements, found " + std::to_string(value_->size()));
}

std::int32_t DescriptionNodeC::as_int32() const {
  if (value_->is_number_integer()) {
    // nlohmann stores parsed non-negative integers as unsigned, so each storage kind is
    // range-checked separately. 3000000000 is unsigned and above INT32_MAX, so it gets the range
    // message. 1.0 is a float, so it gets "expected a whole number".
    if (value_->is_number_unsigned()) {
      const auto v = value_->get<std::uint64_t>();
      if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return static_cast<std::int32_t>(v);
    } else {
      const auto v = value_->get<std::int64_t>();
      if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
        return static_cast<std::int32_t>(v);
    }
    fail("expected a whole number from -2147483648 to 2147483647, found " + describe_json(*value_));
  }
  fail(std::string("expected a whole number, found ") + describe_json(*value_));
}

std::uint32_t DescriptionNodeC::as_uint32() const {
  if (value_->is_number_integer()) {
    // The sign is tested before reading as uint64_t, so -1 is rejected as negative rather than
    // through its wrapped value.
    const bool negative = !value_->is_number_unsigned() && value_->get<std::int64_t>() < 0;
    if (!negative && value_->get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max())
      return static_cast<std::uint32_t>(value_->get<std::uint64_t>());
    fail("expected a whole number from 0 to 4294967295, found " + describe_json(*value_));
  }
  fail(std::string("expected a whole number from 0 to 4294967295, found ") + describe_json(*value_));
}

double DescriptionNodeC::as_double() const {
  if (value_->is_number()) return value_->get<double>();
  if (value_->is_string()) {
    const std::string& s = value_->get_ref<const std::string&>();
    if (s == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (s == "inf") return std::numeric_limits<double>::infinity();
    if (s == "-inf") return -std::numeric_limits<double>::infinity();
  }
  fail(std::string("expected a number, found ") + describe_json(*value_));
}

float DescriptionNodeC::as_float() const {
  const double d = as_double();
  // "nan" and the infinities pass through. A finite value beyond float's range, such as 1e39,
  // fails instead of becoming infinity.
  if (std::isfinite(d) && std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
    fail("number " + describe_json(*value_) + " is too large for a 32-bit float");
  return static_cast<float>(d);
}

bool DescriptionNodeC::as_bool() const {
  if (!value_->is_boolean()) fail(std::string("expected true or false, found ") + describe_json(*value_));
  return value_->get<bool>();
}

std::string DescriptionNodeC::as_string() const {
  if (value_->is_string()) return value_->get<std::string>();
  // Texts that are not UTF-8 (which a JSON string must be) as their bytes.
  if (value_->is_object() && value_->size() == 1 && value_->contains("hex")) {
    const nlohmann::json& hex = (*value_)["hex"];
    const auto digit = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    if (hex.is_string()) {
      const std::string& digits = hex.get_ref<const std::string&>();
      std::string bytes;
      // An odd number of digits fails. "4a" gives one byte, 4*16+10 = 74; a bad digit sets ok
      // false and the partly built bytes are dropped.
      bool ok = digits.size() % 2 == 0;
      for (std::size_t i = 0; ok && i < digits.size(); i += 2) {
        const int hi = digit(digits[i]), lo = digit(digits[i + 1]);
        ok = hi >= 0 && lo >= 0;
        bytes += static_cast<char>(hi * 16 + lo);
      }
      if (ok) return bytes;
    }
    // Reached for a non-string "hex" or bad digits; the error path names the "hex" member.
    DescriptionNodeC(hex, member_path("hex")).fail("expected pairs of hexadecimal digits, found " + describe_json(hex));
  }
  fail(std::string("expected a string, found ") + describe_json(*value_));
}

void DescriptionNodeC::as_floats(float* out, int count) const {
  if (!value_->is_array() || value_->size() != static_cast<std::size_t>(count))
    fail("expected an array of " + std::to_string(count) + " numbers, found " + describe_json(*value_));
  // Each element is read through item, so an out-of-range number is reported at its own path, such
  // as "color[2]".
  for (int i = 0; i < count; ++i) out[i] = item(static_cast<std::size_t>(i)).as_float();
}

}  // namespace Tools
