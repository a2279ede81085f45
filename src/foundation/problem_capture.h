#pragma once
// Holds back the problem texts (Foundation::problem_output) that this
// thread writes while it lives, and keeps them instead, for a caller that
// reports the same problem in its own words: `kelvanto build` stops at a
// shader that does not build and says so once, where the importer would
// have said the demo goes on without it.
//
// Captures nest; the innermost one keeps the texts. Thread-local: other
// threads write as usual. Cost: one string per text kept.
#include <string>
#include <string_view>
#include <vector>

namespace Foundation {

class ProblemCaptureC {
public:
  ProblemCaptureC();
  ~ProblemCaptureC();
  ProblemCaptureC(const ProblemCaptureC&) = delete;
  ProblemCaptureC& operator=(const ProblemCaptureC&) = delete;

  // The texts held back so far, in order.
  const std::vector<std::string>& get_texts() const { return texts_; }

  // problem_output's hook: keeps the text in this thread's innermost
  // capture and answers true, or answers false when there is none.
  static bool keep(std::string_view text);

private:
  ProblemCaptureC* outer_;
  std::vector<std::string> texts_;
};

}  // namespace Foundation
