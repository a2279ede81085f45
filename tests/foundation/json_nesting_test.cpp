/*
 * Tests json_too_deep, which scans text for the first bracket nested deeper than a limit, skipping
 * brackets inside strings and handling escapes, and reports that bracket's byte offset and line.
 */
#include "foundation/json_nesting.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Foundation::json_too_deep;

TEST(JsonNesting, CountsBracketsOutsideStrings) {
  struct CaseS {
    const char* what;
    std::string text;
    int limit;
    std::optional<std::size_t> offset;  // of the bracket too deep
  };
  // In "[[{}]]" with limit 2, the opening brackets reach depths 1, 2 and 3 at offsets 0, 1 and 2,
  // so the '{' at offset 2 is reported.
  const CaseS cases[] = {
      {"at the limit", "[[{}]]", 3, std::nullopt},
      {"one past", "[[{}]]", 2, 2},
      {"siblings do not add up", "[[], [], {}, {\"a\": 1}]", 2, std::nullopt},
      {"brackets in strings", R"(["[[[[", "{{{{"])", 1, std::nullopt},
      {"an escaped quote keeps the string open", R"(["\"[[["])", 1, std::nullopt},
      {"an escaped backslash closes it", R"(["\\", [[]]])", 2, 8},
      {"depth falls back after each closer", "[[]] [[]] [[[]]]", 2, 12},
      {"empty", "", 0, std::nullopt},
      {"a hostile run", std::string(100000, '['), 64, 64},
  };
  for (const CaseS& c : cases) {
    const auto found = json_too_deep(c.text, c.limit);
    // Whether a bracket was found is checked first, so that *c.offset is only read when a bracket
    // is expected.
    ASSERT_EQ(found.has_value(), c.offset.has_value()) << c.what;
    if (found) {
      EXPECT_EQ(found->offset, *c.offset) << c.what;
    }
  }
}

TEST(JsonNesting, SaysTheLine) {
  const auto found = json_too_deep("{\n  \"a\": [\n    [\n      [1]\n    ]\n  ]\n}\n", 3);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->line, 4u);
  EXPECT_EQ(found->offset, 23u);
}

}  // namespace
