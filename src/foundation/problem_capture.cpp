/*
 * Chains captures per thread: each constructor pushes itself as innermost and each destructor
 * restores the outer one, so captures must end in reverse order.
 */
#include "foundation/problem_capture.h"

namespace Foundation {

namespace {

thread_local ProblemCaptureC* innermost = nullptr;

}  // namespace

ProblemCaptureC::ProblemCaptureC() : outer_(innermost) { innermost = this; }

ProblemCaptureC::~ProblemCaptureC() { innermost = outer_; }

bool ProblemCaptureC::keep(std::string_view text) {
  if (!innermost) return false;
  innermost->texts_.emplace_back(text);
  return true;
}

}  // namespace Foundation
