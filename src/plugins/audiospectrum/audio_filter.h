#pragma once
// Two-pole resonator (band-pass) used by the music analysis: one per band,
// tuned to the band's centre frequency. The gain is chosen so a sine at the
// centre comes out at roughly its input amplitude, which keeps the envelopes
// of all bands on one scale before they are normalised.
//
// A plain value (copied by value); processing costs three multiplications
// per sample.
namespace AudioSpectrumPlugin {

class AudioFilterC {
public:
  AudioFilterC() = default;
  AudioFilterC(const AudioFilterC&) = default;
  AudioFilterC& operator=(const AudioFilterC&) = default;
  virtual ~AudioFilterC() = default;

  // Tunes the filter to centre frequency `centre` (Hz) at `sample_rate` (Hz,
  // > 0) and clears its state.
  void set(float centre, float sample_rate);
  // Runs one input sample through the filter and returns the output.
  float step(float x) {
    const float y = a1_ * y1_ + gain_ * x + a2_ * y2_;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

  float get_a1() const { return a1_; }
  float get_a2() const { return a2_; }
  float get_gain() const { return gain_; }
  float get_centre() const { return centre_; }

  // Pole radius; closer to 1 makes the pass band narrower and the envelope
  // slower to settle.
  static constexpr float POLE_RADIUS = 0.9950977f;

private:
  float a1_ = 0.0f;
  float a2_ = 0.0f;
  float gain_ = 0.0f;
  float y1_ = 0.0f;
  float y2_ = 0.0f;
  float centre_ = 0.0f;
};

}  // namespace AudioSpectrumPlugin
