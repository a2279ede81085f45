#pragma once
// The high-resolution monotonic counter and a coarse sleep.

#include <cstdint>

namespace Platform {

// Ticks per second of `counter_value`; constant for the life of the process.
std::uint64_t counter_frequency();

// Monotonic tick count; only differences are meaningful. Cheap enough to
// read several times per frame. Needs no started window system.
std::uint64_t counter_value();

// Gives up the processor for at least `milliseconds` (the scheduler may add
// about a millisecond; no global timer resolution needs setting here).
void sleep_ms(std::uint32_t milliseconds);

}  // namespace Platform
