#pragma once

#include "platform/audio/pcm_buffer.h"

// Sample-format, channel and rate conversions between decoded streams and
// what the outputs and the analysis want. All of them work on whole buffers
// in memory and cost time linear in the number of samples.

namespace Platform {

// Float to 16 bit: clipped to ±1.0, scaled by 32767, rounded to nearest.
PcmS16C to_s16(const PcmF32C& in);

// Mono mix: the mean of each frame's channels. A mono input is copied.
PcmF32C mix_to_mono(const PcmF32C& in);

// Stereo: mono is duplicated on both sides, stereo copied; for more than two
// channels the first two are kept. Returns an empty buffer for 0 channels.
PcmF32C to_stereo(const PcmF32C& in);

// Sample-rate conversion with mpg123's companion resampler (a low-latency
// filter of more than 100 dB dynamic range; its delay is a few samples, far
// below a millisecond). Returns a copy when the rates already match, an empty
// buffer with the target rate when the input is empty, and an empty buffer
// with sample_rate 0 when the rates cannot be converted.
PcmF32C resample(const PcmF32C& in, int target_rate);

}  // namespace Platform
