/*
 * Converts PCM buffers between float and 16 bit, between channel layouts and between sample rates.
 * Each function builds a new buffer and leaves its input untouched. resample feeds a syn123 handle
 * in blocks, and the handle's unique_ptr frees it on every return.
 */
#include "platform/audio/pcm_convert.h"

#include <syn123.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace Platform {

PcmS16C to_s16(const PcmF32C& in) {
  PcmS16C out;
  out.sample_rate = in.sample_rate;
  out.channels = in.channels;
  out.samples.resize(in.samples.size());
  std::transform(in.samples.begin(), in.samples.end(), out.samples.begin(), [](float s) {
    const float clipped = std::clamp(s, -1.0f, 1.0f);
    // Example: 0.5 × 32767 = 16383.5 rounds to 16384 in the default rounding mode. 1.5 clips to
    // 32767, and -32768 is never produced.
    return static_cast<std::int16_t>(std::lrint(clipped * 32767.0f));
  });
  return out;
}

PcmF32C mix_to_mono(const PcmF32C& in) {
  PcmF32C out;
  out.sample_rate = in.sample_rate;
  // Zero channels stay zero; a buffer with one or zero channels is copied as it is.
  out.channels = in.channels > 0 ? 1 : 0;
  if (in.channels <= 1) {
    out.samples = in.samples;
    return out;
  }
  const std::int64_t frames = in.frames();
  const auto channels = static_cast<std::size_t>(in.channels);
  out.samples.resize(static_cast<std::size_t>(frames));
  // Example: the stereo frame (0.2, 0.6) sums to 0.8, and 0.8 times 0.5 gives 0.4.
  const float scale = 1.0f / static_cast<float>(in.channels);
  for (std::size_t f = 0; f < out.samples.size(); ++f) {
    float sum = 0.0f;
    for (std::size_t c = 0; c < channels; ++c) sum += in.samples[f * channels + c];
    out.samples[f] = sum * scale;
  }
  return out;
}

PcmF32C to_stereo(const PcmF32C& in) {
  PcmF32C out;
  out.sample_rate = in.sample_rate;
  if (in.channels <= 0) return out;
  out.channels = 2;
  if (in.channels == 2) {
    out.samples = in.samples;
    return out;
  }
  const auto frames = static_cast<std::size_t>(in.frames());
  const auto channels = static_cast<std::size_t>(in.channels);
  out.samples.resize(frames * 2);
  for (std::size_t f = 0; f < frames; ++f) {
    const float left = in.samples[f * channels];
    out.samples[2 * f] = left;
    // The stride is the full channel count, so channels 2 and up are dropped.
    out.samples[2 * f + 1] = channels == 1 ? left : in.samples[f * channels + 1];
  }
  return out;
}

namespace {

struct Syn123Deleter {
  void operator()(syn123_handle* handle) const { syn123_del(handle); }
};

}  // namespace

PcmF32C resample(const PcmF32C& in, int target_rate) {
  PcmF32C out;
  out.channels = in.channels;
  out.sample_rate = target_rate;
  // Matching rates copy through before any other check, even with zero channels.
  if (in.sample_rate == target_rate) {
    out.samples = in.samples;
    return out;
  }
  const std::int64_t in_frames = in.frames();
  if (in_frames == 0) return out;
  if (in.sample_rate <= 0 || target_rate <= 0 || in.channels <= 0) {
    out.sample_rate = 0;
    return out;
  }

  int error = 0;
  std::unique_ptr<syn123_handle, Syn123Deleter> handle(
      syn123_new(in.sample_rate, in.channels, MPG123_ENC_FLOAT_32, 0, &error));
  if (!handle || syn123_setup_resample(handle.get(), in.sample_rate, target_rate, in.channels, 0, 0) != SYN123_OK) {
    out.sample_rate = 0;
    return out;
  }

  // The resampler is fed in blocks: its input per call is bounded, and the
  // output buffer for one block is sized by its own worst-case count.
  const std::size_t block = std::min<std::size_t>(65536, syn123_resample_maxincount(in.sample_rate, target_rate));
  const std::size_t block_out = syn123_resample_count(in.sample_rate, target_rate, block);
  const auto channels = static_cast<std::size_t>(in.channels);
  const off_t total = syn123_resample_total(in.sample_rate, target_rate, in_frames);
  if (block == 0 || block_out == 0) {
    out.sample_rate = 0;
    return out;
  }
  // total only sizes the reservation; the real length is what the blocks produce.
  out.samples.reserve(total > 0 ? static_cast<std::size_t>(total) * channels : 0);

  // syn123_resample takes non-const buffers; the input is copied per block.
  std::vector<float> src(block * channels);
  std::vector<float> dst(block_out * channels);
  std::size_t done = 0;
  const auto frames = static_cast<std::size_t>(in_frames);
  while (done < frames) {
    const std::size_t n = std::min(block, frames - done);
    std::copy_n(in.samples.begin() + static_cast<std::ptrdiff_t>(done * channels), n * channels, src.begin());
    const std::size_t produced = syn123_resample(handle.get(), dst.data(), src.data(), n);
    out.samples.insert(out.samples.end(), dst.begin(), dst.begin() + static_cast<std::ptrdiff_t>(produced * channels));
    done += n;
  }
  return out;
}

}  // namespace Platform
