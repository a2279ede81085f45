/*
 * Maps each step's own 0..1 onto a fixed share of one bar that never moves back, and calls the
 * show function only for a new step, a visible change or the final 1.
 */
#include "player/load_progress.h"

#include <algorithm>

namespace Player {

namespace {

// The bar's parts. Preparing is where textures upload and programs
// compile, usually the longest part; the music is decoded in one go.
struct PartS {
  float start;
  float end;
};
PartS part_of(LoadProgressC::StepE step) {
  switch (step) {
    case LoadProgressC::StepE::LOAD: return {0.0f, 0.45f};
    case LoadProgressC::StepE::MUSIC: return {0.45f, 0.5f};
    case LoadProgressC::StepE::PREPARE: break;
  }
  return {0.5f, 1.0f};
}

constexpr float VISIBLE_STEP = 0.005f;

}  // namespace

LoadProgressC::LoadProgressC(ShowF show, std::string what) : show_(std::move(show)), what_(std::move(what)) {}

std::string LoadProgressC::caption_of(StepE step, const std::string& what) {
  switch (step) {
    case StepE::LOAD: return what.empty() ? "Loading" : "Loading " + what;
    case StepE::MUSIC: return "Opening the music";
    case StepE::PREPARE: break;
  }
  return "Preparing textures and programs";
}

void LoadProgressC::report(StepE step, float fraction) {
  const PartS part = part_of(step);
  const float within = std::clamp(fraction, 0.0f, 1.0f);
  // A LOAD report at 0.9 after that computes 0.405, and the bar stays at 0.475.
  const float value = std::max(value_, part.start + (part.end - part.start) * within);
  // The caption only moves to a step whose share starts no earlier, so a late LOAD report keeps
  // "Opening the music".
  const bool new_step = step != step_ && part.start >= part_of(step_).start;
  if (new_step) step_ = step;
  value_ = value;
  // shown_ starts at -1, so the first report always shows; after that the value must move 0.005
  // past what was last shown.
  if (show_ && (new_step || shown_ < 0.0f || value_ - shown_ >= VISIBLE_STEP)) {
    shown_ = value_;
    show_(value_, caption_of(step_, what_));
  }
}

void LoadProgressC::finish() {
  step_ = StepE::PREPARE;
  value_ = 1.0f;
  // No second call when 1 has already been shown.
  if (shown_ < 1.0f && show_) {
    shown_ = 1.0f;
    show_(1.0f, caption_of(step_, what_));
  }
}

}  // namespace Player
