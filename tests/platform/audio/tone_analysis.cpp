/*
 * Helpers for the audio tests: fixture paths under the build-time fixture directory, whole-file
 * byte reads, 16-bit to float conversion, and a single-tone amplitude meter that takes interleaved
 * float samples such as to_float returns.
 */
#include "tone_analysis.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>

namespace AudioTest {

std::string fixture(const std::string& name) { return std::string(KELVANTO_AUDIO_FIXTURE_DIR) + "/" + name; }

std::vector<unsigned char> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double tone_amplitude(const Platform::PcmF32C& pcm, int channel, double frequency) {
  const std::int64_t frames = pcm.frames();
  // Skips the first and last quarter, e.g. 1000 frames give begin 250 and count 500, so frames 250
  // to 749 are measured.
  const std::int64_t begin = frames / 4;
  const std::int64_t count = frames / 2;
  if (count <= 0) return 0.0;
  double re = 0.0;
  double im = 0.0;
  const double step = 2.0 * std::numbers::pi * frequency / pcm.sample_rate;
  for (std::int64_t i = 0; i < count; ++i) {
    const double s = pcm.samples[static_cast<std::size_t>((begin + i) * pcm.channels + channel)];
    re += s * std::cos(step * static_cast<double>(i));
    im -= s * std::sin(step * static_cast<double>(i));
  }
  // A sine of amplitude A gathers about A*count/2 in the bin, so scaling by 2/count reads 1.0 at
  // full scale.
  return 2.0 * std::hypot(re, im) / static_cast<double>(count);
}

Platform::PcmF32C to_float(const Platform::PcmS16C& pcm) {
  Platform::PcmF32C out;
  out.sample_rate = pcm.sample_rate;
  out.channels = pcm.channels;
  out.samples.reserve(pcm.samples.size());
  // Dividing by 32767 maps 32767 to 1.0 and -32768 just below -1.0.
  for (std::int16_t s : pcm.samples) out.samples.push_back(static_cast<float>(s) / 32767.0f);
  return out;
}

}  // namespace AudioTest
