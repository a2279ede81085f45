#pragma once
// A position inside a parsed description: the JSON value plus the path that
// leads to it, so every value read through it can say where it came from
// when it is not what was expected. Reading never changes the JSON.
//
// Numbers: integers must be whole and inside the target type's range;
// floats accept any JSON number and the strings "nan", "inf" and "-inf"
// (JSON has no literal for them, the exporter writes them so).
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/description/description_error.h"

namespace Tools {

class DescriptionNodeC {
public:
  // The node does not own the JSON, which must outlive it.
  DescriptionNodeC(const nlohmann::json& value, std::string path) : value_(&value), path_(std::move(path)) {}

  const nlohmann::json& json() const { return *value_; }
  const std::string& path() const { return path_; }

  bool has(const char* key) const;
  // The member; fails when it is missing (or this is not an object).
  DescriptionNodeC at(const char* key) const;
  DescriptionNodeC item(std::size_t index) const;
  // The member's path even when it is absent (for messages).
  std::string member_path(const std::string& key) const;

  bool is_object() const { return value_->is_object(); }
  bool is_array() const { return value_->is_array(); }
  bool is_string() const { return value_->is_string(); }
  bool is_number() const { return value_->is_number(); }
  bool is_null() const { return value_->is_null(); }
  std::size_t size() const { return value_->size(); }

  // Fails unless this is an object whose members are all in `allowed`, so a
  // misspelt field is reported instead of silently ignored.
  void expect_object(std::initializer_list<const char*> allowed) const;
  void expect_object(const std::vector<const char*>& allowed) const;
  // Fails unless this is an array (of `count` elements when count >= 0).
  void expect_array(int count = -1) const;

  std::int32_t as_int32() const;
  std::uint32_t as_uint32() const;
  float as_float() const;
  double as_double() const;
  bool as_bool() const;
  // A JSON string, or {"hex": "..."}: the bytes of a text that is not
  // UTF-8 (what export writes for such texts from a document).
  std::string as_string() const;
  // `count` floats from an array of exactly that many numbers.
  void as_floats(float* out, int count) const;

  [[noreturn]] void fail(const std::string& message) const;

private:
  const nlohmann::json* value_;
  std::string path_;
};

// The text of a JSON value for messages, cut to a readable length.
std::string describe_json(const nlohmann::json& value);

}  // namespace Tools
