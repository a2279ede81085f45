#include "tools/timeline/timeline_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "composition/effect.h"
#include "composition/layer.h"
#include "composition/scene.h"
#include "composition/time_segment.h"
#include "composition/tiva_system/audio_spectrum_interface.h"
#include "composition/tiva_system/device_context.h"
#include "composition/tiva_system/time_context.h"
#include "document/document.h"
#include "foundation/plugin_class/class_id.h"

namespace Tools {

namespace {

constexpr RgbS BACKGROUND{22, 24, 30};
constexpr RgbS PLOT{30, 33, 41};
constexpr RgbS GRID_BAR{58, 62, 76};
constexpr RgbS GRID_BEAT{40, 43, 53};
constexpr RgbS TEXT{222, 224, 230};
constexpr RgbS TEXT_DIM{140, 146, 162};
constexpr RgbS MARKER{240, 190, 60};
constexpr RgbS LAYER_BAR{96, 106, 132};
constexpr RgbS WAVE{110, 200, 150};
constexpr RgbS BAND{90, 160, 230};
constexpr RgbS PALETTE[] = {{70, 130, 220},  {200, 90, 170}, {90, 180, 110}, {220, 140, 60},
                            {150, 110, 220}, {60, 180, 190}, {210, 90, 90},  {170, 170, 80}};

constexpr int PAD = 6;
constexpr int TITLE_HEIGHT = 26;
constexpr int RULER_HEIGHT = 32;
constexpr int MARKER_LABEL_HEIGHT = 12;
constexpr int GAP = 8;
constexpr int LAYER_HEIGHT = 15;
constexpr int EFFECT_HEIGHT = 13;
// Layer and effect rows drawn at most; a document of 100,000 layers would
// otherwise ask for a picture of gigabytes. The rest is named in one row.
constexpr int MAX_SCENE_ROWS = 1000;
constexpr int WAVEFORM_HEIGHT = 64;
constexpr int BAND_HEIGHT = 22;
// Rows lower than this get no text.
constexpr int TEXT_ROW = RasterC::GLYPH_HEIGHT + 2;

struct IntervalS {
  std::int64_t from;
  std::int64_t to;
};

// The on-intervals of a segment in the time of its parent (its keys, offset
// included, plus the parent's own offset); an odd last key never closes.
std::vector<IntervalS> intervals_of(const Composition::TimeSegmentC* segment, std::int64_t parent_offset) {
  std::vector<IntervalS> out;
  if (!segment) return out;
  for (int i = 0; i + 1 < segment->get_key_count(); i += 2) {
    const std::int64_t from = static_cast<std::int64_t>(segment->get_key_time(i)) + parent_offset;
    const std::int64_t to = static_cast<std::int64_t>(segment->get_key_time(i + 1)) + parent_offset;
    if (to > from) out.push_back({from, to});
  }
  return out;
}

std::vector<IntervalS> intersect(const std::vector<IntervalS>& a, const std::vector<IntervalS>& b) {
  std::vector<IntervalS> out;
  for (const IntervalS& x : a)
    for (const IntervalS& y : b) {
      const std::int64_t from = std::max(x.from, y.from), to = std::min(x.to, y.to);
      if (to > from) out.push_back({from, to});
    }
  return out;
}

// Classes take the palette's colours in the order they first appear, so
// the few classes of a document never share one.
RgbS class_colour(std::vector<std::string>& seen, const std::string& name) {
  std::size_t index = std::find(seen.begin(), seen.end(), name) - seen.begin();
  if (index == seen.size()) seen.push_back(name);
  return PALETTE[index % (sizeof(PALETTE) / sizeof(PALETTE[0]))];
}

RgbS darker(RgbS c) {
  return {static_cast<std::uint8_t>(c.r / 3), static_cast<std::uint8_t>(c.g / 3), static_cast<std::uint8_t>(c.b / 3)};
}

}  // namespace

TimelinePictureC::TimelinePictureC(Document::DocumentC& document, int width, int height, const TimelineMusicS* music,
                                   const std::string& music_note)
    : width_(std::max(width, GUTTER + RIGHT_MARGIN + 16)), picture_(1, 1, BACKGROUND) {
  Composition::SceneC& scene = *document.get_scene();
  TivaSystem::TimeContextC* time = document.get_time_context();
  time->set_tempo(scene.get_beats_per_minute(), scene.get_beat_divisions(), scene.get_edit_accuracy());
  const double tps = time->get_ticks_per_second() > 0.0 ? time->get_ticks_per_second() : 2048.0;
  span_ = std::max<std::int64_t>(scene.get_length(), 1);
  if (music && music->sample_rate > 0)
    span_ = std::max(span_, static_cast<std::int64_t>(
                                std::ceil(static_cast<double>(music->samples.size()) / music->sample_rate * tps)));

  auto* bands = static_cast<TivaSystem::AudioSpectrumI*>(
      document.get_device_context()->find_device(PluginClass::CLASS_AUDIO_SPECTRUM));
  const int band_count = bands ? std::clamp(bands->get_band_count(), 0, 64) : 0;

  // Rows at their natural heights, then fitted to the height asked for.
  struct PlanS {
    RowS::KindE kind;
    std::string label;
    int natural;
    Composition::LayerC* layer;
    Composition::EffectI* effect;
    int band;
  };
  std::vector<PlanS> plan;
  std::int64_t left_out = 0;
  for (int l = 0; l < scene.get_layer_count(); ++l) {
    Composition::LayerC* layer = scene.get_layer(l);
    if (!layer) continue;
    if (static_cast<int>(plan.size()) >= MAX_SCENE_ROWS) {
      left_out += 1 + layer->get_effect_count();
      continue;
    }
    plan.push_back({RowS::KindE::LAYER, layer->get_name(), LAYER_HEIGHT, layer, nullptr, 0});
    for (int e = 0; e < layer->get_effect_count(); ++e) {
      Composition::EffectI* effect = layer->get_effect(e);
      if (!effect) continue;
      if (static_cast<int>(plan.size()) >= MAX_SCENE_ROWS)
        ++left_out;
      else
        plan.push_back({RowS::KindE::EFFECT, effect->get_name(), EFFECT_HEIGHT, layer, effect, 0});
    }
  }
  // A layer row without a layer: the note of what was left out.
  if (left_out > 0)
    plan.push_back({RowS::KindE::LAYER, "(" + std::to_string(left_out) + " more layers and effects not shown)",
                    LAYER_HEIGHT, nullptr, nullptr, 0});
  plan.push_back({RowS::KindE::WAVEFORM, "music", WAVEFORM_HEIGHT, nullptr, nullptr, 0});
  for (int b = 0; b < band_count; ++b)
    plan.push_back({RowS::KindE::BAND, "band " + std::to_string(b), BAND_HEIGHT, nullptr, nullptr, b});

  const int top = TITLE_HEIGHT + RULER_HEIGHT + MARKER_LABEL_HEIGHT;
  const int fixed = top + 2 * GAP + PAD;
  int natural = 0;
  for (const PlanS& p : plan) natural += p.natural;
  std::vector<int> heights;
  for (const PlanS& p : plan) heights.push_back(p.natural);
  if (height > 0) {
    const int room = std::max(height - fixed, 0);
    if (room > natural) {
      for (std::size_t i = 0; i < plan.size(); ++i)
        if (plan[i].kind == RowS::KindE::WAVEFORM) heights[i] += room - natural;
    } else if (natural > 0) {
      const double scale = static_cast<double>(room) / natural;
      for (std::size_t i = 0; i < plan.size(); ++i)
        heights[i] = std::max(2, static_cast<int>(std::floor(plan[i].natural * scale)));
    }
  }
  int y = top;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    if (plan[i].kind == RowS::KindE::WAVEFORM) y += GAP;
    rows_.push_back({plan[i].kind, plan[i].label, y, y + heights[i]});
    y += heights[i];
  }
  const int picture_height = height > 0 ? height : y + PAD;
  picture_ = RasterC(width_, picture_height, BACKGROUND);
  RasterC& r = picture_;
  const int plot_x0 = GUTTER, plot_x1 = width_ - RIGHT_MARGIN;
  const int plot_top = TITLE_HEIGHT;

  // Plot area and grid: a line per bar, fainter ones per beat when they
  // stand apart.
  r.fill(plot_x0, plot_top, plot_x1, picture_height, PLOT);
  const double beat_ticks = static_cast<double>(std::max(scene.get_beat_divisions(), 1)) * 256.0;
  const int per_bar = std::max(scene.get_beats_per_measure(), 1);
  const double bar_ticks = beat_ticks * per_bar;
  const double px_per_tick = static_cast<double>(plot_x1 - plot_x0) / static_cast<double>(span_);
  const bool show_beats = beat_ticks * px_per_tick >= 4.0;
  const std::int64_t beats = static_cast<std::int64_t>(static_cast<double>(span_) / beat_ticks);
  for (std::int64_t b = 0; b <= beats; ++b) {
    const bool bar = b % per_bar == 0;
    if (!bar && !show_beats) continue;
    const int x = x_of(static_cast<std::int64_t>(std::llround(b * beat_ticks)));
    r.fill(x, top - 2, x + 1, picture_height, bar ? GRID_BAR : GRID_BEAT);
  }

  // Title.
  {
    char text[256];
    std::snprintf(text, sizeof text, "%.1f s, %d bpm, %d beats a bar, %lld bars",
                  static_cast<double>(scene.get_length()) / tps, scene.get_beats_per_minute(), per_bar,
                  static_cast<long long>(std::ceil(scene.get_length() / bar_ticks)));
    const int x = r.text(PAD, PAD, scene.get_name().empty() ? std::string("(unnamed scene)") : scene.get_name(), TEXT,
                         2, width_ - PAD);
    r.text(x + 12, PAD + 7, text, TEXT_DIM, 1, width_ - PAD);
  }

  // Ruler: bar numbers over their ticks, seconds beneath.
  const int ruler_y = TITLE_HEIGHT;
  r.text(PAD, ruler_y + 2, "bar", TEXT_DIM);
  r.text(PAD, ruler_y + 20, "seconds", TEXT_DIM);
  int bar_step = 1;
  while (bar_step * bar_ticks * px_per_tick < 30.0 && bar_step < (1 << 20)) bar_step *= 2;
  for (std::int64_t b = 0; b * bar_ticks <= static_cast<double>(span_); b += bar_step) {
    const int x = x_of(static_cast<std::int64_t>(std::llround(b * bar_ticks)));
    r.fill(x, ruler_y + 10, x + 1, ruler_y + 18, TEXT_DIM);
    r.text(x + 2, ruler_y + 2, std::to_string(b + 1), TEXT, 1, plot_x1);
  }
  if (show_beats)
    for (std::int64_t b = 0; b <= beats; ++b)
      if (b % per_bar != 0) {
        const int x = x_of(static_cast<std::int64_t>(std::llround(b * beat_ticks)));
        r.fill(x, ruler_y + 14, x + 1, ruler_y + 18, TEXT_DIM);
      }
  static constexpr int SECOND_STEPS[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1800, 3600};
  int second_step = SECOND_STEPS[std::size(SECOND_STEPS) - 1];
  for (int s : SECOND_STEPS)
    if (s * tps * px_per_tick >= 44.0) {
      second_step = s;
      break;
    }
  for (std::int64_t s = 0; s * tps <= static_cast<double>(span_); s += second_step) {
    const int x = x_of(static_cast<std::int64_t>(std::llround(s * tps)));
    r.fill(x, ruler_y + 18, x + 1, ruler_y + 21, TEXT_DIM);
    r.text(x + 2, ruler_y + 21, std::to_string(s) + "s", TEXT_DIM, 1, plot_x1);
  }
  r.fill(plot_x0, ruler_y + 18, plot_x1, ruler_y + 19, TEXT_DIM);

  // Markers: a line through everything below the ruler, the label on top.
  const int marker_y = TITLE_HEIGHT + RULER_HEIGHT;
  r.text(PAD, marker_y + 2, "markers", TEXT_DIM);
  for (const Composition::MarkerS& m : scene.get_markers()) {
    const int x = x_of(m.key);
    r.fill(x, marker_y, x + 1, picture_height, MARKER, 0.7f);
    r.text(x + 3, marker_y + 2, m.label, MARKER, 1, plot_x1);
  }

  // Layers and effects.
  std::vector<std::string> classes_seen;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const RowS& row = rows_[i];
    const PlanS& p = plan[i];
    const int h = row.y1 - row.y0;
    const int text_y = row.y0 + (h - RasterC::GLYPH_HEIGHT) / 2;
    if (p.kind == RowS::KindE::LAYER) {
      if (h >= TEXT_ROW)
        r.text(PAD, text_y, p.label.empty() ? "(layer)" : p.label, TEXT, 1, p.layer ? GUTTER - 4 : plot_x1);
      if (!p.layer) continue;
      for (const IntervalS& on : intervals_of(p.layer->get_time_segment(), 0))
        r.fill(x_of(on.from), row.y0 + 2, std::max(x_of(on.to), x_of(on.from) + 1), row.y1 - 1, LAYER_BAR);
    } else if (p.kind == RowS::KindE::EFFECT) {
      if (h >= TEXT_ROW) r.text(PAD + 12, text_y, p.label.empty() ? "(effect)" : p.label, TEXT_DIM, 1, GUTTER - 4);
      const RgbS colour = class_colour(classes_seen, p.effect->get_class_name());
      const std::int64_t layer_offset = p.layer->get_time_segment() ? p.layer->get_time_segment()->get_offset() : 0;
      const std::vector<IntervalS> own = intervals_of(p.effect->get_time_segment(), layer_offset);
      const std::vector<IntervalS> layer_on = intervals_of(p.layer->get_time_segment(), 0);
      // Where the effect's segment is on but its layer's is not, it is
      // never drawn: shown faint, so a misplaced segment stands out.
      for (const IntervalS& on : own)
        r.fill(x_of(on.from), row.y0 + 1, std::max(x_of(on.to), x_of(on.from) + 1), row.y1 - 1, colour, 0.3f);
      for (const IntervalS& on : intersect(own, layer_on)) {
        const int x0 = x_of(on.from), x1 = std::max(x_of(on.to), x0 + 1);
        r.fill(x0, row.y0 + 1, x1, row.y1 - 1, colour);
        if (h >= TEXT_ROW) r.text(x0 + 3, text_y, p.effect->get_class_name(), darker(colour), 1, x1 - 2);
      }
    }
  }

  // Music: the waveform's extent in each column.
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const RowS& row = rows_[i];
    const int h = row.y1 - row.y0;
    if (plan[i].kind == RowS::KindE::WAVEFORM) {
      r.fill(plot_x0, row.y0, plot_x1, row.y1, BACKGROUND, 0.5f);
      if (h >= TEXT_ROW) r.text(PAD, row.y0 + 2, "music", TEXT);
      const int mid = row.y0 + h / 2;
      r.fill(plot_x0, mid, plot_x1, mid + 1, GRID_BAR);
      if (!music || music->sample_rate <= 0 || music->samples.empty()) {
        if (h >= TEXT_ROW) r.text(plot_x0 + 6, row.y0 + 3, music_note, TEXT_DIM, 1, plot_x1);
        continue;
      }
      const double samples_per_tick = music->sample_rate / tps;
      for (int x = plot_x0; x < plot_x1; ++x) {
        const double t0 = static_cast<double>(x - plot_x0) / px_per_tick;
        const double t1 = static_cast<double>(x + 1 - plot_x0) / px_per_tick;
        const std::size_t s0 = static_cast<std::size_t>(std::max(0.0, t0 * samples_per_tick));
        const std::size_t s1 = std::min(music->samples.size(), static_cast<std::size_t>(t1 * samples_per_tick) + 1);
        if (s0 >= s1) continue;
        float lo = 0.0f, hi = 0.0f;
        for (std::size_t s = s0; s < s1; ++s) {
          lo = std::min(lo, music->samples[s]);
          hi = std::max(hi, music->samples[s]);
        }
        const int ya = mid - static_cast<int>(std::lround(std::clamp(hi, -1.0f, 1.0f) * (h / 2 - 1)));
        const int yb = mid - static_cast<int>(std::lround(std::clamp(lo, -1.0f, 1.0f) * (h / 2 - 1)));
        r.fill(x, ya, x + 1, yb + 1, WAVE);
      }
    } else if (plan[i].kind == RowS::KindE::BAND) {
      if (h >= TEXT_ROW) r.text(PAD, row.y0 + (h - RasterC::GLYPH_HEIGHT) / 2, plan[i].label, TEXT_DIM, 1, GUTTER - 4);
      r.fill(plot_x0, row.y1 - 1, plot_x1, row.y1, GRID_BAR);
      // The loudest of a few reads per column, so short hits still show.
      for (int x = plot_x0; x < plot_x1; ++x) {
        float level = 0.0f;
        for (int k = 0; k < 4; ++k) {
          const double t = (static_cast<double>(x - plot_x0) + k / 4.0) / px_per_tick;
          bands->update(static_cast<std::int32_t>(std::min(t, 2147483647.0)), time);
          level = std::max(level, bands->get_band_level(plan[i].band));
        }
        const int bar = static_cast<int>(std::lround(std::clamp(level, 0.0f, 1.0f) * (h - 2)));
        r.fill(x, row.y1 - 1 - bar, x + 1, row.y1 - 1, BAND);
      }
    }
  }
}

int TimelinePictureC::x_of(std::int64_t ticks) const {
  const int plot = width_ - RIGHT_MARGIN - GUTTER;
  const double x = GUTTER + static_cast<double>(ticks) / static_cast<double>(span_) * plot;
  return static_cast<int>(std::floor(std::clamp(x, -1.0e6, 1.0e6)));
}

}  // namespace Tools
