#pragma once

#include <cstdint>
#include <vector>

namespace Platform {

// Interleaved PCM samples with their rate and channel count. Sample is
// std::int16_t (full scale ±32767) or float (full scale ±1.0). A plain value:
// it owns its samples; copying copies them.
template <typename Sample>
struct PcmBufferC {
  int sample_rate = 0;
  int channels = 0;
  std::vector<Sample> samples;  // frames() × channels values, frame after frame

  std::int64_t frames() const { return channels > 0 ? static_cast<std::int64_t>(samples.size()) / channels : 0; }
  // Length in whole milliseconds, truncated.
  std::int64_t length_ms() const { return sample_rate > 0 ? frames() * 1000 / sample_rate : 0; }
};

using PcmS16C = PcmBufferC<std::int16_t>;
using PcmF32C = PcmBufferC<float>;

}  // namespace Platform
