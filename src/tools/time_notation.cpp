/*
 * Converts a description node to a tick count in one of three forms, tried in order. A JSON
 * integer is taken as it is, text ending in 's' is read as seconds, and text with a colon is read
 * as bar:beat. The constructor fixes the conversion rates from the scene's tempo once. Every
 * failure goes through node.fail, with the node's own value quoted.
 */
#include "tools/time_notation.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "composition/time_context.h"

namespace Tools {

namespace {

const char* const EXPECTED_TIME = "expected a time: ticks (a whole number), seconds (\"12.5s\") or bar:beat (\"5:1\")";

// Parses the whole text as a finite number; false on anything left over.
bool parse_number(const std::string& text, double& out) {
  // A leading space is refused because strtod would skip it, so " 5" fails. The std::isfinite test
  // refuses "inf" and "nan", which strtod accepts.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return false;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(out);
}

}  // namespace

// A beat is beat_divisions × 256 ticks; 4 divisions give 1024 ticks a beat.
TimeNotationC::TimeNotationC(std::int32_t beats_per_minute, std::int32_t beat_divisions, std::int32_t beats_per_measure)
    : ticks_per_second_(TivaSystem::TimeContextC::ticks_per_second(beats_per_minute, beat_divisions)),
      ticks_per_beat_(static_cast<double>(beat_divisions) * 256.0),
      beats_per_measure_(beats_per_measure) {}

std::int32_t TimeNotationC::to_ticks(const DescriptionNodeC& node, double ticks) const {
  const double rounded = std::round(ticks);
  // Written as a negated range so that NaN fails too. For example, 2.5e9 ticks is refused.
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0))
    node.fail("time " + describe_json(node.json()) + " is outside the tick range of a document");
  return static_cast<std::int32_t>(rounded);
}

std::int32_t TimeNotationC::parse(const DescriptionNodeC& node) const {
  if (node.is_number()) {
    // A bare number with a fraction, such as 1.5, is refused, since bare numbers are ticks only.
    if (!node.json().is_number_integer())
      node.fail(std::string(EXPECTED_TIME) + ", found " + describe_json(node.json()));
    return node.as_int32();
  }
  if (!node.is_string()) node.fail(std::string(EXPECTED_TIME) + ", found " + describe_json(node.json()));
  const std::string text = node.as_string();
  double value = 0.0;
  // The 's' suffix is tested first, so "12.5s" never reaches the colon case. A lone "s" is too
  // short and falls through to the final failure.
  if (text.size() > 1 && text.back() == 's' && parse_number(text.substr(0, text.size() - 1), value)) {
    if (ticks_per_second_ <= 0.0) node.fail("seconds need a scene tempo above 0");
    return to_ticks(node, value * ticks_per_second_);
  }
  const std::size_t colon = text.find(':');
  double bar = 0.0, beat = 0.0;
  if (colon != std::string::npos && parse_number(text.substr(0, colon), bar) &&
      parse_number(text.substr(colon + 1), beat)) {
    // Bars must be whole, but a beat may have a fraction, and a beat past the bar's length is not
    // refused; it runs on into later bars.
    if (bar < 1.0 || bar != std::floor(bar) || beat < 1.0)
      node.fail("musical time \"" + text + "\": bars are whole numbers and bars and beats count from 1");
    // With 4 beats a bar and 1024 ticks a beat, "9:2.5" gives (9−1)×4 + 1.5 = 33.5 beats, or 34304
    // ticks.
    const double beats = (bar - 1.0) * static_cast<double>(beats_per_measure_) + (beat - 1.0);
    return to_ticks(node, beats * ticks_per_beat_);
  }
  node.fail(std::string(EXPECTED_TIME) + ", found " + describe_json(node.json()));
}

}  // namespace Tools
