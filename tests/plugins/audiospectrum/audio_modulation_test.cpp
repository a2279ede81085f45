// Float parameters flagged PARAM_AUDIO follow one band of the document's
// audio spectrum device, at the composition time of the read, both in a
// document built in memory and in one saved, reloaded and read through
// `kelvanto eval`.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "composition/layer.h"
#include "composition/scene.h"
#include "plugins/audiospectrum/audio_spectrum.h"
#include "plugins/audiospectrum/audio_spectrum_desc.h"
#include "plugins/audiospectrum/band_chunks.h"
#include "support/test_classes.h"
#include "tools/inspect/param_eval.h"

namespace {

using AudioSpectrumPlugin::AudioSpectrumC;
using Composition::PARAM_AUDIO;
using TestClasses::TestEffectC;

constexpr int BANDS = 8;
constexpr std::uint32_t FRAMES = 64;
// 225 bpm with one division: 960 ticks per second, 16 ticks per frame.
constexpr std::int32_t TICKS_PER_FRAME = 16;

std::uint8_t level(int band, std::uint32_t frame) { return static_cast<std::uint8_t>(frame * 3 + band); }

std::uint32_t audio_flags(int band) { return 0x280u | PARAM_AUDIO | (static_cast<std::uint32_t>(band) << 16); }

AudioSpectrumC* make_spectrum() {
  BandChunks::LoadedS loaded = BandChunks::load_chunks(BandChunks::make_chunks(BANDS, FRAMES, level));
  EXPECT_EQ(loaded.result, FileIO::IO_END);
  return loaded.spectrum.release();
}

// One scene, one layer, one test effect, with offsets on the layer and the
// effect and an extra value on the scene.
class AudioModulation : public ::testing::Test {
protected:
  static constexpr std::int32_t EFFECT_OFFSET = 3 * TICKS_PER_FRAME;
  static constexpr std::int32_t LAYER_OFFSET = 4 * TICKS_PER_FRAME;
  static constexpr std::int32_t EXTRA = 1 * TICKS_PER_FRAME;

  void SetUp() override {
    TestClasses::register_test_classes(factory_);
    Composition::SceneC* scene = document_.get_scene();
    scene->set_extra_value(EXTRA);
    auto* layer = new Composition::LayerC(scene);
    layer->get_time_segment()->set_offset(LAYER_OFFSET);
    scene->add_layer(layer);
    effect_ = new TestEffectC;
    effect_->get_time_segment()->set_offset(EFFECT_OFFSET);
    layer->insert_effect(effect_);
    effect_->attach_demo_interface(document_.get_demo_interface());
    document_.get_time_context()->set_tempo(225, 1, 2);
    effect_->opacity()->set_value(0, 0.5f);
  }

  PluginClass::FactoryC factory_;
  Document::DocumentC document_{&factory_};
  TestEffectC* effect_ = nullptr;
};

TEST_F(AudioModulation, MultipliesByTheBandLevelAtCompositionTime) {
  document_.get_device_context()->add_device(make_spectrum());
  const std::int32_t shift = EFFECT_OFFSET + LAYER_OFFSET + EXTRA;  // 8 frames
  struct CaseS {
    const char* what;
    std::uint32_t flags;
    std::int32_t local;
    float expected;
  };
  const float v = 0.5f;
  const CaseS cases[] = {
      {"band 4 at local 0 reads frame 8", audio_flags(4), 0, v * static_cast<float>(level(4, 8) / 255.0)},
      {"band 4 at local frame 2 reads frame 10", audio_flags(4), 2 * TICKS_PER_FRAME,
       v * static_cast<float>(level(4, 10) / 255.0)},
      {"band 0 halfway reads the mean", audio_flags(0), 5 * TICKS_PER_FRAME + TICKS_PER_FRAME / 2,
       v * static_cast<float>((level(0, 13) + level(0, 14)) / 510.0)},
      {"composition time before the envelope", audio_flags(4), -shift - TICKS_PER_FRAME, 0.0f},
      {"composition time past the envelope", audio_flags(4), static_cast<std::int32_t>(FRAMES) * TICKS_PER_FRAME, 0.0f},
      {"a band the device lacks", audio_flags(BANDS), 0, 0.0f},
      {"without the flag the band index is ignored", 0x280u | (4u << 16), 0, v},
  };
  for (const CaseS& c : cases) {
    effect_->opacity()->set_flags(c.flags);
    EXPECT_FLOAT_EQ(effect_->opacity()->get_float(c.local), c.expected) << c.what;
  }
}

TEST_F(AudioModulation, WithoutTheDeviceTheValueIsPlain) {
  effect_->opacity()->set_flags(audio_flags(4));
  EXPECT_EQ(effect_->opacity()->get_float(0), 0.5f);
  // A device with no bands changes nothing either.
  document_.get_device_context()->add_device(new AudioSpectrumC);
  EXPECT_EQ(effect_->opacity()->get_float(0), 0.5f);
}

std::string format(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
  return text;
}

TEST_F(AudioModulation, EvalShowsTheModulatedValueAfterAReload) {
  // A graphics device makes the document playable; the spectrum device
  // travels in its own top-level chunk.
  document_.get_device_context()->add_device(new TestClasses::TestDeviceC);
  AudioSpectrumC* original = make_spectrum();
  document_.get_device_context()->add_device(original);
  effect_->opacity()->set_flags(audio_flags(4));
  const std::vector<std::uint8_t> bytes = TestClasses::save_document(document_);

  PluginClass::FactoryC factory;
  TestClasses::register_test_classes(factory);
  factory.register_class(AudioSpectrumPlugin::AudioSpectrumDescC::instance());
  Document::DocumentC reloaded(&factory);
  ASSERT_EQ(reloaded.load_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size())), 0);
  auto* spectrum =
      static_cast<AudioSpectrumC*>(reloaded.get_device_context()->find_device(PluginClass::CLASS_AUDIO_SPECTRUM));
  ASSERT_NE(spectrum, nullptr);
  ASSERT_EQ(spectrum->get_band_count(), BANDS);
  ASSERT_EQ(spectrum->get_frame_count(), FRAMES);
  for (int b = 0; b < BANDS; ++b)
    EXPECT_EQ(0, std::memcmp(spectrum->get_band_data(b), original->get_band_data(b), FRAMES)) << b;

  // Read at whole envelope frames of the reloaded document's own tempo, so
  // the expected levels are stored bytes.
  TivaSystem::TimeContextC* time = reloaded.get_time_context();
  const double ticks_per_frame = time->get_ticks_per_second() / 60.0;
  const std::int32_t shift = EFFECT_OFFSET + LAYER_OFFSET + EXTRA;
  Tools::EvalRequestS request;
  request.path = "Attributes/Opacity";
  std::string expected;
  for (int frame : {2, 20, 40}) {
    // The smallest tick at or after the frame's start.
    std::int32_t t = static_cast<std::int32_t>(std::ceil(frame * ticks_per_frame));
    request.times.push_back(t - shift);
    const double f = t / time->get_ticks_per_second() * 60.0;
    const int p = static_cast<int>(f);
    const double r = f - p;
    const float band_level = static_cast<float>(
        (level(4, static_cast<std::uint32_t>(p + 1)) * r + level(4, static_cast<std::uint32_t>(p)) * (1.0 - r)) /
        255.0);
    expected += format(0.5f * band_level) + "\n";
  }
  request.times.push_back(-shift - 1000);
  expected += "0\n";

  std::ostringstream out, err;
  ASSERT_EQ(Tools::evaluate(reloaded, request, out, err), 0) << err.str();
  EXPECT_EQ(out.str(), expected);
}

TEST_F(AudioModulation, EvalReadsAtTheScenesTempoLikeARun) {
  // The scene plays at 225 bpm with one division (16 ticks per envelope
  // frame); the loader builds the time context at the default tempo, where
  // the same ticks would be frames 0.47 apart instead of 1.
  Composition::SceneC* scene = document_.get_scene();
  scene->set_beats_per_minute(225);
  scene->set_beat_divisions(1);
  document_.get_device_context()->add_device(new TestClasses::TestDeviceC);
  document_.get_device_context()->add_device(make_spectrum());
  effect_->opacity()->set_flags(audio_flags(4));
  const std::vector<std::uint8_t> bytes = TestClasses::save_document(document_);

  PluginClass::FactoryC factory;
  TestClasses::register_test_classes(factory);
  factory.register_class(AudioSpectrumPlugin::AudioSpectrumDescC::instance());
  Document::DocumentC reloaded(&factory);
  ASSERT_EQ(reloaded.load_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size())), 0);

  const std::int32_t shift = EFFECT_OFFSET + LAYER_OFFSET + EXTRA;
  Tools::EvalRequestS request;
  request.path = "Attributes/Opacity";
  std::string expected;
  for (std::uint32_t frame : {10u, 30u}) {
    request.times.push_back(static_cast<std::int32_t>(frame) * TICKS_PER_FRAME - shift);
    expected += format(0.5f * static_cast<float>(level(4, frame) / 255.0)) + "\n";
  }
  std::ostringstream out, err;
  ASSERT_EQ(Tools::evaluate(reloaded, request, out, err), 0) << err.str();
  EXPECT_EQ(out.str(), expected);
}

}  // namespace
