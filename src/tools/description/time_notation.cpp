/*
 * Reads times written as ticks, seconds or bar:beat and converts them to int32 ticks with a tempo
 * fixed at construction; format_bar_beat writes ticks back as bar:beat. parse and parse_text both
 * funnel into parse_json, which picks the form. Every converted value then passes through to_ticks
 * for rounding and the range check. parse reports failure through the node, parse_text through the
 * error string.
 */
#include "tools/description/time_notation.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "composition/scene.h"
#include "composition/tiva_system/time_context.h"

namespace Tools {

namespace {

const char* const EXPECTED_TIME = "expected a time: ticks (a whole number), seconds (\"12.5s\") or bar:beat (\"5:1\")";

// Parses the whole text as a finite number; false on anything left over.
bool parse_number(const std::string& text, double& out) {
  // strtod would skip leading whitespace on its own, so it is refused here; trailing text leaves
  // `end` short of the string's end, so "12.5x" fails.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return false;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(out);
}

// A whole number of ticks, written as digits with an optional sign.
bool is_integer_text(const std::string& text) {
  // The sign is optional, but a lone "-" or "+" fails because at least one digit must follow it.
  const std::size_t start = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  return text.size() > start && text.find_first_not_of("0123456789", start) == std::string::npos;
}

}  // namespace

TimeNotationC::TimeNotationC(std::int32_t beats_per_minute, std::int32_t beat_divisions, std::int32_t beats_per_measure)
    : ticks_per_second_(TivaSystem::TimeContextC::ticks_per_second(beats_per_minute, beat_divisions)),
      ticks_per_beat_(static_cast<double>(beat_divisions) * 256.0),
      beats_per_measure_(beats_per_measure) {}

TimeNotationC TimeNotationC::for_scene(const Composition::SceneC& scene) {
  return TimeNotationC(scene.get_beats_per_minute(), scene.get_beat_divisions(), scene.get_beats_per_measure());
}

bool TimeNotationC::to_ticks(const nlohmann::json& value, double ticks, std::int32_t& out, std::string& error) const {
  const double rounded = std::round(ticks);
  // The negated form makes NaN fail as well; the bounds are the int32 limits, checked after
  // rounding.
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) {
    error = "time " + describe_json(value) + " is outside the tick range of a document";
    return false;
  }
  out = static_cast<std::int32_t>(rounded);
  return true;
}

bool TimeNotationC::parse_json(const nlohmann::json& value, std::int32_t& ticks, std::string& error) const {
  if (value.is_number()) {
    // A JSON float such as 12.5 is refused; seconds must be written as a string with an "s"
    // suffix.
    if (!value.is_number_integer()) {
      error = std::string(EXPECTED_TIME) + ", found " + describe_json(value);
      return false;
    }
    // Unsigned values are read as uint64 so ones above the int64 maximum do not wrap; they then
    // fail the range check in to_ticks.
    const double whole = value.is_number_unsigned() ? static_cast<double>(value.get<std::uint64_t>())
                                                    : static_cast<double>(value.get<std::int64_t>());
    return to_ticks(value, whole, ticks, error);
  }
  if (!value.is_string()) {
    error = std::string(EXPECTED_TIME) + ", found " + describe_json(value);
    return false;
  }
  const std::string text = value.get<std::string>();
  double number = 0.0;
  // The length test keeps a bare "s" from being read as seconds; "12.5s" gives 12.5 ×
  // ticks_per_second_ before rounding.
  if (text.size() > 1 && text.back() == 's' && parse_number(text.substr(0, text.size() - 1), number)) {
    if (ticks_per_second_ <= 0.0) {
      error = "seconds need a scene tempo above 0";
      return false;
    }
    return to_ticks(value, number * ticks_per_second_, ticks, error);
  }
  const std::size_t colon = text.find(':');
  double bar = 0.0, beat = 0.0;
  if (colon != std::string::npos && parse_number(text.substr(0, colon), bar) &&
      parse_number(text.substr(colon + 1), beat)) {
    // Bars must be whole and at least 1, while the beat may carry a fraction, e.g. "9:2.5".
    if (bar < 1.0 || bar != std::floor(bar) || beat < 1.0) {
      error = "musical time \"" + text + "\": bars are whole numbers and bars and beats count from 1";
      return false;
    }
    // A beat past the bar's last would silently name a time in a later bar.
    if (beats_per_measure_ > 0 && beat >= static_cast<double>(beats_per_measure_) + 1.0) {
      error = "musical time \"" + text + "\": a bar has " + std::to_string(beats_per_measure_) +
              " beats, so the beat is below " + std::to_string(beats_per_measure_ + 1) +
              " (write the next bar instead)";
      return false;
    }
    // With 4 beats per bar and 1024 ticks per beat, "5:1" is 16 beats, i.e. 16384 ticks, and
    // "9:2.5" is 33.5 beats, i.e. 34304 ticks.
    const double beats = (bar - 1.0) * static_cast<double>(beats_per_measure_) + (beat - 1.0);
    return to_ticks(value, beats * ticks_per_beat_, ticks, error);
  }
  error = std::string(EXPECTED_TIME) + ", found " + describe_json(value);
  return false;
}

std::int32_t TimeNotationC::parse(const DescriptionNodeC& node) const {
  std::int32_t ticks = 0;
  std::string error;
  if (!parse_json(node.json(), ticks, error)) node.fail(error);
  return ticks;
}

bool TimeNotationC::parse_text(const std::string& text, std::int32_t& ticks, std::string& error) const {
  // Digits are ticks, as a JSON number would be; everything else is read as
  // the string forms. Huge digit strings must not wrap around.
  if (is_integer_text(text)) {
    // Texts over 12 characters are refused before stoll, so it cannot overflow long long; shorter
    // ones that still exceed int32 fail in to_ticks.
    if (text.size() > 12) {
      error = "time \"" + text + "\" is outside the tick range of a document";
      return false;
    }
    return parse_json(nlohmann::json(std::stoll(text)), ticks, error);
  }
  return parse_json(nlohmann::json(text), ticks, error);
}

std::string TimeNotationC::format_bar_beat(std::int64_t ticks) const {
  // Without a usable beat length or bar size, the plain tick count is returned.
  if (ticks_per_beat_ <= 0.0 || beats_per_measure_ <= 0) return std::to_string(ticks);
  const bool negative = ticks < 0;
  // The arithmetic works on the magnitude and prefixes "-", so -1024 ticks at 1024 per beat and 4
  // per bar print as "-1:2".
  const double beats = std::fabs(static_cast<double>(ticks)) / ticks_per_beat_;
  const double bar = std::floor(beats / beats_per_measure_);
  const double beat = beats - bar * beats_per_measure_;
  char text[64];
  // Beats within 1e-9 of a whole number print without decimals; 1536 ticks at 1024 per beat gives
  // 1.5 beats and "1:2.50".
  if (std::fabs(beat - std::round(beat)) < 1e-9)
    std::snprintf(text, sizeof text, "%s%.0f:%.0f", negative ? "-" : "", bar + 1.0, std::round(beat) + 1.0);
  else
    std::snprintf(text, sizeof text, "%s%.0f:%.2f", negative ? "-" : "", bar + 1.0, beat + 1.0);
  return text;
}

}  // namespace Tools
