#pragma once

#include "platform/audio/pcm_buffer.h"

#include <string>
#include <vector>

namespace AudioTest {

// Path of a tone encoded at build time (see CMakeLists.txt).
std::string fixture(const std::string& name);
std::vector<unsigned char> read_bytes(const std::string& path);

// Amplitude of the `frequency` Hz component of one channel over the middle
// half of the buffer (single-bin DFT); a full-scale sine reads 1.0.
double tone_amplitude(const Platform::PcmF32C& pcm, int channel, double frequency);
Platform::PcmF32C to_float(const Platform::PcmS16C& pcm);

}  // namespace AudioTest
