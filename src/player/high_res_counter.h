#pragma once

#include <cstdint>

namespace Player {

// A monotonic high-resolution counter: counter() / frequency() is seconds
// since an arbitrary fixed origin. Implementations: SteadyCounterC, and fakes
// in tests. Both calls are cheap.
class HighResCounterI {
public:
  virtual ~HighResCounterI() = default;
  virtual std::uint64_t counter() const = 0;
  // Counts per second; never 0.
  virtual std::uint64_t frequency() const = 0;
};

}  // namespace Player
