/*
 * Gathers what is playing into text lines and draws them over the frame. describe_active and
 * marker_at read the scene at one time, overlay_lines turns an OverlayStateS into ordered lines
 * with alerts first, and draw_overlay wraps those lines to the window's width and draws them.
 * Formatting and wrapping are plain string functions. Only draw_overlay touches the GUI interface,
 * converting pixel placement to layout units.
 */
#include "player/playback_overlay.h"

#include <cmath>
#include <cstdio>

#include "composition/effect.h"
#include "composition/layer.h"
#include "composition/scene.h"
#include "composition/time_segment.h"
#include "composition/tiva_system/graphics_viewport.h"
#include "composition/tiva_system/gui_draw_interface.h"
#include "opengl/opengl_gui_draw_interface.h"

namespace Player {

namespace {

// A null segment counts as never active, so a layer or effect without one is left out of the
// description.
bool active_at(const Composition::TimeSegmentC* segment, std::int32_t t) { return segment && segment->is_active(t); }

// A layer without a segment has offset 0, so its effects are tested at the scene's own time.
std::int32_t offset_of(const Composition::TimeSegmentC* segment) { return segment ? segment->get_offset() : 0; }

// Formats at most two numbers into a 64-byte buffer; snprintf cuts longer output short rather than
// overrunning it.
std::string printf_string(const char* format, double a, double b = 0.0) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, a, b);
  return buffer;
}

// Any non-null handle selects the interface's built-in font.
int built_in_font_marker = 0;

}  // namespace

std::string format_seconds(std::int32_t ticks, double ticks_per_second) {
  // Written as a negated comparison so that a NaN rate also gives "-", not only zero or negative
  // ones.
  if (!(ticks_per_second > 0.0)) return "-";
  return printf_string("%.3fs", static_cast<double>(ticks) / ticks_per_second);
}

std::string format_bar_beat(std::int32_t ticks, std::int32_t beat_divisions, std::int32_t beats_per_measure) {
  if (beat_divisions <= 0 || beats_per_measure <= 0) return "-";
  // With 4 divisions a beat is 1024 ticks; 5120 ticks in 4/4 is 5 beats, bar floor(5/4) = 1, beat
  // 1, printed "2:2.00".
  const double beats = static_cast<double>(ticks) / (static_cast<double>(beat_divisions) * 256.0);
  const double bar = std::floor(beats / beats_per_measure);
  const double beat = beats - bar * beats_per_measure;
  // Rounded as printed, the last moment of a 4/4 bar would read "1:5.00".
  std::string text = printf_string("%.0f:%.2f", bar + 1.0, beat + 1.0);
  // Catches a beat that rounds up to one past the bar's last, e.g. beat 3.999 in 4/4: round(499.9)
  // = 500 >= 500, so the text becomes the next bar at beat 1.00.
  if (std::round((beat + 1.0) * 100.0) >= (beats_per_measure + 1) * 100.0)
    text = printf_string("%.0f:%.2f", bar + 2.0, 1.0);
  return text;
}

std::vector<std::string> describe_active(const Composition::SceneC& scene, std::int32_t t) {
  std::vector<std::string> lines;
  for (int i = 0; i < scene.get_layer_count(); ++i) {
    const Composition::LayerC* layer = scene.get_layer(i);
    if (!layer || !active_at(layer->get_time_segment(), t)) continue;
    std::string line = layer->get_name().empty() ? "layer " + std::to_string(i + 1) : layer->get_name();
    line += ":";
    // Effects keep their segments in the layer's local time, so the scene time is shifted by the
    // layer's offset before they are tested.
    const std::int32_t local = t - offset_of(layer->get_time_segment());
    bool any = false;
    for (int k = 0; k < layer->get_effect_count(); ++k) {
      Composition::EffectI* effect = layer->get_effect(k);
      if (!effect || !active_at(effect->get_time_segment(), local)) continue;
      // The first effect follows the colon after a space; later ones are separated by commas.
      line += any ? ", " : " ";
      line += effect->get_name().empty() ? effect->get_class_name() : effect->get_name();
      any = true;
    }
    if (!any) line += " -";
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string marker_at(const Composition::SceneC& scene, std::int32_t t) {
  std::string label;
  for (const Composition::MarkerS& marker : scene.get_markers())
    if (marker.key <= t) label = marker.label.empty() ? "(unnamed)" : marker.label;
  return label;
}

std::vector<OverlayLineS> overlay_lines(const OverlayStateS& state) {
  std::vector<OverlayLineS> lines;
  for (const std::string& alert : state.alerts) lines.push_back({alert, true});
  std::string time = format_seconds(state.ticks, state.ticks_per_second) + "  " +
                     format_bar_beat(state.ticks, state.beat_divisions, state.beats_per_measure) + "  " +
                     std::to_string(state.ticks) + " ticks";
  if (state.paused) time += "  paused";
  lines.push_back({time});
  lines.push_back({printf_string("frame %.1f ms  %.1f fps", state.frame_ms, state.frames_per_second)});
  // With both marks set, the loop is shown from the earlier to the later time, whichever was set
  // first. With only the first set, a prompt for the second is shown instead.
  if (state.loop_first && state.loop_second) {
    const std::int32_t from = std::min(*state.loop_first, *state.loop_second);
    const std::int32_t to = std::max(*state.loop_first, *state.loop_second);
    lines.push_back(
        {"loop " + format_seconds(from, state.ticks_per_second) + " - " + format_seconds(to, state.ticks_per_second)});
  } else if (state.loop_first) {
    lines.push_back({"loop from " + format_seconds(*state.loop_first, state.ticks_per_second) + " (L again: to)"});
  }
  if (!state.marker.empty()) lines.push_back({"marker " + state.marker});
  if (state.active.empty()) lines.push_back({"no active layers"});
  for (const std::string& layer : state.active) lines.push_back({layer});
  return lines;
}

std::vector<OverlayLineS> wrap_lines(const std::vector<OverlayLineS>& lines, std::size_t columns) {
  if (columns == 0) return {};
  std::vector<OverlayLineS> out;
  for (const OverlayLineS& line : lines) {
    // An empty line is kept as one empty row, since the slicing loop below would produce nothing
    // for it.
    if (line.text.empty()) {
      out.push_back(line);
      continue;
    }
    // Cuts the text into slices of `columns` characters, each keeping the line's alert flag; 25
    // characters at 10 columns give rows of 10, 10 and 5.
    for (std::size_t at = 0; at < line.text.size(); at += columns)
      out.push_back({line.text.substr(at, columns), line.alert});
  }
  return out;
}

void draw_overlay(TivaSystem::GUIDrawInterfaceI& gui, TivaSystem::GraphicsViewportI& viewport,
                  const std::vector<OverlayLineS>& lines) {
  const int width = viewport.get_width();
  const int height = viewport.get_height();
  if (width <= 0 || height <= 0) return;
  gui.begin_gui();
  // Glyphs are drawn in pixels whatever the layout's scale; positions are
  // in layout units, so everything is placed in pixels and converted.
  const TivaTypes::BBox2C visible = viewport.get_viewport();
  const float unit_x = (visible.max.x - visible.min.x) / static_cast<float>(width);
  const float unit_y = (visible.max.y - visible.min.y) / static_cast<float>(height);
  // Columns and rows are what fits inside the margin on every side, in whole glyphs and whole line
  // heights.
  const int columns = (width - 2 * OVERLAY_MARGIN_PIXELS) / TivaSystem::OpenGLGUIDrawInterfaceC::GLYPH_ADVANCE;
  const int rows = (height - 2 * OVERLAY_MARGIN_PIXELS) / OVERLAY_LINE_PIXELS;
  if (columns <= 0 || rows <= 0) return;
  const std::vector<OverlayLineS> wrapped = wrap_lines(lines, static_cast<std::size_t>(columns));
  void* previous_font = gui.set_font(&built_in_font_marker);
  // Lines past the last row that fits are not drawn.
  for (int row = 0; row < rows && row < static_cast<int>(wrapped.size()); ++row) {
    const OverlayLineS& line = wrapped[static_cast<std::size_t>(row)];
    // The font's rows go up from the raster point; the top line's glyphs
    // end at the margin.
    const float x = visible.min.x + static_cast<float>(OVERLAY_MARGIN_PIXELS) * unit_x;
    const float y = visible.max.y - static_cast<float>(OVERLAY_MARGIN_PIXELS + 7 + row * OVERLAY_LINE_PIXELS) * unit_y;
    gui.set_color(0.0f, 0.0f, 0.0f, 1.0f);
    // The shadow is the same text in black, one pixel right and one pixel down, drawn before the
    // coloured text so that the text lands on top.
    gui.draw_text({x + unit_x, y - unit_y}, line.text.c_str());
    if (line.alert)
      gui.set_color(1.0f, 0.35f, 0.3f, 1.0f);
    else
      gui.set_color(1.0f, 1.0f, 1.0f, 1.0f);
    gui.draw_text({x, y}, line.text.c_str());
  }
  // Puts back whatever font was set before the overlay, so later GUI drawing is unaffected.
  gui.set_font(previous_font);
  gui.end_gui();
}

}  // namespace Player
