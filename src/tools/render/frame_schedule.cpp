/*
 * Turns render options into a frame schedule and gives the tick of any frame index k directly.
 * parse_rate reads a rate as a reduced fraction. tick_range and frame_rate validate their
 * arguments and fix the count, the video rate and the start seconds. tick_at maps k according to
 * the kind chosen. Ticks are kept within 0 to the largest int32.
 */
#include "tools/render/frame_schedule.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>

namespace Tools {

namespace {

constexpr std::int64_t TICK_LIMIT = std::numeric_limits<std::int32_t>::max();

// Accepts only decimal digits, so an empty string, '-' or '+' gives nothing. Values above 10^12
// are rejected while reading.
std::optional<std::int64_t> parse_int(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > 1000000000000LL) return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<FrameScheduleC::RateS> FrameScheduleC::parse_rate(const std::string& text) {
  RateS rate;
  // Example: "60000/1001" stays 60000/1001. "29.97" becomes 2997/100. "2.50" becomes 250/100,
  // which reduces to 5/2.
  if (const auto slash = text.find('/'); slash != std::string::npos) {
    const auto num = parse_int(text.substr(0, slash));
    const auto den = parse_int(text.substr(slash + 1));
    if (!num || !den) return std::nullopt;
    rate = {*num, *den};
  } else if (const auto dot = text.find('.'); dot != std::string::npos) {
    const std::string whole = text.substr(0, dot);
    const std::string fraction = text.substr(dot + 1);
    if (fraction.size() > 9) return std::nullopt;
    // ".5" reads its whole part as 0. "25." has an empty fraction and scale 1, which gives 25/1.
    const auto w = parse_int(whole.empty() ? "0" : whole);
    const auto f = parse_int(fraction.empty() ? "0" : fraction);
    if (!w || !f) return std::nullopt;
    std::int64_t scale = 1;
    for (std::size_t i = 0; i < fraction.size(); ++i) scale *= 10;
    rate = {*w * scale + *f, scale};
  } else {
    const auto n = parse_int(text);
    if (!n) return std::nullopt;
    rate = {*n, 1};
  }
  // A zero numerator or denominator ("0", "0/1", "1/0") gives nothing. The rest is reduced by the
  // gcd.
  if (rate.num <= 0 || rate.den <= 0) return std::nullopt;
  const std::int64_t g = std::gcd(rate.num, rate.den);
  return RateS{rate.num / g, rate.den / g};
}

FrameScheduleC FrameScheduleC::single(std::int32_t t) {
  FrameScheduleC s;
  s.first_ = t;
  return s;
}

std::optional<FrameScheduleC> FrameScheduleC::tick_range(std::int64_t first, std::int64_t last, std::int64_t step,
                                                         double ticks_per_second, std::string* error) {
  auto fail = [&](const char* text) {
    if (error) *error = text;
    return std::nullopt;
  };
  if (step <= 0) return fail("--frames: STEP must be at least 1");
  if (last < first) return fail("--frames: LAST must not be before FIRST");
  if (first < 0 || last > TICK_LIMIT) return fail("--frames: ticks must lie between 0 and 2147483647");
  FrameScheduleC s;
  s.kind_ = KindE::RANGE;
  s.first_ = first;
  s.step_ = step;
  // Example: first 0, last 10, step 4 gives ticks 0, 4 and 8, and count 10/4+1 = 3.
  s.count_ = (last - first) / step + 1;
  // ticks_per_second is bpm x divisions x 256 / 60; keep the rate exact
  // when it is a whole number of ticks, which it is for every sane tempo.
  const double tps = ticks_per_second;
  // Whole tps: 1024 with step 2 gives 1024/2, which reduces to 512/1. Otherwise milli-ticks are
  // used: 1234.5678 with step 1 gives 1234568/1000, which reduces to 154321/125.
  if (std::floor(tps) == tps && tps > 0)
    s.rate_ = {static_cast<std::int64_t>(tps), step};
  else
    s.rate_ = {static_cast<std::int64_t>(std::llround(tps * 1000.0)), step * 1000};
  if (const std::int64_t g = std::gcd(s.rate_.num, s.rate_.den); g > 1) {
    s.rate_.num /= g;
    s.rate_.den /= g;
  }
  s.ticks_per_second_ = tps;
  // The music starts at the first tick converted to seconds, or at 0 when tps is not positive.
  s.start_seconds_ = tps > 0 ? static_cast<double>(first) / tps : 0.0;
  return s;
}

std::optional<FrameScheduleC> FrameScheduleC::frame_rate(RateS rate, double from, double to, double ticks_per_second,
                                                         std::string* error) {
  auto fail = [&](const char* text) {
    if (error) *error = text;
    return std::nullopt;
  };
  // Written as a negation so that a NaN `from` is rejected too.
  if (!(from >= 0.0)) return fail("--from must not be negative");
  if (!(to > from)) return fail("--to must be after --from");
  // Only `to` is checked against the tick limit. Every frame's time lies before it.
  if (to * ticks_per_second > static_cast<double>(TICK_LIMIT)) return fail("--to lies beyond the last tick");
  FrameScheduleC s;
  s.kind_ = KindE::RATE;
  s.rate_ = rate;
  s.from_ = from;
  s.ticks_per_second_ = ticks_per_second;
  s.start_seconds_ = from;
  // Frames whose time lies strictly before `to`; the tiny margin keeps a
  // frame that lands exactly on `to` out despite rounding.
  const long double span = (static_cast<long double>(to) - from) * rate.num / rate.den;
  // Example: 25/1 from 0 to 2 gives span 50 and 50 frames, because a frame at exactly 2 s is left
  // out. A `to` of 2.01 gives span 50.25 and 51 frames.
  s.count_ = static_cast<std::int64_t>(std::ceil(span - 1e-9L));
  if (s.count_ < 1) s.count_ = 1;
  return s;
}

std::int32_t FrameScheduleC::tick_at(std::int64_t k) const {
  switch (kind_) {
    case KindE::SINGLE: return static_cast<std::int32_t>(first_);
    // first + k·step never passes the `last` that was checked, for k below count.
    case KindE::RANGE: return static_cast<std::int32_t>(first_ + k * step_);
    case KindE::RATE: {
      // The time comes from k·den/num, not from summed steps. Example: 30000/1001 at k = 30 is
      // 1.001 s, and at 1024 tps that is 1025.024, so tick 1025.
      const long double seconds = static_cast<long double>(from_) + static_cast<long double>(k) * rate_.den / rate_.num;
      // A time that is a whole tick in exact arithmetic must not fall one
      // tick short through rounding.
      return static_cast<std::int32_t>(std::floor(seconds * ticks_per_second_ + 1e-7L));
    }
  }
  // Reached only if kind_ holds none of the three enumerators.
  return 0;
}

}  // namespace Tools
