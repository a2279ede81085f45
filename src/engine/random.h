#pragma once
// The engine's random numbers: one linear congruential generator for the
// whole process (state × 214013 + 2531011 modulo 2³², result bits 16..30),
// starting from state 1. Light particles and particle fountains draw from
// the same sequence, so a demo's particles come out the same on every run.
// It is separate from the C library's rand(), which parameters and the
// image effect use.
//
// Rendering thread only; no locks.
#include <cstdint>

namespace DemoEngine {

class Random {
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

}  // namespace DemoEngine
