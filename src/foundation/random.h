#pragma once
// The player's random numbers: one linear congruential generator for the
// whole process (state × 214013 + 2531011 modulo 2³², result bits 16..30),
// starting from state 1 and never reseeded by the player. Random-modulated
// float parameters, the image effect's jitter, light particles and particle
// fountains all draw from this one sequence, so a demo that combines them
// comes out the same on every run, and the same as where it was made.
//
// Rendering thread only (all its users draw there); no locks.
#include <cstdint>

namespace Foundation {

class RandomC {
public:
  static constexpr std::uint32_t INITIAL_STATE = 1;
  static constexpr int MAX_VALUE = 0x7FFF;

  // 0 .. 32767.
  static int next();
  // next() / 32767: a value in [0, 1].
  static float fraction();
  // Starts the sequence again from `state`. The player never does; tests
  // and tools that want the sequence of a fresh run do.
  static void reset(std::uint32_t state = INITIAL_STATE);
};

}  // namespace Foundation
