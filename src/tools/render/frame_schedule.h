#pragma once
// Which composition times a file render draws: one time, a tick range with
// a step, or a frame rate over a span of seconds. Frame k's time is computed
// from k directly (never by adding steps), so long renders do not drift.
//
// Value type; cheap to copy. Times are ticks (int32), as everywhere else.
#include <cstdint>
#include <optional>
#include <string>

namespace Tools {

class FrameScheduleC {
public:
  // A frame rate as an exact fraction, e.g. 60000/1001.
  struct RateS {
    std::int64_t num = 0;
    std::int64_t den = 1;
    double value() const { return static_cast<double>(num) / static_cast<double>(den); }
  };

  // "25", "29.97" or "60000/1001"; nothing for anything else or a rate <= 0.
  // Decimal forms are kept exact (29.97 is 2997/100).
  static std::optional<RateS> parse_rate(const std::string& text);

  // One frame at tick t.
  static FrameScheduleC single(std::int32_t t);
  // Ticks first, first + step, ... up to and including last. Nothing when
  // step <= 0 or last < first; `error` says why.
  static std::optional<FrameScheduleC> tick_range(std::int64_t first, std::int64_t last, std::int64_t step,
                                                  double ticks_per_second, std::string* error);
  // Frame k at from + k / rate seconds, for every such time before `to`
  // seconds; its tick is that time x ticks_per_second, truncated. Nothing
  // when from < 0, to <= from or a tick would not fit in 32 bits.
  static std::optional<FrameScheduleC> frame_rate(RateS rate, double from, double to, double ticks_per_second,
                                                  std::string* error);

  std::int64_t count() const { return count_; }
  std::int32_t tick_at(std::int64_t k) const;
  // Frames per second of the sequence (for a video); a single frame says 1.
  const RateS& rate() const { return rate_; }
  // Seconds of the first frame, where the music has to start.
  double start_seconds() const { return start_seconds_; }

private:
  enum class KindE { SINGLE, RANGE, RATE };
  KindE kind_ = KindE::SINGLE;
  std::int64_t count_ = 1;
  std::int64_t first_ = 0;
  std::int64_t step_ = 1;
  RateS rate_{1, 1};
  double from_ = 0.0;
  double ticks_per_second_ = 0.0;
  double start_seconds_ = 0.0;
};

}  // namespace Tools
