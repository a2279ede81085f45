/*
 * Thin wrappers that pass SDL's performance counter, its frequency and SDL_Delay straight through.
 */
#include "platform/video/performance_counter.h"

#include <SDL.h>

namespace Platform {

std::uint64_t counter_frequency() { return SDL_GetPerformanceFrequency(); }

std::uint64_t counter_value() { return SDL_GetPerformanceCounter(); }

void sleep_ms(std::uint32_t milliseconds) { SDL_Delay(milliseconds); }

}  // namespace Platform
