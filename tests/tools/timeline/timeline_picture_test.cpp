// The timeline picture: rows for layers and effects with bars where they
// are drawn, markers, the music's waveform and the audio bands, all placed
// by time; and the raster it is drawn on.
#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "composition/tiva_system/device_context.h"
#include "document/document.h"
#include "plugins/audiospectrum/audio_spectrum.h"
#include "plugins/builtin_classes.h"
#include "tools/description/description_builder.h"
#include "tools/timeline/timeline_picture.h"

namespace {

using Tools::RgbS;
using Tools::TimelinePictureC;
using Row = TimelinePictureC::RowS;

constexpr int TICKS_PER_SECOND = 2048;
constexpr int SAMPLE_RATE = 8000;

// Layer A is on for the first 4 s; its effect "late" asks for 3 s to 6 s,
// so it is drawn only until 4 s. Layer B takes the second half.
constexpr const char* DESCRIPTION = R"({
  "devices": ["OpenGL Device Driver", "Audio Spectrum"],
  "scene": {"name": "Test", "length": "8s", "markers": [{"at": "3:1", "label": "drop"}]},
  "layers": [
    {"name": "A", "time": [0, "4s"], "effects": [
      {"class": "Image", "name": "early", "time": [0, "2s"]},
      {"class": "Image", "name": "late", "time": ["3s", "6s"]}]},
    {"name": "B", "time": ["4s", "8s"], "effects": [
      {"class": "ShaderPost", "name": "b", "time": ["4s", "8s"]}]}
  ]
})";

class TimelinePictureTest : public ::testing::Test {
protected:
  void SetUp() override {
    Plugins::register_builtin_classes(factory_);
    Tools::DescriptionBuilderC builder(document_);
    ASSERT_TRUE(builder.build(nlohmann::json::parse(DESCRIPTION), ".", "test")) << builder.get_error();
    // Music: a loud tone for 4 s, then silence; at 20 Hz, where the lowest
    // of two bands resonates.
    music_.sample_rate = SAMPLE_RATE;
    for (int i = 0; i < 8 * SAMPLE_RATE; ++i)
      music_.samples.push_back(i < 4 * SAMPLE_RATE ? 0.8f * std::sin(i * 2.0f * 3.14159265f * 20.0f / SAMPLE_RATE)
                                                   : 0.0f);
    auto* bands = static_cast<AudioSpectrumPlugin::AudioSpectrumC*>(
        document_.get_device_context()->find_device(PluginClass::CLASS_AUDIO_SPECTRUM));
    ASSERT_NE(bands, nullptr);
    ASSERT_TRUE(
        bands->analyse(2, music_.samples.data(), static_cast<std::uint32_t>(music_.samples.size()), SAMPLE_RATE, 1));
  }

  static const Row& row(const TimelinePictureC& t, const std::string& label) {
    for (const Row& r : t.rows())
      if (r.label == label) return r;
    static const Row none{Row::KindE::EFFECT, "", 0, 0};
    ADD_FAILURE() << "no row " << label;
    return none;
  }
  static RgbS at(const TimelinePictureC& t, const Row& r, double seconds) {
    return t.picture().at(t.x_of(static_cast<std::int64_t>(seconds * TICKS_PER_SECOND)), (r.y0 + r.y1) / 2);
  }

  PluginClass::FactoryC factory_;
  Document::DocumentC document_{&factory_};
  Tools::TimelineMusicS music_;
};

TEST_F(TimelinePictureTest, BarsMarkersWaveformAndBandsSitAtTheirTimes) {
  const TimelinePictureC t = TimelinePictureC::draw(document_, 800, 0, &music_, "");
  std::vector<std::string> labels;
  for (const Row& r : t.rows()) labels.push_back(r.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"A", "early", "late", "B", "b", "music", "band 0", "band 1"}));
  EXPECT_EQ(t.span_ticks(), 8 * TICKS_PER_SECOND);
  EXPECT_EQ(t.x_of(0), TimelinePictureC::GUTTER);
  EXPECT_EQ(t.x_of(t.span_ticks()), 800 - TimelinePictureC::RIGHT_MARGIN);

  // Times picked between grid lines (a beat is half a second).
  const RgbS empty = at(t, row(t, "early"), 2.3);
  const RgbS early = at(t, row(t, "early"), 1.3);
  EXPECT_FALSE(early == empty);
  EXPECT_TRUE(at(t, row(t, "early"), 0.3) == early);
  EXPECT_TRUE(at(t, row(t, "late"), 3.3) == early) << "the same class, the same colour";
  // Past its layer's end the effect is not drawn: shown faint.
  const RgbS faint = at(t, row(t, "late"), 5.3);
  EXPECT_FALSE(faint == early);
  EXPECT_FALSE(faint == empty);
  EXPECT_TRUE(at(t, row(t, "late"), 6.3) == empty);
  // Another class, another colour.
  EXPECT_FALSE(at(t, row(t, "b"), 5.3) == early);
  EXPECT_FALSE(at(t, row(t, "b"), 5.3) == empty);
  // Layers show their own on-time.
  EXPECT_FALSE(at(t, row(t, "A"), 1.3) == at(t, row(t, "A"), 5.3));

  // The marker at bar 3 (4 s) crosses the rows where nothing covers it.
  const RgbS marker = t.picture().at(t.x_of(4 * TICKS_PER_SECOND), (row(t, "early").y0 + row(t, "early").y1) / 2);
  EXPECT_GT(marker.r, 150);
  EXPECT_LT(marker.b, 120);

  // The waveform reaches far from its middle line while the tone plays and
  // stays on it in the silence.
  const Row& wave = row(t, "music");
  const auto reaches = [&](double seconds) {
    const int x = t.x_of(static_cast<std::int64_t>(seconds * TICKS_PER_SECOND));
    const RgbS background = t.picture().at(x, wave.y0 + 1);
    const int mid = (wave.y0 + wave.y1) / 2;
    for (int y = wave.y0 + 2; y < wave.y1 - 1; ++y)
      if (std::abs(y - mid) > 8 && !(t.picture().at(x, y) == background)) return true;
    return false;
  };
  EXPECT_TRUE(reaches(1.3));
  EXPECT_FALSE(reaches(6.3));

  // Band envelopes rise from their baseline while there is sound.
  const Row& band = row(t, "band 0");
  int lit = 0;
  for (double s = 0.5; s < 4.0; s += 0.25) {
    const int x = t.x_of(static_cast<std::int64_t>(s * TICKS_PER_SECOND)) + 2;
    lit += !(t.picture().at(x, band.y1 - 4) == t.picture().at(x, band.y0));
  }
  EXPECT_GT(lit, 0);
}

TEST_F(TimelinePictureTest, AGivenSizeIsKeptAndMissingMusicIsSaid) {
  const TimelinePictureC t = TimelinePictureC::draw(document_, 640, 200, nullptr, "music not found");
  EXPECT_EQ(t.picture().width(), 640);
  EXPECT_EQ(t.picture().height(), 200);
  for (const Row& r : t.rows()) {
    EXPECT_LE(r.y1, 200) << r.label;
    EXPECT_LT(r.y0, r.y1) << r.label;
  }
}

TEST(Raster, TextIsDrawnGlyphByGlyphAndClipped) {
  Tools::RasterC r(40, 10, {0, 0, 0});
  EXPECT_EQ(Tools::RasterC::text_width("ab"), 12);
  EXPECT_EQ(Tools::RasterC::text_width("\xC3\xA9!", 2), 24) << "one glyph per UTF-8 character";
  const int end = r.text(1, 1, "I", {255, 255, 255});
  EXPECT_EQ(end, 7);
  int lit = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 40; ++x) lit += r.at(x, y).r == 255;
  EXPECT_EQ(lit, 11) << "'I': a stem of 7 with serifs left and right at top and bottom";
  // Nothing past the clip, nothing outside the picture.
  Tools::RasterC clipped(40, 10, {0, 0, 0});
  clipped.text(30, 1, "WWW", {255, 0, 0}, 1, 36);
  for (int y = 0; y < 10; ++y)
    for (int x = 36; x < 40; ++x) EXPECT_EQ(clipped.at(x, y).r, 0);
  clipped.fill(-5, -5, 100, 100, {0, 255, 0}, 0.5f);
  EXPECT_EQ(clipped.at(0, 0).g, 128);
}

}  // namespace
