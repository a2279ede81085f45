#pragma once
// Times in a description and on the tools' command lines: ticks (a whole
// number), seconds ("12.5s") or musical time ("bar:beat", both counted from
// 1, the beat may have a fraction: "9:2.5"). Seconds and musical time are
// converted with the scene's tempo and rounded to the nearest tick; a beat
// is exactly beat divisions x 256 ticks, so whole beats convert without
// rounding.
//
// A command takes a time argument with the document's own notation:
//
//   const TimeNotationC notation = TimeNotationC::for_scene(*document.get_scene());
//   std::int32_t t = 0;
//   if (!notation.parse_text(argument, t, error)) ... report error, exit 2 ...
//
// Pure arithmetic; no allocation beyond the error texts.
#include <cstdint>
#include <string>

#include "tools/description/description_node.h"

namespace Composition {
class SceneC;
}

namespace Tools {

class TimeNotationC {
public:
  TimeNotationC(std::int32_t beats_per_minute, std::int32_t beat_divisions, std::int32_t beats_per_measure);
  // The tempo a document's scene states.
  static TimeNotationC for_scene(const Composition::SceneC& scene);

  // Fails with the node's path when the value is none of the three forms or
  // lies outside the int32 tick range.
  std::int32_t parse(const DescriptionNodeC& node) const;
  // The same forms in a command-line argument ("4096", "12.5s", "9:1").
  // False with a message for the user in `error` (which names the text).
  bool parse_text(const std::string& text, std::int32_t& ticks, std::string& error) const;

  // The time as "bar:beat" (beat with up to two decimals when it is not
  // whole), for rulers and listings; "-" prefixes times before bar 1.
  std::string format_bar_beat(std::int64_t ticks) const;

  double get_ticks_per_second() const { return ticks_per_second_; }
  double get_ticks_per_beat() const { return ticks_per_beat_; }
  std::int32_t get_beats_per_measure() const { return beats_per_measure_; }

private:
  // The shared reading of a JSON value; false with the message in `error`.
  bool parse_json(const nlohmann::json& value, std::int32_t& ticks, std::string& error) const;
  bool to_ticks(const nlohmann::json& value, double ticks, std::int32_t& out, std::string& error) const;

  double ticks_per_second_;
  double ticks_per_beat_;
  std::int32_t beats_per_measure_;
};

}  // namespace Tools
