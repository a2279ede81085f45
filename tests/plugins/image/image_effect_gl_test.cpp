// The image effect's pixels: documents the tests write, rendered with the
// render tool's code at one layout unit per pixel and read back.
//
// Tolerances. Pictures are solid or sampled at texel centres wherever the
// test can arrange it, and those checks are exact. Where a value passes
// through the texture environment and the blender (opacity, blend modes,
// masks), llvmpipe works in 8-bit fixed point and rounds each product
// (colour x texture, source x alpha, destination x (1 - alpha)) on its own,
// so the result may differ from the exact real-valued one by one step per
// rounding: at most 2 for the two products of a blend. Bilinear filtering
// uses 8-bit sub-texel weights: 2 as well.
#include <gtest/gtest.h>

#include <cmath>

#include "../audiospectrum/band_chunks.h"
#include "composition/param_color.h"
#include "composition/param_file.h"
#include "composition/param_float.h"
#include "composition/param_int.h"
#include "composition/param_vector2.h"
#include "effect_document.h"
#include "glsl/uniform_params.h"
#include "plugins/audiospectrum/audio_spectrum.h"
#include "plugins/image/image_effect.h"

namespace {

using namespace EffectTest;
using Composition::ParamColorC;
using Composition::ParamFileC;
using Composition::ParamFloatC;
using Composition::ParamIntC;
using Composition::ParamVector2C;
using ImagePlugin::ImageEffectC;

constexpr int BLEND_TOLERANCE = 2;
constexpr int FILTER_TOLERANCE = 2;

// Parameter setters by gizmo and id.
void set_vec2(Composition::AutoGizmoC* g, int id, float x, float y) {
  static_cast<ParamVector2C*>(g->get_param_by_id(id))->set_value(0, {x, y});
}
void set_float(Composition::AutoGizmoC* g, int id, float v) {
  static_cast<ParamFloatC*>(g->get_param_by_id(id))->set_value(0, v);
}
void set_int(ImageEffectC* e, int id, int v) {
  static_cast<ParamIntC*>(e->attributes_gizmo()->get_param_by_id(id))->set_value(0, v);
}
void set_color(ImageEffectC* e, float r, float g, float b, float a) {
  static_cast<ParamColorC*>(e->attributes_gizmo()->get_param_by_id(ImageEffectC::ATTR_COLOR))
      ->set_value(0, {r, g, b, a});
}
void set_file(ImageEffectC* e, int id, Import::FileHandleC* file) {
  static_cast<ParamFileC*>(e->attributes_gizmo()->get_param_by_id(id))->set_file(0, file);
}

std::vector<std::uint8_t> solid(int pixels, std::vector<std::uint8_t> value) {
  std::vector<std::uint8_t> out;
  for (int i = 0; i < pixels; ++i) out.insert(out.end(), value.begin(), value.end());
  return out;
}

// An image effect centred on the layout showing `file` scaled by `scale`.
ImageEffectC* centred(EffectDocumentC& doc, Import::FileHandleC* file, float scale) {
  auto* e = doc.add_below(new ImageEffectC);
  set_vec2(e->transform_gizmo(), ImageEffectC::TRANSFORM_POSITION, SIZE / 2.0f, SIZE / 2.0f);
  set_vec2(e->transform_gizmo(), ImageEffectC::TRANSFORM_SCALE, scale, scale);
  if (file) set_file(e, ImageEffectC::ATTR_IMAGE, file);
  return e;
}

class ImageEffectGlTest : public ::testing::Test {
protected:
  void SetUp() override { Plugins::register_builtin_classes(factory_); }
  PluginClass::FactoryC factory_;
};

// Every blend mode over a known background, with a half-transparent
// picture: the exact results of each mode's equation, in 8-bit steps.
TEST_F(ImageEffectGlTest, EveryBlendModeOverAKnownBackground) {
  const double bg[3] = {64, 128, 191};  // (0.25, 0.5, 0.75) as stored
  const double src[3] = {200, 100, 50};
  const double a = 153 / 255.0;
  auto f = [&](auto op) {
    Rgb out;
    for (int c = 0; c < 3; ++c) out[c] = static_cast<int>(std::lround(std::clamp(op(src[c], bg[c]), 0.0, 255.0)));
    return out;
  };
  struct CaseS {
    const char* name;
    int blend;
    Rgb want;
  } cases[] = {
      {"Normal", ImageEffectC::BLEND_NORMAL, f([&](double s, double d) { return s * a + d * (1 - a); })},
      {"Replace", ImageEffectC::BLEND_REPLACE, f([&](double s, double) { return s; })},
      {"Add", ImageEffectC::BLEND_ADD, f([&](double s, double d) { return d + s * a; })},
      {"Mult", ImageEffectC::BLEND_MULT, f([&](double s, double d) { return d * (s * a + 255 * (1 - a)) / 255; })},
      {"Sub", ImageEffectC::BLEND_SUB, f([&](double s, double d) { return d - s * a; })},
      {"Lighten", ImageEffectC::BLEND_LIGHTEN, f([&](double s, double d) { return std::max(d, s * a); })},
      {"Darken", ImageEffectC::BLEND_DARKEN, f([&](double s, double d) { return std::min(d, s * a + 255 * (1 - a)); })},
  };
  for (const CaseS& c : cases) {
    SCOPED_TRACE(c.name);
    EffectDocumentC doc(factory_);
    doc.set_background(0.25f, 0.5f, 0.75f);
    auto* e = centred(doc, doc.add_png(4, 4, 4, solid(16, {200, 100, 50, 153})), 2.0f);
    set_int(e, ImageEffectC::ATTR_BLEND, c.blend);
    const FrameS frame = doc.render(0);
    ASSERT_EQ(frame.width, SIZE);
    EXPECT_TRUE(near_rgb(frame.at(8, 8), c.want, BLEND_TOLERANCE));
    EXPECT_TRUE(near_rgb(frame.at(5, 10), c.want, BLEND_TOLERANCE));
    // The quad covers 4..11: outside it the background is untouched.
    EXPECT_EQ(frame.at(3, 8), (Rgb{64, 128, 191}));
    EXPECT_EQ(frame.at(12, 12), (Rgb{64, 128, 191}));
  }
}

struct FilterCaseS {
  const char* name;
  int wrap, resample;
  float scale[2];   // Attributes Scale
  float offset[2];  // Attributes Offset
  int columns[8];   // expected grey of pixel columns 4..11 on row 8
  int tolerance;
};

// A 2 x 2 grey picture (columns black | white, rows alike) shown 8 x 8 over
// black: grey is alpha under a white colour, so the value seen is the
// sampled grey itself. Texel columns land on pixel columns 4..7 and 8..11.
class ImageSamplingGlTest : public ImageEffectGlTest, public ::testing::WithParamInterface<FilterCaseS> {};

TEST_P(ImageSamplingGlTest, TextureCoordinatesFollowWrapResampleScaleAndOffset) {
  const FilterCaseS& c = GetParam();
  EffectDocumentC doc(factory_);
  doc.set_background(0, 0, 0);
  auto* e = centred(doc, doc.add_png(2, 2, 1, {0, 255, 0, 255}), 4.0f);
  set_int(e, ImageEffectC::ATTR_WRAP, c.wrap);
  set_int(e, ImageEffectC::ATTR_RESAMPLE, c.resample);
  set_vec2(e->attributes_gizmo(), ImageEffectC::ATTR_SCALE, c.scale[0], c.scale[1]);
  set_vec2(e->attributes_gizmo(), ImageEffectC::ATTR_OFFSET, c.offset[0], c.offset[1]);
  const FrameS frame = doc.render(0);
  ASSERT_EQ(frame.width, SIZE);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE("column " + std::to_string(4 + i));
    const int g = c.columns[i];
    EXPECT_TRUE(near_rgb(frame.at(4 + i, 8), {g, g, g}, c.tolerance));
  }
  EXPECT_EQ(frame.at(3, 8), (Rgb{0, 0, 0}));
  EXPECT_EQ(frame.at(12, 8), (Rgb{0, 0, 0}));
}

constexpr int WRAP_CLAMP = 0, WRAP_REPEAT = 1, BILINEAR = 0, NEAREST = 1;

// Bilinear between texel centres at s = 0.25 and 0.75: pixel column i
// samples s = (i + 0.5) / 8, weight of the white texel (s - 0.25) * 2.
constexpr int lerp_grey(double s) {
  const double w = s <= 0.25 ? 0.0 : s >= 0.75 ? 1.0 : (s - 0.25) * 2.0;
  return static_cast<int>(w * 255.0 + 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    Sampling, ImageSamplingGlTest,
    ::testing::Values(
        FilterCaseS{"nearest", WRAP_CLAMP, NEAREST, {1, 1}, {0, 0}, {0, 0, 0, 0, 255, 255, 255, 255}, 0},
        FilterCaseS{"bilinear",
                    WRAP_CLAMP,
                    BILINEAR,
                    {1, 1},
                    {0, 0},
                    {lerp_grey(0.5 / 8), lerp_grey(1.5 / 8), lerp_grey(2.5 / 8), lerp_grey(3.5 / 8), lerp_grey(4.5 / 8),
                     lerp_grey(5.5 / 8), lerp_grey(6.5 / 8), lerp_grey(7.5 / 8)},
                    FILTER_TOLERANCE},
        // Scale 2 maps the quad onto s = -0.5 .. 1.5, centred: clamped, the
        // outer quarters repeat the edge texels; repeated, the picture
        // shows twice and the outer quarters come from the far side.
        FilterCaseS{"clamp_scale_2", WRAP_CLAMP, NEAREST, {2, 2}, {0, 0}, {0, 0, 0, 0, 255, 255, 255, 255}, 0},
        FilterCaseS{"repeat_scale_2", WRAP_REPEAT, NEAREST, {2, 2}, {0, 0}, {255, 255, 0, 0, 255, 255, 0, 0}, 0},
        // An offset of one layout unit on a 2-unit-wide picture is half the
        // picture: s shifts by -0.5, the halves swap.
        FilterCaseS{"offset_half", WRAP_REPEAT, NEAREST, {1, 1}, {1, 0}, {255, 255, 255, 255, 0, 0, 0, 0}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Opacity and the colour's alpha multiply; the colour tints the picture.
TEST_F(ImageEffectGlTest, OpacityAndColourAlpha) {
  struct CaseS {
    const char* name;
    float colour[4];
    float opacity;
    Rgb want;
  } cases[] = {
      {"opaque", {1, 1, 1, 1}, 1.0f, {255, 255, 255}},
      {"opacity half", {1, 1, 1, 1}, 0.5f, {128, 128, 128}},
      {"colour alpha half", {1, 1, 1, 0.5f}, 1.0f, {128, 128, 128}},
      {"both half", {1, 1, 1, 0.5f}, 0.5f, {64, 64, 64}},
      {"tinted", {1, 0.5f, 0, 1}, 1.0f, {255, 128, 0}},
  };
  for (const CaseS& c : cases) {
    SCOPED_TRACE(c.name);
    EffectDocumentC doc(factory_);
    auto* e = centred(doc, doc.add_png(4, 4, 3, solid(16, {255, 255, 255})), 2.0f);
    set_color(e, c.colour[0], c.colour[1], c.colour[2], c.colour[3]);
    set_float(e->attributes_gizmo(), ImageEffectC::ATTR_OPACITY, c.opacity);
    EXPECT_TRUE(near_rgb(doc.render(0).at(8, 8), c.want, BLEND_TOLERANCE));
  }
}

// A mask picture spans the quad's bounding box and multiplies the alpha:
// an 8-texel mask, transparent on the left half, over a 16-unit quad.
TEST_F(ImageEffectGlTest, MaskPictureCutsTheQuad) {
  for (int blend : {ImageEffectC::BLEND_NORMAL, ImageEffectC::BLEND_ADD}) {
    SCOPED_TRACE(blend);
    EffectDocumentC doc(factory_);
    doc.set_background(0, 0, 0.5f);
    Import::FileHandleC* mask = doc.add_png(8, 1, 2, {0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255});
    auto* e = centred(doc, doc.add_png(4, 4, 3, solid(16, {255, 200, 0})), 4.0f);
    set_file(e, ImageEffectC::ATTR_IMAGE_MASK, mask);
    set_int(e, ImageEffectC::ATTR_BLEND, blend);
    const FrameS frame = doc.render(0);
    const Rgb blue{0, 0, 128};
    const Rgb shown = blend == ImageEffectC::BLEND_NORMAL ? Rgb{255, 200, 0} : Rgb{255, 200, 128};
    for (int y : {2, 8, 13}) {
      EXPECT_TRUE(near_rgb(frame.at(1, y), blue, 1)) << y;
      EXPECT_TRUE(near_rgb(frame.at(5, y), blue, 1)) << y;
      EXPECT_TRUE(near_rgb(frame.at(10, y), shown, 1)) << y;
      EXPECT_TRUE(near_rgb(frame.at(14, y), shown, 1)) << y;
    }
  }
}

// A grey PNG is a one-channel alpha picture: the colour shows through it.
TEST_F(ImageEffectGlTest, GreyPictureIsAlphaUnderTheColour) {
  EffectDocumentC doc(factory_);
  auto* e = centred(doc, doc.add_png(2, 1, 1, {255, 64}), 4.0f);
  set_int(e, ImageEffectC::ATTR_RESAMPLE, NEAREST);
  set_color(e, 1, 0, 0.5f, 1);
  const FrameS frame = doc.render(0);
  EXPECT_TRUE(near_rgb(frame.at(5, 8), {255, 0, 128}, BLEND_TOLERANCE));
  EXPECT_TRUE(near_rgb(frame.at(10, 8), {64, 0, 32}, BLEND_TOLERANCE));
}

// Zoom speed 1 over a seven-frame sequence: frame n fills the quad, frame
// n + 1 (wrapping) fills the inner half-size quad, n = whole seconds.
TEST_F(ImageEffectGlTest, SevenFrameSequenceZooms) {
  const std::vector<std::uint8_t> colours[7] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},    {255, 255, 0},
                                                {0, 255, 255}, {255, 0, 255}, {255, 255, 255}};
  std::vector<std::vector<std::uint8_t>> frames;
  for (const auto& c : colours) frames.push_back(solid(16, c));
  auto rgb = [&](int n) { return Rgb{colours[n][0], colours[n][1], colours[n][2]}; };
  struct CaseS {
    std::int32_t t;
    int outer, inner;
  } cases[] = {{0, 0, 1}, {2048 * 3 + 1024, 3, 4}, {2048 * 6 + 512, 6, 0}, {2048 * 9, 2, 3}};
  for (const CaseS& c : cases) {
    SCOPED_TRACE(c.t);
    EffectDocumentC doc(factory_);
    auto* e = centred(doc, doc.add_png(4, 4, 3, frames), 4.0f);
    set_float(e->attributes_gizmo(), ImageEffectC::ATTR_ZOOM_SPEED, 1.0f);
    const FrameS frame = doc.render(c.t);
    EXPECT_EQ(frame.at(1, 1), rgb(c.outer));
    EXPECT_EQ(frame.at(14, 9), rgb(c.outer));
    EXPECT_EQ(frame.at(5, 5), rgb(c.inner));
    EXPECT_EQ(frame.at(10, 10), rgb(c.inner));
  }
}

// Without a picture the quad is 50 x 50 units in the colour.
TEST_F(ImageEffectGlTest, NoPictureDrawsAFiftyUnitQuadInTheColour) {
  EffectDocumentC doc(factory_);
  auto* e = centred(doc, nullptr, 0.12f);  // 6 x 6 units: 5..11
  set_color(e, 0, 1, 0, 1);
  const FrameS frame = doc.render(0);
  EXPECT_EQ(frame.at(5, 5), (Rgb{0, 255, 0}));
  EXPECT_EQ(frame.at(10, 10), (Rgb{0, 255, 0}));
  EXPECT_EQ(frame.at(4, 8), (Rgb{0, 0, 0}));
  EXPECT_EQ(frame.at(11, 8), (Rgb{0, 0, 0}));
}

// The shader path: a float and a sampler uniform from "Shader Params"; the
// sampler's picture sizes the quad.
TEST_F(ImageEffectGlTest, ShaderPathSetsFloatAndSamplerUniforms) {
  EffectDocumentC doc(factory_);
  doc.set_background(0, 0, 1);
  Import::FileHandleC* picture = doc.add_png(8, 8, 3, solid(64, {200, 100, 50}));
  Import::FileHandleC* shader_file = doc.add_shader("");
  auto* e = doc.add_below(new ImageEffectC);
  set_vec2(e->transform_gizmo(), ImageEffectC::TRANSFORM_POSITION, 8, 8);
  // Chosen while the source is empty (no program, nothing to build without
  // a context); the parameters are declared as choosing it with a context
  // would have made them.
  set_file(e, ImageEffectC::ATTR_SHADER, shader_file);
  static_cast<ShaderPlugin::ShaderImportC*>(shader_file->get_importable())
      ->set_source(
          "#version 130\nin vec4 Vertex;\nout vec2 uv;\n"
          "void main() { uv = gl_MultiTexCoord0.xy; gl_Position = gl_ModelViewProjectionMatrix * Vertex; }\n"
          "//SPLIT\n#version 130\nuniform float amount;\nuniform sampler2D image;\nin vec2 uv;\n"
          "out vec4 MyFragColor;\n"
          "void main() { MyFragColor = vec4(texture(image, uv).rgb * amount, 1.0); }\n");
  const DemoEngine::UniformParamsC::StyleS style;
  Composition::AutoGizmoC* params = e->shader_params_gizmo();
  auto* amount = static_cast<ParamFloatC*>(
      DemoEngine::UniformParamsC::create(Composition::PARAM_TYPE_FLOAT, params, "amount", 0, true, style));
  auto* image = static_cast<ParamFileC*>(
      DemoEngine::UniformParamsC::create(Composition::PARAM_TYPE_FILE, params, "image", 1, true, style));
  params->add_param(amount);
  params->add_param(image);
  amount->set_value(0, 0.5f);
  image->set_file(0, picture);
  const FrameS frame = doc.render(0);
  EXPECT_TRUE(near_rgb(frame.at(8, 8), {100, 50, 25}, 1));
  EXPECT_TRUE(near_rgb(frame.at(4, 11), {100, 50, 25}, 1));
  EXPECT_EQ(frame.at(3, 8), (Rgb{0, 0, 255}));
  EXPECT_EQ(frame.at(12, 8), (Rgb{0, 0, 255}));
}

// Band Amount A scales the opacity by (level x A + 1 - A), the level taken
// at the composition time: local time plus the effect's offset.
TEST_F(ImageEffectGlTest, AudioBandModulatesOpacityAtKnownTimes) {
  // 60 envelope frames per second, 2048 ticks per second: frame 15 is tick
  // 512, frame 30 tick 1024, frame 45 tick 1536.
  auto level = [](int band, std::uint32_t frame) -> std::uint8_t {
    if (band != 2) return 255;
    return frame == 15 ? 51 : frame == 30 ? 204 : frame == 45 ? 0 : 128;
  };
  struct CaseS {
    std::int32_t t;
    std::int32_t effect_offset;
    float amount;
    int want;
  } cases[] = {
      {512, 0, 1.0f, 51},
      {1024, 512, 1.0f, 204},  // local 512, but the band is read at 1024
      {1536, 0, 0.5f, 128},    // level 0 halves the opacity
      {1536, 0, 0.0f, 255},    // no amount, no modulation
  };
  for (const CaseS& c : cases) {
    SCOPED_TRACE(c.t);
    EffectDocumentC doc(factory_);
    auto* spectrum = new AudioSpectrumPlugin::AudioSpectrumC;
    const std::vector<std::uint8_t> chunks = BandChunks::make_chunks(4, 100, level);
    FileIO::LoadMemC load(&factory_);
    ASSERT_EQ(load.open_memory(chunks.data(), static_cast<std::uint32_t>(chunks.size()), nullptr, 0), 0);
    spectrum->load(&load);
    ASSERT_EQ(spectrum->get_band_count(), 4);
    doc.document().get_device_context()->add_device(spectrum);
    auto* e = centred(doc, doc.add_png(4, 4, 3, solid(16, {255, 255, 255})), 2.0f);
    e->get_time_segment()->set_offset(c.effect_offset);
    set_int(e, ImageEffectC::ATTR_BAND, 2);
    set_float(e->attributes_gizmo(), ImageEffectC::ATTR_BAND_AMOUNT, c.amount);
    EXPECT_TRUE(near_rgb(doc.render(c.t).at(8, 8), {c.want, c.want, c.want}, BLEND_TOLERANCE));
  }
}

// Pivot, then rotation, then scale, then position.
TEST_F(ImageEffectGlTest, TransformPivotRotationAndScalePlaceTheQuad) {
  EffectDocumentC doc(factory_);
  auto* e = doc.add_below(new ImageEffectC);
  set_file(e, ImageEffectC::ATTR_IMAGE, doc.add_png(4, 2, 3, solid(8, {255, 255, 255})));
  // 4 x 2 picture, pivot (2, 0) then 90 degrees, scale 2, position (8, 8):
  // x + (2, 0) spans (0..4, -1..1); rotated 90: (-1..1, 0..4); x2: (-2..2, 0..8).
  set_vec2(e->transform_gizmo(), ImageEffectC::TRANSFORM_POSITION, 8, 8);
  set_vec2(e->transform_gizmo(), ImageEffectC::TRANSFORM_PIVOT, 2, 0);
  set_float(e->transform_gizmo(), ImageEffectC::TRANSFORM_ROTATION, 90);
  set_vec2(e->transform_gizmo(), ImageEffectC::TRANSFORM_SCALE, 2, 2);
  const FrameS frame = doc.render(0);
  EXPECT_EQ(frame.at(6, 8), (Rgb{255, 255, 255}));
  EXPECT_EQ(frame.at(9, 15), (Rgb{255, 255, 255}));
  EXPECT_EQ(frame.at(5, 10), (Rgb{0, 0, 0}));
  EXPECT_EQ(frame.at(10, 10), (Rgb{0, 0, 0}));
  EXPECT_EQ(frame.at(8, 7), (Rgb{0, 0, 0}));
}

}  // namespace
