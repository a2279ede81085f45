/*
 * Presents std::chrono::steady_clock as a high-resolution counter: counter() converts the time
 * since the clock's epoch to nanoseconds, so frequency() is fixed at one billion.
 */
#include "player/steady_counter.h"

#include <chrono>

namespace Player {

std::uint64_t SteadyCounterC::counter() const {
  const auto since_origin = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_origin).count());
}

std::uint64_t SteadyCounterC::frequency() const { return 1'000'000'000; }

}  // namespace Player
