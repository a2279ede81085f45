// The overlay's text: time notations, the active layers and effects, the
// lines in order, wrapping; and the load progress that only grows.
#include "player/playback_overlay.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "composition/layer.h"
#include "composition/scene.h"
#include "composition/time_segment.h"
#include "player/load_progress.h"
#include "support/test_classes.h"

namespace {

using Player::OverlayLineS;

// A beat is divisions × 256 ticks and a bar is per_measure beats, both counted from 1: with 4
// divisions, 512 ticks is half a beat, so 1:1.50, and 3072 ticks in a bar of 3 beats is three
// beats, so 2:1.00. Zero divisions read "-".
TEST(PlaybackOverlay, TimesReadAsSecondsAndBarBeat) {
  const struct {
    std::int32_t ticks;
    std::int32_t divisions, per_measure;
    const char* bar_beat;
  } cases[] = {
      {0, 4, 4, "1:1.00"},    {1024, 4, 4, "1:2.00"},  {512, 4, 4, "1:1.50"},  {4096, 4, 4, "2:1.00"},
      {3072, 4, 3, "2:1.00"}, {20480, 4, 4, "6:1.00"}, {2048, 2, 4, "2:1.00"},  // a beat is divisions x 256 ticks
      {4095, 4, 4, "2:1.00"},  // 3.999 beats print as the next bar, not as "1:5.00"
      {4090, 4, 4, "1:4.99"}, {100, 0, 4, "-"},
  };
  // 4090 ticks is 3.994 beats, 4.994 within the bar, so it stays in bar 1 as 4.99; only a value
  // that reaches 5.00 at two decimals is carried into the next bar.
  for (const auto& c : cases)
    EXPECT_EQ(Player::format_bar_beat(c.ticks, c.divisions, c.per_measure), c.bar_beat) << c.ticks;
  EXPECT_EQ(Player::format_seconds(2048, 2048.0), "1.000s");
  // 136 × 4 × 256 / 60 is about 2321.07 ticks per second, so 3481 ticks is 1.4997 s, which reads
  // 1.500s at three decimals.
  EXPECT_EQ(Player::format_seconds(3481, 136 * 4 * 256 / 60.0), "1.500s");
  // A rate of zero gives no seconds and reads "-", like zero divisions above.
  EXPECT_EQ(Player::format_seconds(0, 0.0), "-");
}

// Two layers over [0, 1000) and [500, 2000), the first with a named and an
// unnamed effect (the named one only from 100 in layer time), the second
// with an effect that is never on.
class ActiveLayersTest : public ::testing::Test {
protected:
  // Layer keys are shifted by the layer's offset, so the scene spans are [0, 1000) and [500,
  // 2000); effect keys are not, so they stay in layer time. Markers sit at 200 (named) and 700
  // (unnamed).
  void SetUp() override {
    Composition::LayerC* top = add_layer("Titles", 0, 0, 1000);
    add_effect(top, "", 0, 0, 1000);
    add_effect(top, "logo", 0, 100, 1000);  // inserted at the front: listed first
    Composition::LayerC* bottom = add_layer("", 500, 0, 1500);
    // Keys 5000 to 6000 lie past the bottom layer's 1500 ticks of layer time, so this effect is
    // never listed.
    add_effect(bottom, "off", 0, 5000, 6000);
    scene.add_marker(200, "intro", 0);
    scene.add_marker(700, "", 0);
  }
  Composition::LayerC* add_layer(const std::string& name, std::int32_t offset, std::int32_t from, std::int32_t to) {
    auto* layer = new Composition::LayerC(&scene);
    layer->set_name(name);
    layer->get_time_segment()->set_offset(offset);
    layer->get_time_segment()->add_key(offset + from);
    layer->get_time_segment()->add_key(offset + to);
    scene.add_layer(layer);
    return layer;
  }
  static void add_effect(Composition::LayerC* layer, const std::string& name, std::int32_t offset, std::int32_t from,
                         std::int32_t to) {
    auto* effect = new TestClasses::TestEffectC;
    effect->set_name(name);
    effect->get_time_segment()->set_offset(offset);
    effect->get_time_segment()->add_key(from);
    effect->get_time_segment()->add_key(to);
    layer->insert_effect(effect);
  }
  Composition::SceneC scene;
};

// At 50 the logo effect has not started, as it starts at 100. An unnamed effect shows as its class
// name, and an unnamed layer as "layer" with its place from the top, with "-" when none of its
// effects is on. marker_at gives the last marker at or before t, "" before the first and
// "(unnamed)" for one without a name.
TEST_F(ActiveLayersTest, ListsActiveLayersTopFirstWithTheirActiveEffects) {
  const struct {
    std::int32_t t;
    std::vector<std::string> lines;
    std::string marker;
  } cases[] = {
      {50, {"Titles: Test Effect"}, ""},
      {300, {"Titles: logo, Test Effect"}, "intro"},
      {600, {"Titles: logo, Test Effect", "layer 2: -"}, "intro"},
      {1200, {"layer 2: -"}, "(unnamed)"},
      {2500, {}, "(unnamed)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Player::describe_active(scene, c.t), c.lines) << c.t;
    EXPECT_EQ(Player::marker_at(scene, c.t), c.marker) << c.t;
  }
}

// 5120 ticks at the default 2048 per second is 2.5 s, and at 1024 ticks a beat it is five beats,
// bar 2 beat 2. The later loop mark is given first, yet the line shows the earlier one first.
TEST(PlaybackOverlay, LinesStartWithAlertsThenTimeRateLoopMarkerAndLayers) {
  Player::OverlayStateS state;
  state.ticks = 5120;  // 2.5 s: the fifth beat, the second bar's second
  state.paused = true;
  state.frame_ms = 16.66;
  state.frames_per_second = 60.04;
  state.loop_first = 6144;
  state.loop_second = 4096;
  state.marker = "drop";
  state.active = {"Main: logo"};
  state.alerts = {"rebuild failed: demo.json: layers[0]: expected an object"};
  const std::vector<OverlayLineS> lines = Player::overlay_lines(state);
  // Alert lines come first and only they carry the alert flag; 16.66 ms and 60.04 fps are shown to
  // one decimal.
  const std::vector<std::pair<std::string, bool>> expected = {
      {"rebuild failed: demo.json: layers[0]: expected an object", true},
      {"2.500s  2:2.00  5120 ticks  paused", false},
      {"frame 16.7 ms  60.0 fps", false},
      {"loop 2.000s - 3.000s", false},
      {"marker drop", false},
      {"Main: logo", false},
  };
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].text, expected[i].first);
    EXPECT_EQ(lines[i].alert, expected[i].second) << lines[i].text;
  }

  // With everything back to defaults, an empty marker adds no line and an unpaused clock no
  // suffix; a single loop mark shows as a start waiting for its end.
  state = {};
  state.loop_first = 2048;
  const std::vector<OverlayLineS> plain = Player::overlay_lines(state);
  ASSERT_EQ(plain.size(), 4u);
  EXPECT_EQ(plain[0].text, "0.000s  1:1.00  0 ticks");
  EXPECT_EQ(plain[2].text, "loop from 1.000s (L again: to)");
  EXPECT_EQ(plain[3].text, "no active layers");
}

// At width 3 an eight-character alert becomes three lines that all keep its flag, an empty line
// stays one empty line, and width 0 gives no lines at all.
TEST(PlaybackOverlay, LongLinesWrapAndKeepTheirMark) {
  const std::vector<OverlayLineS> wrapped = Player::wrap_lines({{"abcdefgh", true}, {"", false}, {"xy", false}}, 3);
  const std::vector<std::pair<std::string, bool>> expected = {
      {"abc", true}, {"def", true}, {"gh", true}, {"", false}, {"xy", false}};
  ASSERT_EQ(wrapped.size(), expected.size());
  for (std::size_t i = 0; i < wrapped.size(); ++i) {
    EXPECT_EQ(wrapped[i].text, expected[i].first);
    EXPECT_EQ(wrapped[i].alert, expected[i].second);
  }
  EXPECT_TRUE(Player::wrap_lines({{"abc", false}}, 0).empty());
}

// The fractions below imply LOAD spans 0 to 0.45, MUSIC starts at 0.45 and PREPARE spans 0.5 to
// 1.0: LOAD at 0.5 gives 0.225 and PREPARE at 0.5 gives 0.75.
TEST(LoadProgress, GrowsThroughTheStepsShowsVisibleChangesOnlyAndEndsAtOne) {
  std::vector<std::pair<float, std::string>> shown;
  Player::LoadProgressC progress([&](float f, const std::string& caption) { shown.emplace_back(f, caption); },
                                 "demo.json");
  using StepE = Player::LoadProgressC::StepE;
  progress.report(StepE::LOAD, 0.0f);
  progress.report(StepE::LOAD, 0.5f);
  progress.report(StepE::LOAD, 0.501f);  // too small a change to draw a frame for
  progress.report(StepE::LOAD, 0.25f);   // never back
  // MUSIC at 0 shows 0.45, where LOAD ends, with its own caption.
  progress.report(StepE::MUSIC, 0.0f);
  progress.report(StepE::LOAD, 1.0f);  // a late report of an earlier step moves nothing back
  progress.report(StepE::PREPARE, 0.5f);
  // 2.0 is past the step's end and shows as 1.0; the two finish calls after it add no frame, as
  // 1.0 appears only once.
  progress.report(StepE::PREPARE, 2.0f);
  progress.finish();
  progress.finish();

  ASSERT_FALSE(shown.empty());
  // Every frame's fraction is at least the one before it.
  for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_GE(shown[i].first, shown[i - 1].first) << i;
  EXPECT_FLOAT_EQ(shown.front().first, 0.0f);
  EXPECT_EQ(shown.front().second, "Loading demo.json");
  EXPECT_FLOAT_EQ(shown.back().first, 1.0f);
  EXPECT_EQ(shown.back().second, "Preparing textures and programs");
  const std::vector<float> values = [&] {
    std::vector<float> v;
    for (const auto& s : shown) v.push_back(s.first);
    return v;
  }();
  EXPECT_EQ(values, (std::vector<float>{0.0f, 0.225f, 0.45f, 0.75f, 1.0f}));
  // The third frame is MUSIC's first report.
  EXPECT_EQ(shown[2].second, "Opening the music");
}

}  // namespace
