// Compiler messages renumbered to the file as written, in the forms the
// drivers write them.
#include "glsl/glsl_log.h"

#include <gtest/gtest.h>

namespace {

using DemoEngine::GlslLogC;

TEST(GlslLog, RenumbersEachDriversLineReferences) {
  struct CaseS {
    const char* what;
    const char* log;
    int first_line;
    const char* expected;
  };
  const CaseS cases[] = {
      {"Mesa", "0:4(27): error: `x' undeclared", 3, "f.shader:6(27): error: `x' undeclared"},
      {"NVIDIA", "0(4) : error C1008: undefined variable \"x\"", 3,
       "f.shader(6) : error C1008: undefined variable \"x\""},
      {"most others", "ERROR: 0:4: 'x' : undeclared identifier", 3, "ERROR: f.shader:6: 'x' : undeclared identifier"},
      {"warnings too", "WARNING: 0:1: extension not supported", 10, "WARNING: f.shader:10: extension not supported"},
      {"first line 1 keeps the numbers", "0:12(1): error: syntax error", 1, "f.shader:12(1): error: syntax error"},
      {"every line of a log", "0:1(1): error: a\n0:2(5): error: b\n", 5,
       "f.shader:5(1): error: a\nf.shader:6(5): error: b\n"},
      {"lines without a reference stay", "error: linking failed\n  note: see above", 7,
       "error: linking failed\n  note: see above"},
      {"a number that is no reference stays", "12 errors", 3, "12 errors"},
      {"a half reference stays", "0:abc(1): error", 3, "0:abc(1): error"},
      {"empty log", "", 3, ""},
  };
  // A line without a complete reference to source 0 comes back unchanged.
  for (const CaseS& c : cases) EXPECT_EQ(GlslLogC::relocate(c.log, "f.shader", c.first_line), c.expected) << c.what;
}

}  // namespace
