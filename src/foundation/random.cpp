/*
 * Advances one process-wide 32-bit state per call; from state 1, the first next() makes the state
 * 2745024 and returns 41.
 */
#include "foundation/random.h"

namespace Foundation {

namespace {

std::uint32_t state = RandomC::INITIAL_STATE;

}  // namespace

int RandomC::next() {
  state = state * 214013u + 2531011u;
  return static_cast<int>((state >> 16) & 0x7FFFu);
}

float RandomC::fraction() { return static_cast<float>(next()) / static_cast<float>(MAX_VALUE); }

void RandomC::reset(std::uint32_t seed) { state = seed; }

}  // namespace Foundation
