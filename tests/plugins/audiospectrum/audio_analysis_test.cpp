// The analysis behind the stored envelopes: band filters and the follower
// that turns their output into 60 level bytes per second.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "plugins/audiospectrum/audio_filter.h"
#include "plugins/audiospectrum/audio_spectrum.h"

namespace {

using AudioSpectrumPlugin::AudioFilterC;
using AudioSpectrumPlugin::AudioSpectrumC;

// A two-pole resonator tuned with centre value f rings at f / 2 Hz.
double resonance(double centre) { return centre / 2.0; }

void add_sine(std::vector<float>& out, std::size_t from, std::size_t to, double hz, double rate, float amp) {
  for (std::size_t i = from; i < to && i < out.size(); ++i)
    out[i] += amp * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
}

// Largest output magnitude once the filter has settled on a steady sine.
float settled_peak(AudioFilterC filter, double hz, double rate, float amp) {
  std::vector<float> x(static_cast<std::size_t>(rate));  // one second
  add_sine(x, 0, x.size(), hz, rate, amp);
  float peak = 0.0f;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const float y = std::fabs(filter.step(x[i]));
    if (i > x.size() / 2) peak = std::max(peak, y);
  }
  return peak;
}

TEST(AudioFilter, PassesItsOwnToneAtUnitGainAndDampsOthers) {
  struct CaseS {
    float centre;
    float rate;
  };
  for (const CaseS c : {CaseS{728.4375f, 44100}, CaseS{6235.9375f, 44100}, CaseS{24823.75f, 44100}, CaseS{2000, 22050},
                        CaseS{9000, 48000}}) {
    AudioFilterC filter;
    filter.set(c.centre, c.rate);
    EXPECT_EQ(filter.get_centre(), c.centre);
    EXPECT_EQ(filter.get_a2(), -0.9902194f);
    const double own = resonance(c.centre);
    const float peak = settled_peak(filter, own, c.rate, 0.5f);
    EXPECT_NEAR(peak, 0.5f, 0.05f) << c.centre;
    // An octave away, up or down, is well below (the pass band is about as
    // wide in Hz for every band, so the lowest bands are the least selective).
    EXPECT_LT(settled_peak(filter, own * 2, c.rate, 0.5f), peak / 3) << c.centre;
    EXPECT_LT(settled_peak(filter, own / 2, c.rate, 0.5f), peak / 3) << c.centre;
  }
}

TEST(AudioFilter, SetClearsTheState) {
  AudioFilterC filter;
  filter.set(1000, 44100);
  for (int i = 0; i < 100; ++i) filter.step(1.0f);
  filter.set(1000, 44100);
  EXPECT_EQ(filter.step(0.0f), 0.0f);
  EXPECT_EQ(filter.step(1.0f), filter.get_gain());
}

TEST(AudioAnalysis, BandCentresSpreadQuadraticallyFrom40) {
  const float expected[] = {40, 728.4375f, 2793.75f, 6235.9375f, 11055, 17250.9375f, 24823.75f, 33773.4375f};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(AudioSpectrumC::get_band_centre(i, 8, 44100), expected[i]) << i;
}

TEST(AudioAnalysis, EachBandFollowsTheToneAtItsFrequency) {
  // Tone A (band 3's) and tone B (band 5's) take turns, a quarter second
  // each: A, B, A, B. Each band normalises to its own tone, so in the second
  // round it reads high while its tone plays and low while the other does.
  constexpr std::uint32_t rate = 44100;
  constexpr int bands = 8;
  const std::size_t quarter = rate / 4;
  std::vector<float> x(4 * quarter);
  const double a = resonance(AudioSpectrumC::get_band_centre(3, bands, rate));
  const double b = resonance(AudioSpectrumC::get_band_centre(5, bands, rate));
  add_sine(x, 0, quarter, a, rate, 0.5f);
  add_sine(x, quarter, 2 * quarter, b, rate, 0.5f);
  add_sine(x, 2 * quarter, 3 * quarter, a, rate, 0.5f);
  add_sine(x, 3 * quarter, 4 * quarter, b, rate, 0.5f);

  AudioSpectrumC s;
  ASSERT_TRUE(s.analyse(bands, x.data(), static_cast<std::uint32_t>(x.size()), rate, 1));
  ASSERT_EQ(s.get_band_count(), bands);
  ASSERT_EQ(s.get_frame_count(), 60u);
  EXPECT_EQ(s.get_source(), 1u);
  for (int band = 0; band < bands; ++band) EXPECT_EQ(s.get_band_data(band)[0], 0) << "frame 0 hears nothing";

  // Mean level over a segment's frames, skipping the first frames where the
  // filters are still ringing from the previous tone.
  auto mean = [&](int band, std::uint32_t first, std::uint32_t last) {
    double sum = 0;
    for (std::uint32_t j = first + 3; j <= last; ++j) sum += s.get_band_data(band)[j];
    return sum / (last - first - 2);
  };
  EXPECT_GT(mean(3, 31, 45), 180.0);
  EXPECT_LT(mean(3, 46, 59), 60.0);
  EXPECT_GT(mean(5, 46, 59), 180.0);
  EXPECT_LT(mean(5, 31, 45), 60.0);
}

TEST(AudioAnalysis, FrameCountAndRefusals) {
  std::vector<float> x(1000, 0.25f);
  AudioSpectrumC s;
  // 1000 samples at 8000 Hz are 7.5 frames.
  ASSERT_TRUE(s.analyse(2, x.data(), 1000, 8000, 9));
  EXPECT_EQ(s.get_frame_count(), 7u);
  const std::uint8_t before = s.get_band_data(1)[6];

  struct CaseS {
    const char* what;
    int bands;
    const float* samples;
    std::uint32_t rate;
    std::uint32_t source;
  };
  const CaseS refused[] = {
      {"no source", 4, x.data(), 8000, 0}, {"no sample rate", 4, x.data(), 0, 9},
      {"no bands", 0, x.data(), 8000, 9},  {"negative bands", -3, x.data(), 8000, 9},
      {"no samples", 4, nullptr, 8000, 9},
  };
  for (const CaseS& c : refused) {
    EXPECT_FALSE(s.analyse(c.bands, c.samples, 1000, c.rate, c.source)) << c.what;
    EXPECT_EQ(s.get_band_count(), 2) << c.what;
    EXPECT_EQ(s.get_band_data(1)[6], before) << c.what;
    EXPECT_EQ(s.get_source(), 9u) << c.what;
  }
  // Too short for a single frame: bands without envelope.
  ASSERT_TRUE(s.analyse(3, x.data(), 100, 8000, 9));
  EXPECT_EQ(s.get_band_count(), 3);
  EXPECT_EQ(s.get_frame_count(), 0u);
}

}  // namespace
