#pragma once
// The debugging player's overlay: what is playing, as lines of text drawn
// over the frame in the window's top left corner. Composing the lines is
// plain string work (tests read it as strings); drawing goes through the
// device's GUI drawing interface, after the frame's walk, in layout
// coordinates.
//
// Cost: a few short strings per frame, which is nothing next to a frame;
// the overlay only runs in the debugging player.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Composition {
class SceneC;
}
namespace TivaSystem {
class GUIDrawInterfaceI;
class GraphicsViewportI;
}  // namespace TivaSystem

namespace Player {

struct OverlayStateS {
  std::int32_t ticks = 0;
  double ticks_per_second = 2048.0;
  std::int32_t beat_divisions = 4;
  std::int32_t beats_per_measure = 4;
  bool paused = false;
  std::optional<std::int32_t> loop_first;
  std::optional<std::int32_t> loop_second;
  // The last frame's duration and the frames drawn over the last second;
  // 0 before there are any.
  double frame_ms = 0.0;
  double frames_per_second = 0.0;
  // The label of the last marker at or before the time; empty when none.
  std::string marker;
  // From describe_active.
  std::vector<std::string> active;
  // Messages that must be seen (a failed rebuild), shown first and marked.
  std::vector<std::string> alerts;
};

struct OverlayLineS {
  std::string text;
  bool alert = false;
};

// "12.345s": seconds with milliseconds.
std::string format_seconds(std::int32_t ticks, double ticks_per_second);
// "7:2.50": bar and beat counted from 1, the beat with its fraction, as the
// descriptions write musical time. A beat is beat divisions x 256 ticks.
std::string format_bar_beat(std::int32_t ticks, std::int32_t beat_divisions, std::int32_t beats_per_measure);

// One line per layer active at t, top first (list order): the layer's name
// and, after a colon, its effects active at their local time, each by its
// name or, without one, its class name. Layers without active effects are
// listed with "-".
std::vector<std::string> describe_active(const Composition::SceneC& scene, std::int32_t t);
// The label of the last marker at or before t; empty when none.
std::string marker_at(const Composition::SceneC& scene, std::int32_t t);

// The overlay's lines, alerts first.
std::vector<OverlayLineS> overlay_lines(const OverlayStateS& state);

// Lines longer than `columns` characters continue on the next line.
std::vector<OverlayLineS> wrap_lines(const std::vector<OverlayLineS>& lines, std::size_t columns);

// Draws the lines over whatever the device draws into now, from the top
// left of the visible area, in the GUI interface's built-in font (one line
// every LINE_PIXELS pixels, a dark shadow under the letters so that they
// stay readable on any picture). Wraps at the window's width and leaves
// out what does not fit its height. Needs the device's context current and
// no render target; sets GL state, so the caller brackets it with the
// device's push_state / pop_state.
void draw_overlay(TivaSystem::GUIDrawInterfaceI& gui, TivaSystem::GraphicsViewportI& viewport,
                  const std::vector<OverlayLineS>& lines);

inline constexpr int OVERLAY_MARGIN_PIXELS = 8;
inline constexpr int OVERLAY_LINE_PIXELS = 11;

}  // namespace Player
