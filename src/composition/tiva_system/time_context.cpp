#include "composition/tiva_system/time_context.h"

namespace TivaSystem {

TimeContextC::TimeContextC(std::int32_t bpm, std::int32_t divisions, std::int32_t accuracy) {
  set_tempo(bpm, divisions, accuracy);
}

double TimeContextC::ticks_per_second(std::int32_t bpm, std::int32_t divisions) {
  return static_cast<double>(bpm) * static_cast<double>(divisions) * 4.266666666666667;
}

void TimeContextC::set_tempo(std::int32_t bpm, std::int32_t divisions, std::int32_t accuracy) {
  bpm_ = bpm;
  divisions_ = divisions;
  accuracy_ = accuracy;
  ticks_per_second_ = ticks_per_second(bpm, divisions);
  // A zero tempo (a damaged document) gives an infinite tick length rather
  // than a division trap; the clock refuses such a tempo before playing.
  seconds_per_tick_ = 1.0 / ticks_per_second_;
}

double TimeContextC::convert_to_ticks(double value, double units_per_second) const {
  return value / units_per_second * ticks_per_second_;
}

double TimeContextC::convert_from_ticks(double ticks, double units_per_second) const {
  return ticks / ticks_per_second_ * units_per_second;
}

std::int32_t TimeContextC::get_ticks_per_edit_step() const { return accuracy_ > 0 ? 256 / accuracy_ : 256; }

}  // namespace TivaSystem
