/*
 * Draws a document's scene as a timeline picture. Across the top are bars, seconds and markers;
 * below them are a row per layer and per effect showing when each is on, the music's waveform, and
 * a row per audio-spectrum band. TimelinePictureC::draw hands the work to a one-use PainterC. Its
 * paint() reads the tempo and span, plans the rows, fits them to the height and creates the
 * raster, then draws back to front. The result keeps the span, width and row positions, so callers
 * can map ticks to columns through the same column_of the painter used.
 */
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

// A tick interval, from inclusive to exclusive.
struct IntervalS {
  std::int64_t from;
  std::int64_t to;
};

// The on-intervals of a segment in the time of its parent (its keys, offset
// included, plus the parent's own offset); an odd last key never closes.
std::vector<IntervalS> intervals_of(const Composition::TimeSegmentC* segment, std::int64_t parent_offset) {
  std::vector<IntervalS> out;
  if (!segment) return out;
  // Keys pair up as on and off: keys 0 and 1, then 2 and 3, and so on. With keys 100, 400 and 900
  // only [100, 400) results. Empty or reversed pairs are dropped.
  for (int i = 0; i + 1 < segment->get_key_count(); i += 2) {
    const std::int64_t from = static_cast<std::int64_t>(segment->get_key_time(i)) + parent_offset;
    const std::int64_t to = static_cast<std::int64_t>(segment->get_key_time(i + 1)) + parent_offset;
    if (to > from) out.push_back({from, to});
  }
  return out;
}

// Every pair taken from a and b adds its overlap when that overlap is not empty; [0, 100) with
// [50, 200) gives [50, 100).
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
  // index is the name's first position in seen, or its new one. A ninth class wraps to the first
  // colour, since the palette has eight.
  std::size_t index = std::find(seen.begin(), seen.end(), name) - seen.begin();
  if (index == seen.size()) seen.push_back(name);
  return PALETTE[index % (sizeof(PALETTE) / sizeof(PALETTE[0]))];
}

// Each channel divided by 3, for text drawn on a bar of the full colour.
RgbS darker(RgbS c) {
  return {static_cast<std::uint8_t>(c.r / 3), static_cast<std::uint8_t>(c.g / 3), static_cast<std::uint8_t>(c.b / 3)};
}

// The pixel column of a composition time in a picture `width` wide over
// `span` ticks.
int column_of(std::int64_t ticks, std::int64_t span, int width) {
  // Tick 0 falls at GUTTER and tick span at the plot's right edge. Clamping to ±1e6 before the int
  // conversion keeps far-off times from overflowing; the raster then clips such columns.
  const int plot = width - TimelinePictureC::RIGHT_MARGIN - TimelinePictureC::GUTTER;
  const double x = TimelinePictureC::GUTTER + static_cast<double>(ticks) / static_cast<double>(span) * plot;
  return static_cast<int>(std::floor(std::clamp(x, -1.0e6, 1.0e6)));
}

using RowS = TimelinePictureC::RowS;

// What a row shows, at its natural height, before the rows are fitted.
struct PlanS {
  RowS::KindE kind;
  std::string label;
  // The row's height before fit_rows scales it.
  int natural;
  Composition::LayerC* layer;  // null on the note of rows left out
  Composition::EffectI* effect;
  // The spectrum band's index, for band rows only.
  int band;
};

// Draws one picture: the rows are planned and fitted to the height, then
// painted back to front (plot and grid, title, ruler, markers, the scene's
// rows, the music and the bands).
class PainterC {
public:
  // Keeps a reference to music_note, so the painter must not outlive the caller's string.
  PainterC(Document::DocumentC& document, const TimelineMusicS* music, const std::string& music_note)
      : document_(document), scene_(*document.get_scene()), music_(music), music_note_(music_note) {}

  struct PaintedS {
    std::int64_t span;
    int width;
    std::vector<RowS> rows;
    RasterC picture;
  };
  PaintedS paint(int width, int height);

private:
  void read_timing();
  void plan_rows();
  void fit_rows(int height);
  void draw_grid();
  void draw_title();
  void draw_ruler();
  void draw_markers();
  void draw_layer(const RowS& row, const PlanS& plan);
  void draw_effect(const RowS& row, const PlanS& plan);
  void draw_waveform(const RowS& row);
  void draw_band(const RowS& row, const PlanS& plan);
  int x_of(std::int64_t ticks) const { return column_of(ticks, span_, width_); }

  Document::DocumentC& document_;
  Composition::SceneC& scene_;
  const TimelineMusicS* music_;
  const std::string& music_note_;

  // The document's own time context, set to the scene's tempo by read_timing.
  TivaSystem::TimeContextC* time_ = nullptr;
  double tps_ = 0.0;
  // At least 1, so every division by the span is defined.
  std::int64_t span_ = 1;
  TivaSystem::AudioSpectrumI* bands_ = nullptr;
  std::vector<PlanS> plan_;
  std::vector<RowS> rows_;
  int width_ = 0;
  int height_ = 0;
  int plot_x0_ = 0;
  int plot_x1_ = 0;
  double px_per_tick_ = 0.0;
  // The beat grid.
  double beat_ticks_ = 0.0;
  int per_bar_ = 1;
  double bar_ticks_ = 0.0;
  bool show_beats_ = false;
  std::int64_t beats_ = 0;
  std::vector<std::string> classes_seen_;
  // A 1 × 1 placeholder; fit_rows replaces it once the height is known.
  RasterC picture_{1, 1, BACKGROUND};
};

PainterC::PaintedS PainterC::paint(int width, int height) {
  // The width is raised so that the plot keeps at least 16 columns besides the gutter and margin.
  width_ = std::max(width, TimelinePictureC::GUTTER + TimelinePictureC::RIGHT_MARGIN + 16);
  // The order matters: fit_rows needs span_ and beat_ticks_ from read_timing, and it creates
  // picture_, so every draw call must come after it.
  read_timing();
  plan_rows();
  fit_rows(height);
  draw_grid();
  draw_title();
  draw_ruler();
  draw_markers();
  // plan_ and rows_ share indices. Scene rows are drawn first, and the waveform and bands after
  // them.
  for (std::size_t i = 0; i < plan_.size(); ++i) {
    if (plan_[i].kind == RowS::KindE::LAYER) draw_layer(rows_[i], plan_[i]);
    if (plan_[i].kind == RowS::KindE::EFFECT) draw_effect(rows_[i], plan_[i]);
  }
  for (std::size_t i = 0; i < plan_.size(); ++i) {
    if (plan_[i].kind == RowS::KindE::WAVEFORM) draw_waveform(rows_[i]);
    if (plan_[i].kind == RowS::KindE::BAND) draw_band(rows_[i], plan_[i]);
  }
  // Moves the rows and the picture out, so a painter paints only once.
  return {span_, width_, std::move(rows_), std::move(picture_)};
}

// The scene's tempo, and the span drawn: the scene's length, or the
// music's when longer.
void PainterC::read_timing() {
  time_ = document_.get_time_context();
  // The tempo goes into the document's shared time context, which draw_band later hands to the
  // spectrum device.
  time_->set_tempo(scene_.get_beats_per_minute(), scene_.get_beat_divisions(), scene_.get_edit_accuracy());
  // A tempo giving 0 ticks a second falls back to 2048, so the title, ruler and waveform never
  // divide by zero.
  tps_ = time_->get_ticks_per_second() > 0.0 ? time_->get_ticks_per_second() : 2048.0;
  span_ = std::max<std::int64_t>(scene_.get_length(), 1);
  // Music longer than the scene widens the span; 10 s of samples at 2048 ticks a second gives
  // 20480 ticks.
  if (music_ && music_->sample_rate > 0)
    span_ = std::max(span_, static_cast<std::int64_t>(
                                std::ceil(static_cast<double>(music_->samples.size()) / music_->sample_rate * tps_)));
  beat_ticks_ = static_cast<double>(std::max(scene_.get_beat_divisions(), 1)) * 256.0;
  per_bar_ = std::max(scene_.get_beats_per_measure(), 1);
  bar_ticks_ = beat_ticks_ * per_bar_;
}

// A row per layer and per effect (at most MAX_SCENE_ROWS, the rest named
// in one row), the music, and a row per audio band.
void PainterC::plan_rows() {
  std::int64_t left_out = 0;
  for (int l = 0; l < scene_.get_layer_count(); ++l) {
    Composition::LayerC* layer = scene_.get_layer(l);
    if (!layer) continue;
    // Once MAX_SCENE_ROWS rows are planned, each further layer counts itself and all its effects,
    // null ones included, as left out.
    if (static_cast<int>(plan_.size()) >= MAX_SCENE_ROWS) {
      left_out += 1 + layer->get_effect_count();
      continue;
    }
    plan_.push_back({RowS::KindE::LAYER, layer->get_name(), LAYER_HEIGHT, layer, nullptr, 0});
    for (int e = 0; e < layer->get_effect_count(); ++e) {
      Composition::EffectI* effect = layer->get_effect(e);
      if (!effect) continue;
      // An effect beyond the limit counts one toward the note.
      if (static_cast<int>(plan_.size()) >= MAX_SCENE_ROWS)
        ++left_out;
      else
        plan_.push_back({RowS::KindE::EFFECT, effect->get_name(), EFFECT_HEIGHT, layer, effect, 0});
    }
  }
  // A layer row without a layer: the note of what was left out.
  if (left_out > 0)
    plan_.push_back({RowS::KindE::LAYER, "(" + std::to_string(left_out) + " more layers and effects not shown)",
                     LAYER_HEIGHT, nullptr, nullptr, 0});
  // The waveform row is always planned, so a missing song still has a place for its note.
  plan_.push_back({RowS::KindE::WAVEFORM, "music", WAVEFORM_HEIGHT, nullptr, nullptr, 0});
  // Whatever device the document holds for the spectrum class is used through AudioSpectrumI, with
  // at most 64 band rows.
  bands_ = static_cast<TivaSystem::AudioSpectrumI*>(
      document_.get_device_context()->find_device(PluginClass::CLASS_AUDIO_SPECTRUM));
  const int band_count = bands_ ? std::clamp(bands_->get_band_count(), 0, 64) : 0;
  for (int b = 0; b < band_count; ++b)
    plan_.push_back({RowS::KindE::BAND, "band " + std::to_string(b), BAND_HEIGHT, nullptr, nullptr, b});
}

// Rows at their natural heights, then fitted to the height asked for: the
// waveform takes what is over, or every row shrinks alike.
void PainterC::fit_rows(int height) {
  // The title, ruler and marker label sit above the first row.
  const int top = TITLE_HEIGHT + RULER_HEIGHT + MARKER_LABEL_HEIGHT;
  const int fixed = top + 2 * GAP + PAD;
  int natural = 0;
  for (const PlanS& p : plan_) natural += p.natural;
  std::vector<int> heights;
  for (const PlanS& p : plan_) heights.push_back(p.natural);
  // A height of 0 or less keeps the natural heights, and the picture then ends PAD below the last
  // row.
  if (height > 0) {
    const int room = std::max(height - fixed, 0);
    // Spare room all goes to the waveform; room 500 with natural 400 makes it 64 + 100 = 164
    // pixels.
    if (room > natural) {
      for (std::size_t i = 0; i < plan_.size(); ++i)
        if (plan_[i].kind == RowS::KindE::WAVEFORM) heights[i] += room - natural;
    } else if (natural > 0) {
      const double scale = static_cast<double>(room) / natural;
      for (std::size_t i = 0; i < plan_.size(); ++i)
        heights[i] = std::max(2, static_cast<int>(std::floor(plan_[i].natural * scale)));
    }
  }
  int y = top;
  for (std::size_t i = 0; i < plan_.size(); ++i) {
    // The gap separates the scene's rows from the music and bands below.
    if (plan_[i].kind == RowS::KindE::WAVEFORM) y += GAP;
    rows_.push_back({plan_[i].kind, plan_[i].label, y, y + heights[i]});
    y += heights[i];
  }
  height_ = height > 0 ? height : y + PAD;
  picture_ = RasterC(width_, height_, BACKGROUND);
  plot_x0_ = TimelinePictureC::GUTTER;
  plot_x1_ = width_ - TimelinePictureC::RIGHT_MARGIN;
  px_per_tick_ = static_cast<double>(plot_x1_ - plot_x0_) / static_cast<double>(span_);
  // Beat lines appear only when beats lie at least 4 pixels apart.
  show_beats_ = beat_ticks_ * px_per_tick_ >= 4.0;
  // Whole beats within the span, truncated, which bounds the grid loops.
  beats_ = static_cast<std::int64_t>(static_cast<double>(span_) / beat_ticks_);
}

// Plot area and grid: a line per bar, fainter ones per beat when they
// stand apart.
void PainterC::draw_grid() {
  const int top = TITLE_HEIGHT + RULER_HEIGHT + MARKER_LABEL_HEIGHT;
  // The plot background runs from under the title to the bottom, so the ruler and marker strip
  // share it.
  picture_.fill(plot_x0_, TITLE_HEIGHT, plot_x1_, height_, PLOT);
  for (std::int64_t b = 0; b <= beats_; ++b) {
    const bool bar = b % per_bar_ == 0;
    if (!bar && !show_beats_) continue;
    // Beat b sits at b × beat_ticks_, rounded to the nearest tick.
    const int x = x_of(static_cast<std::int64_t>(std::llround(b * beat_ticks_)));
    picture_.fill(x, top - 2, x + 1, height_, bar ? GRID_BAR : GRID_BEAT);
  }
}

void PainterC::draw_title() {
  char text[256];
  // Bars are the length divided by the bar's ticks, rounded up; 5000 ticks with 4096-tick bars
  // reads 2 bars.
  std::snprintf(text, sizeof text, "%.1f s, %d bpm, %d beats a bar, %lld bars",
                static_cast<double>(scene_.get_length()) / tps_, scene_.get_beats_per_minute(), per_bar_,
                static_cast<long long>(std::ceil(scene_.get_length() / bar_ticks_)));
  // The name is drawn at double scale, and the x where it ends places the dim details after it.
  const int x = picture_.text(PAD, PAD, scene_.get_name().empty() ? std::string("(unnamed scene)") : scene_.get_name(),
                              TEXT, 2, width_ - PAD);
  picture_.text(x + 12, PAD + 7, text, TEXT_DIM, 1, width_ - PAD);
}

// Bar numbers over their ticks, seconds beneath.
void PainterC::draw_ruler() {
  RasterC& r = picture_;
  const int ruler_y = TITLE_HEIGHT;
  r.text(PAD, ruler_y + 2, "bar", TEXT_DIM);
  r.text(PAD, ruler_y + 20, "seconds", TEXT_DIM);
  int bar_step = 1;
  while (bar_step * bar_ticks_ * px_per_tick_ < 30.0 && bar_step < (1 << 20)) bar_step *= 2;
  for (std::int64_t b = 0; b * bar_ticks_ <= static_cast<double>(span_); b += bar_step) {
    const int x = x_of(static_cast<std::int64_t>(std::llround(b * bar_ticks_)));
    r.fill(x, ruler_y + 10, x + 1, ruler_y + 18, TEXT_DIM);
    // Labels count from 1, matching the bar:beat notation.
    r.text(x + 2, ruler_y + 2, std::to_string(b + 1), TEXT, 1, plot_x1_);
  }
  if (show_beats_)
    for (std::int64_t b = 0; b <= beats_; ++b)
      if (b % per_bar_ != 0) {
        const int x = x_of(static_cast<std::int64_t>(std::llround(b * beat_ticks_)));
        r.fill(x, ruler_y + 14, x + 1, ruler_y + 18, TEXT_DIM);
      }
  static constexpr int SECOND_STEPS[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1800, 3600};
  int second_step = SECOND_STEPS[std::size(SECOND_STEPS) - 1];
  // The first step whose labels lie at least 44 pixels apart wins; if none does, 3600 s stays.
  for (int s : SECOND_STEPS)
    if (s * tps_ * px_per_tick_ >= 44.0) {
      second_step = s;
      break;
    }
  for (std::int64_t s = 0; s * tps_ <= static_cast<double>(span_); s += second_step) {
    const int x = x_of(static_cast<std::int64_t>(std::llround(s * tps_)));
    r.fill(x, ruler_y + 18, x + 1, ruler_y + 21, TEXT_DIM);
    r.text(x + 2, ruler_y + 21, std::to_string(s) + "s", TEXT_DIM, 1, plot_x1_);
  }
  r.fill(plot_x0_, ruler_y + 18, plot_x1_, ruler_y + 19, TEXT_DIM);
}

// A line through everything below the ruler, the label on top.
void PainterC::draw_markers() {
  const int marker_y = TITLE_HEIGHT + RULER_HEIGHT;
  picture_.text(PAD, marker_y + 2, "markers", TEXT_DIM);
  for (const Composition::MarkerS& m : scene_.get_markers()) {
    const int x = x_of(m.key);
    // A marker line is blended at 0.7 and runs to the picture's bottom, across all rows.
    picture_.fill(x, marker_y, x + 1, height_, MARKER, 0.7f);
    picture_.text(x + 3, marker_y + 2, m.label, MARKER, 1, plot_x1_);
  }
}

void PainterC::draw_layer(const RowS& row, const PlanS& p) {
  const int h = row.y1 - row.y0;
  if (h >= TEXT_ROW)
    picture_.text(PAD, row.y0 + (h - RasterC::GLYPH_HEIGHT) / 2, p.label.empty() ? "(layer)" : p.label, TEXT, 1,
                  p.layer ? TimelinePictureC::GUTTER - 4 : plot_x1_);
  if (!p.layer) return;
  // A layer's keys are already in scene time, so no offset is added.
  for (const IntervalS& on : intervals_of(p.layer->get_time_segment(), 0))
    picture_.fill(x_of(on.from), row.y0 + 2, std::max(x_of(on.to), x_of(on.from) + 1), row.y1 - 1, LAYER_BAR);
}

void PainterC::draw_effect(const RowS& row, const PlanS& p) {
  const int h = row.y1 - row.y0;
  const int text_y = row.y0 + (h - RasterC::GLYPH_HEIGHT) / 2;
  if (h >= TEXT_ROW)
    picture_.text(PAD + 12, text_y, p.label.empty() ? "(effect)" : p.label, TEXT_DIM, 1, TimelinePictureC::GUTTER - 4);
  // Colours go to effect classes in drawing order, top row first.
  const RgbS colour = class_colour(classes_seen_, p.effect->get_class_name());
  // The effect's keys are relative to its layer, so they shift by the layer segment's offset.
  const std::int64_t layer_offset = p.layer->get_time_segment() ? p.layer->get_time_segment()->get_offset() : 0;
  const std::vector<IntervalS> own = intervals_of(p.effect->get_time_segment(), layer_offset);
  const std::vector<IntervalS> layer_on = intervals_of(p.layer->get_time_segment(), 0);
  // Where the effect's segment is on but its layer's is not, it is never
  // drawn: shown faint, so a misplaced segment stands out.
  for (const IntervalS& on : own)
    picture_.fill(x_of(on.from), row.y0 + 1, std::max(x_of(on.to), x_of(on.from) + 1), row.y1 - 1, colour, 0.3f);
  // At full colour only where the effect and its layer are both on, with the class name inside,
  // clipped short of the bar's end.
  for (const IntervalS& on : intersect(own, layer_on)) {
    const int x0 = x_of(on.from), x1 = std::max(x_of(on.to), x0 + 1);
    picture_.fill(x0, row.y0 + 1, x1, row.y1 - 1, colour);
    if (h >= TEXT_ROW) picture_.text(x0 + 3, text_y, p.effect->get_class_name(), darker(colour), 1, x1 - 2);
  }
}

// The waveform's extent in each column, or the note of why there is none.
void PainterC::draw_waveform(const RowS& row) {
  RasterC& r = picture_;
  const int h = row.y1 - row.y0;
  // Darkens the plot under the waveform so that it stands apart from the scene rows.
  r.fill(plot_x0_, row.y0, plot_x1_, row.y1, BACKGROUND, 0.5f);
  if (h >= TEXT_ROW) r.text(PAD, row.y0 + 2, "music", TEXT);
  const int mid = row.y0 + h / 2;
  r.fill(plot_x0_, mid, plot_x1_, mid + 1, GRID_BAR);
  // Without usable samples the row shows the caller's note of why.
  if (!music_ || music_->sample_rate <= 0 || music_->samples.empty()) {
    if (h >= TEXT_ROW) r.text(plot_x0_ + 6, row.y0 + 3, music_note_, TEXT_DIM, 1, plot_x1_);
    return;
  }
  const std::vector<float>& samples = music_->samples;
  const double samples_per_tick = music_->sample_rate / tps_;
  for (int x = plot_x0_; x < plot_x1_; ++x) {
    const double t0 = static_cast<double>(x - plot_x0_) / px_per_tick_;
    const double t1 = static_cast<double>(x + 1 - plot_x0_) / px_per_tick_;
    // A column covers ticks [t0, t1) mapped to samples. The +1 puts at least one sample in a
    // column narrower than a sample.
    const std::size_t s0 = static_cast<std::size_t>(std::max(0.0, t0 * samples_per_tick));
    const std::size_t s1 = std::min(samples.size(), static_cast<std::size_t>(t1 * samples_per_tick) + 1);
    if (s0 >= s1) continue;
    // lo and hi start at 0, so each drawn column always reaches the middle line.
    float lo = 0.0f, hi = 0.0f;
    for (std::size_t s = s0; s < s1; ++s) {
      lo = std::min(lo, samples[s]);
      hi = std::max(hi, samples[s]);
    }
    const int reach = h / 2 - 1;  // whole pixels either side of the middle line
    // Positive samples rise above the middle, since screen y grows downward.
    const int ya = mid - static_cast<int>(std::lround(std::clamp(hi, -1.0f, 1.0f) * static_cast<float>(reach)));
    const int yb = mid - static_cast<int>(std::lround(std::clamp(lo, -1.0f, 1.0f) * static_cast<float>(reach)));
    r.fill(x, ya, x + 1, yb + 1, WAVE);
  }
}

// The band's level in each column: the loudest of a few reads, so short
// hits still show.
void PainterC::draw_band(const RowS& row, const PlanS& p) {
  RasterC& r = picture_;
  const int h = row.y1 - row.y0;
  if (h >= TEXT_ROW)
    r.text(PAD, row.y0 + (h - RasterC::GLYPH_HEIGHT) / 2, p.label, TEXT_DIM, 1, TimelinePictureC::GUTTER - 4);
  r.fill(plot_x0_, row.y1 - 1, plot_x1_, row.y1, GRID_BAR);
  for (int x = plot_x0_; x < plot_x1_; ++x) {
    float level = 0.0f;
    // Four reads at quarter-column steps; the tick is capped at the int32 range before update.
    for (int k = 0; k < 4; ++k) {
      const double t = (static_cast<double>(x - plot_x0_) + k / 4.0) / px_per_tick_;
      bands_->update(static_cast<std::int32_t>(std::min(t, 2147483647.0)), time_);
      level = std::max(level, bands_->get_band_level(p.band));
    }
    // A level from 0 to 1 fills up to h − 2 pixels above the row's bottom line.
    const int bar = static_cast<int>(std::lround(std::clamp(level, 0.0f, 1.0f) * (h - 2)));
    r.fill(x, row.y1 - 1 - bar, x + 1, row.y1 - 1, BAND);
  }
}

}  // namespace

TimelinePictureC TimelinePictureC::draw(Document::DocumentC& document, int width, int height,
                                        const TimelineMusicS* music, const std::string& music_note) {
  // The temporary painter lives until the end of the full expression, so its reference to
  // music_note stays valid while it paints.
  PainterC::PaintedS painted = PainterC(document, music, music_note).paint(width, height);
  return TimelinePictureC(painted.span, painted.width, std::move(painted.rows), std::move(painted.picture));
}

TimelinePictureC::TimelinePictureC(std::int64_t span, int width, std::vector<RowS> rows, RasterC picture)
    : span_(span), width_(width), rows_(std::move(rows)), picture_(std::move(picture)) {}

// The same mapping as the painter used, so columns line up with the drawn picture.
int TimelinePictureC::x_of(std::int64_t ticks) const { return column_of(ticks, span_, width_); }

}  // namespace Tools
