#pragma once
// Progress of everything that comes before the first frame, as one
// fraction that only grows: reading (or building) the document, opening the
// music, then preparing textures and programs. Each step reports its own
// 0..1; the steps share the whole bar in fixed parts.
//
// The show function is called when the shown value moves by a visible
// amount (half a percent) or the step changes, and once more at 1 by
// finish(), so a caller may present a whole frame each time. One thread;
// the show function is the caller's and runs inside report().
#include <functional>
#include <string>

namespace Player {

class LoadProgressC {
public:
  enum class StepE { LOAD, MUSIC, PREPARE };
  using ShowF = std::function<void(float fraction, const std::string& caption)>;

  // `what` names the document in the first step's caption.
  LoadProgressC(ShowF show, std::string what);

  // `fraction` (clamped to 0..1) of `step` is done. A step reported after a
  // later one, or a smaller fraction than before, never moves the bar back.
  void report(StepE step, float fraction);
  void finish();

  float value() const { return value_; }
  static std::string caption_of(StepE step, const std::string& what);

private:
  ShowF show_;
  std::string what_;
  float value_ = 0.0f;
  float shown_ = -1.0f;
  StepE step_ = StepE::LOAD;
};

}  // namespace Player
