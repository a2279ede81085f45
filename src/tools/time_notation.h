#pragma once
// Times in a description: ticks (a whole number), seconds ("12.5s") or
// musical time ("bar:beat", both counted from 1, the beat may have a
// fraction: "9:2.5"). Seconds and musical time are converted with the
// scene's tempo and rounded to the nearest tick; a beat is exactly
// beat divisions x 256 ticks, so whole beats convert without rounding.
#include <cstdint>

#include "tools/description_node.h"

namespace Tools {

class TimeNotationC {
public:
  TimeNotationC(std::int32_t beats_per_minute, std::int32_t beat_divisions, std::int32_t beats_per_measure);

  // Fails with the node's path when the value is none of the three forms or
  // lies outside the int32 tick range.
  std::int32_t parse(const DescriptionNodeC& node) const;

  double get_ticks_per_second() const { return ticks_per_second_; }
  double get_ticks_per_beat() const { return ticks_per_beat_; }

private:
  std::int32_t to_ticks(const DescriptionNodeC& node, double ticks) const;

  double ticks_per_second_;
  double ticks_per_beat_;
  std::int32_t beats_per_measure_;
};

}  // namespace Tools
