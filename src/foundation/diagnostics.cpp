#include "foundation/diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/problem_capture.h"

namespace Foundation {

namespace {

void write_line(std::string_view text) {
  // One write per text keeps lines whole when another writer shares stderr.
  std::string line(text);
  if (line.empty() || line.back() != '\n') {
    line.push_back('\n');
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

void debug_output(std::string_view text) {
  if (std::getenv("KELVANTO_DEBUG") == nullptr) {
    return;
  }
  write_line(text);
}

void problem_output(std::string_view text) {
  if (!ProblemCaptureC::keep(text)) write_line(text);
}

}  // namespace Foundation
