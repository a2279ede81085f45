#include "plugins/audiospectrum/audio_filter.h"

#include <cmath>

namespace AudioSpectrumPlugin {

namespace {
// Single precision throughout: envelopes computed elsewhere with these very
// constants must come out byte for byte the same here.
constexpr float PI_F = 3.1415927f;
// -R^2 and 1 - R, kept as the rounded constants existing envelopes were made
// with rather than recomputed from R.
constexpr float A2 = -0.9902194f;
constexpr float ONE_MINUS_R = 0.004902303f;
}  // namespace

void AudioFilterC::set(float centre, float sample_rate) {
  const float c = std::cos(centre * PI_F / sample_rate);
  const float r = POLE_RADIUS;
  a1_ = 2.0f * c * r;
  a2_ = A2;
  gain_ = std::sqrt((r + 2.0f - 4.0f * c * c) * r + 1.0f) * ONE_MINUS_R;
  y1_ = 0.0f;
  y2_ = 0.0f;
  centre_ = centre;
}

}  // namespace AudioSpectrumPlugin
