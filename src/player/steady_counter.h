#pragma once

#include "player/high_res_counter.h"

namespace Player {

// The process's monotonic clock (std::chrono::steady_clock) in nanoseconds.
class SteadyCounterC final : public HighResCounterI {
public:
  std::uint64_t counter() const override;
  std::uint64_t frequency() const override;
};

}  // namespace Player
