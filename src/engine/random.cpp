/*
 * One shared state steps on every next(); from state 1 the first result is 41, which fraction()
 * turns into 41 / 32767.
 */
#include "engine/random.h"

namespace DemoEngine {

namespace {

std::uint32_t state = Random::INITIAL_STATE;

}  // namespace

int Random::next() {
  state = state * 214013u + 2531011u;
  return static_cast<int>((state >> 16) & 0x7FFFu);
}

float Random::fraction() { return static_cast<float>(next()) / static_cast<float>(MAX_VALUE); }

void Random::reset(std::uint32_t seed) { state = seed; }

}  // namespace DemoEngine
