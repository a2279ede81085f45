// Nested scenes on the real device, read back from pixels: a scene effect
// placing a 640 x 480 scene half outside the layout, with "Clear Layout" on
// and off; the nested time loop; a post-process pass inside a nested scene;
// a scene-to-image picture shown by image effects.
//
// The top layout is 640 x 480 on a 64 x 48 surface, so ten layout units make
// a pixel; every edge below falls on a pixel boundary and flat colours come
// back exact.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "composition/import/file_handle.h"
#include "composition/import/file_list.h"
#include "composition/layer.h"
#include "composition/param_file.h"
#include "composition/param_int.h"
#include "composition/param_vector2.h"
#include "composition/tiva_system/graphics_viewport.h"
#include "document/document.h"
#include "gl_test_effects.h"
#include "glsl/uniform_params.h"
#include "opengl/opengl_device.h"
#include "platform/video/video_system.h"
#include "plugins/builtin_classes.h"
#include "plugins/scene/scene_effect.h"
#include "plugins/scene/scene_import.h"
#include "plugins/scene/scene_to_image_import.h"
#include "plugins/shader/shader_import.h"
#include "runtime/device_start.h"
#include "runtime/nested_scene_guard.h"
#include "runtime/scene_renderer.h"

namespace {

using Composition::ColorC;
using Composition::LayerC;
using Composition::SceneC;
using GLTestEffects::GLPostEffectC;
using GLTestEffects::GLQuadEffectC;
using TivaTypes::Vector2C;
using Pixel = std::array<int, 3>;

constexpr int SURFACE_W = 64;
constexpr int SURFACE_H = 48;
constexpr std::int32_t ALWAYS = 100000;
const ColorC BLUE{0, 0, 1, 1};
const ColorC RED{1, 0, 0, 1};
const ColorC GREEN{0, 1, 0, 1};
const Pixel BLUE_PX{0, 0, 255};
const Pixel RED_PX{255, 0, 0};
const Pixel GREEN_PX{0, 255, 0};
const Pixel BLACK_PX{0, 0, 0};

class NestedSceneGlTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(Platform::init_video(&error)) << error;
  }
  static void TearDownTestSuite() { Platform::shutdown_video(); }

  void SetUp() override {
    Plugins::register_builtin_classes(factory_);
    GLTestEffects::register_gl_test_effects(factory_);
    document_ = std::make_unique<Document::DocumentC>(&factory_);
    device_ = new TivaSystem::OpenGLDeviceC;
    document_->get_device_context()->add_device(device_);
    scene()->set_layout_size(640, 480);
    scene()->set_background(BLUE);
    Runtime::DeviceStartS start;
    start.mode = TivaSystem::DEVICE_MODE_OFFSCREEN;
    start.width = SURFACE_W;
    start.height = SURFACE_H;
    ASSERT_TRUE(Runtime::start_device(*device_, 640, 480, start, document_->get_device_feedback()));
    top_ = add_layer(scene());
  }
  void TearDown() override {
    device_->activate();
    for (const SceneC* s : scenes_) Runtime::NestedSceneGuardC::forget(s);
    document_.reset();
  }

  SceneC* scene() { return document_->get_scene(); }
  Import::FileListC* files() { return document_->get_file_list(); }

  static LayerC* add_layer(SceneC* s) {
    auto* layer = new LayerC(s);
    layer->get_time_segment()->add_key(0);
    layer->get_time_segment()->add_key(ALWAYS);
    s->add_layer(layer);
    return layer;
  }
  Import::FileHandleC* add_scene_file(const std::string& name, ColorC background, std::int32_t length = 1000) {
    auto* importable = static_cast<ScenePlugin::SceneImportC*>(factory_.create(PluginClass::CLASS_SCENE_IMPORT));
    SceneC* s = importable->get_scene();
    s->set_name(name);
    s->set_length(length);
    s->set_background(background);
    add_layer(s);
    scenes_.push_back(s);
    return files()->add_file(importable, nullptr);
  }
  static LayerC* layer_of(Import::FileHandleC* handle) {
    return static_cast<ScenePlugin::SceneImportC*>(handle->get_importable())->get_scene()->get_layer(0);
  }
  template <typename T>
  T* insert(LayerC* layer, T* effect, std::int32_t from = 0, std::int32_t to = ALWAYS) {
    effect->get_time_segment()->add_key(from);
    effect->get_time_segment()->add_key(to);
    layer->insert_effect(effect);
    return effect;
  }
  GLQuadEffectC* add_quad(LayerC* layer, TivaTypes::BBox2C rect, ColorC color, std::int32_t from = 0,
                          std::int32_t to = ALWAYS) {
    auto* quad = new GLQuadEffectC;
    quad->set_rect(rect);
    quad->set_color(color);
    return insert(layer, quad, from, to);
  }
  // A class's effect made by the factory, placed with Position and Scale.
  Composition::EffectI* add_placed(LayerC* layer, const PluginClass::ClassIdC& cls, Import::FileHandleC* file,
                                   Vector2C position, Vector2C scale) {
    auto* effect = static_cast<Composition::EffectI*>(factory_.create(cls));
    insert(layer, effect);
    effect->set_default_file(0, file);
    static_cast<Composition::ParamVector2C*>(effect->get_default_param(Composition::DEFAULT_PARAM_POSITION))
        ->set_value(0, position);
    static_cast<Composition::ParamVector2C*>(effect->get_default_param(Composition::DEFAULT_PARAM_SCALE))
        ->set_value(0, scale);
    return effect;
  }
  ScenePlugin::SceneEffectC* add_scene_effect(LayerC* layer, Import::FileHandleC* file, Vector2C position,
                                              Vector2C scale) {
    return static_cast<ScenePlugin::SceneEffectC*>(
        add_placed(layer, PluginClass::CLASS_SCENE_EFFECT, file, position, scale));
  }

  Import::FileHandleC* add_shader(const std::string& fragment_body) {
    auto* shader = static_cast<ShaderPlugin::ShaderImportC*>(factory_.create(PluginClass::CLASS_SHADER_IMPORT));
    shader->set_file_name("effect.shader");
    shader->set_source(
        "#version 130\nin vec4 Vertex;\nout vec2 uv;\n"
        "void main() { uv = gl_MultiTexCoord0.xy; gl_Position = gl_ModelViewProjectionMatrix * Vertex; }\n"
        "//SPLIT\n#version 130\nuniform sampler2D image;\nin vec2 uv;\nout vec4 MyFragColor;\n"
        "void main() { " +
        fragment_body + " }\n");
    return files()->add_file(shader, nullptr);
  }
  // An image effect drawn through a program; `picture` (may be null) is its
  // sampler "image" in "Shader Params".
  Composition::EffectI* add_shaded(LayerC* layer, Import::FileHandleC* shader, Import::FileHandleC* picture,
                                   Vector2C position, Vector2C scale) {
    Composition::EffectI* effect = add_placed(layer, PluginClass::CLASS_IMAGE_EFFECT, nullptr, position, scale);
    Composition::GizmoI* attributes = effect->get_gizmo(1);
    for (int i = 0; i < attributes->get_param_count(); ++i)
      if (attributes->get_param(i)->get_name() == "Shader")
        static_cast<Composition::ParamFileC*>(attributes->get_param(i))->set_file(0, shader);
    if (picture) {
      auto* params = static_cast<Composition::AutoGizmoC*>(effect->get_gizmo(2));
      auto* image = static_cast<Composition::ParamFileC*>(DemoEngine::UniformParamsC::create(
          Composition::PARAM_TYPE_FILE, params, "image", 0, true, DemoEngine::UniformParamsC::StyleS{}));
      params->add_param(image);
      image->set_file(0, picture);
    }
    return effect;
  }

  void render(std::int32_t t) {
    if (!initialised_) {
      Runtime::initialise_all(*document_);
      initialised_ = true;
    }
    ASSERT_TRUE(renderer_.render_frame(*scene(), *device_, t, document_->get_time_context()));
    std::int32_t w = 0, h = 0;
    ASSERT_TRUE(device_->read_pixels(screen_, w, h));
    ASSERT_EQ(w, SURFACE_W);
    ASSERT_EQ(h, SURFACE_H);
  }
  // (x, y) in pixels, y = 0 the bottom row.
  Pixel px(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * SURFACE_W + static_cast<std::size_t>(x)) * 4;
    return {screen_[i], screen_[i + 1], screen_[i + 2]};
  }

  PluginClass::FactoryC factory_;
  std::unique_ptr<Document::DocumentC> document_;
  TivaSystem::OpenGLDeviceC* device_ = nullptr;
  LayerC* top_ = nullptr;
  Runtime::SceneRendererC renderer_;
  std::vector<std::uint8_t> screen_;
  std::vector<const SceneC*> scenes_;
  bool initialised_ = false;
};

TEST_F(NestedSceneGlTest, PlacedHalfOutsideTheLayoutAndClippedToIt) {
  // The 640 x 480 scene at Position (100, 50), Scale (2, 1) spans
  // (-540, -190)-(740, 290): its top right quarter (red) lands on
  // (100, 50)-(640, 290) of the layout, pixels x 10-63, y 5-28.
  Import::FileHandleC* nested = add_scene_file("Inset", GREEN);
  add_quad(layer_of(nested), {{320, 240}, {640, 480}}, RED);
  ScenePlugin::SceneEffectC* effect = add_scene_effect(top_, nested, {100, 50}, {2, 1});
  auto* clear = static_cast<Composition::ParamIntC*>(effect->get_gizmo(1)->get_param(1));

  struct CaseS {
    std::int32_t clear;
    Pixel under;  // where the nested scene draws nothing
  };
  for (const CaseS& c : {CaseS{1, GREEN_PX}, CaseS{0, BLUE_PX}}) {
    SCOPED_TRACE(c.clear ? "Clear Layout on" : "Clear Layout off");
    clear->set_value(0, c.clear);
    render(0);
    EXPECT_EQ(px(10, 5), RED_PX);
    EXPECT_EQ(px(63, 28), RED_PX);
    EXPECT_EQ(px(40, 16), RED_PX);
    EXPECT_EQ(px(9, 16), c.under);
    EXPECT_EQ(px(40, 4), c.under);
    EXPECT_EQ(px(0, 0), c.under);
    // Above the nested scene (y from 290 up) and nothing outside the layout.
    EXPECT_EQ(px(40, 29), BLUE_PX);
    EXPECT_EQ(px(5, 47), BLUE_PX);
  }
}

TEST_F(NestedSceneGlTest, TheNestedTimeLoops) {
  // A quad on only in the last 20 ticks of a 1000-tick scene, shown at the
  // file time -10, which loops to 990.
  Import::FileHandleC* nested = add_scene_file("Inset", GREEN, 1000);
  add_quad(layer_of(nested), {{0, 0}, {640, 480}}, RED, 980, 1000);
  ScenePlugin::SceneEffectC* effect = add_scene_effect(top_, nested, {320, 240}, {0.5f, 0.5f});
  auto* file = static_cast<Composition::ParamFileC*>(effect->get_gizmo(1)->get_param(0));
  struct CaseS {
    std::int32_t t, offset;
    Pixel centre;
  };
  for (const CaseS& c :
       {CaseS{0, -10, RED_PX}, CaseS{0, 0, GREEN_PX}, CaseS{1990, 0, RED_PX}, CaseS{10, 0, GREEN_PX}}) {
    file->set_time_offset(0, c.offset);
    render(c.t);
    EXPECT_EQ(px(32, 24), c.centre) << c.t << " + " << c.offset;
    EXPECT_EQ(px(5, 5), BLUE_PX);
  }
}

TEST_F(NestedSceneGlTest, APostProcessPassInsideClearsToTheNestedBackgroundAndAlpha) {
  const ColorC half_green{0, 1, 0, 0.5f};
  Import::FileHandleC* nested = add_scene_file("Inset", half_green);
  LayerC* inner = layer_of(nested);
  add_quad(inner, {{0, 0}, {320, 240}}, RED);
  auto* post = new GLPostEffectC;
  post->set_rect({{0, 0}, {640, 480}});
  post->set_buffer_size(32, 24);
  insert(inner, post);
  add_scene_effect(top_, nested, {320, 240}, {1, 1});
  render(0);

  // The pass covered the nested layout: the red quarter is the buffer's
  // bottom left quarter, the rest the nested background with its alpha.
  const std::vector<std::uint8_t> buffer = post->read_buffer();
  const auto texel = [&](int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * 32 + static_cast<std::size_t>(x)) * 4;
    return std::array<int, 4>{buffer[i], buffer[i + 1], buffer[i + 2], buffer[i + 3]};
  };
  EXPECT_EQ(texel(4, 4), (std::array<int, 4>{255, 0, 0, 255}));
  const std::array<int, 4> empty = texel(28, 20);
  EXPECT_EQ(empty[0], 0);
  EXPECT_EQ(empty[1], 255);
  EXPECT_EQ(empty[2], 0);
  EXPECT_NEAR(empty[3], 128, 1);
  // And the post effect showed its buffer in the nested scene's place.
  EXPECT_EQ(px(8, 8), RED_PX);
  EXPECT_EQ(px(48, 40), GREEN_PX);
}

TEST_F(NestedSceneGlTest, AScenePictureIsShownByImageEffectsAndRenderedOncePerTime) {
  // The scene: green left half on blue. Two image effects show its picture
  // at half size, one on each side of the layout's middle.
  Import::FileHandleC* nested = add_scene_file("Texture", BLUE);
  add_quad(layer_of(nested), {{0, 0}, {320, 480}}, GREEN);
  auto* picture =
      static_cast<ScenePlugin::SceneToImageImportC*>(factory_.create(PluginClass::CLASS_SCENE_TO_IMAGE_IMPORT));
  picture->create_empty(nullptr);
  picture->set_scene_file(nested);
  Import::FileHandleC* picture_file = files()->add_file(picture, nullptr);
  scene()->set_background({0, 0, 0, 1});
  add_placed(top_, PluginClass::CLASS_IMAGE_EFFECT, picture_file, {160, 240}, {0.25f, 0.25f});
  add_placed(top_, PluginClass::CLASS_IMAGE_EFFECT, picture_file, {480, 240}, {0.25f, 0.25f});
  render(100);
  ASSERT_NE(picture->get_own_buffer(), nullptr);
  EXPECT_EQ(picture->get_render_count(), 1);

  // Each copy spans 160 x 120 units (16 x 12 pixels) around its centre.
  for (int cx : {16, 48}) {
    SCOPED_TRACE(cx);
    EXPECT_EQ(px(cx - 5, 24), GREEN_PX);
    EXPECT_EQ(px(cx + 4, 24), BLUE_PX);
    EXPECT_EQ(px(cx, 32), BLACK_PX);
  }
  render(100);
  EXPECT_EQ(picture->get_render_count(), 1);
  render(101);
  EXPECT_EQ(picture->get_render_count(), 2);
}

// A scene picture used by a program's sampler renders its scene (itself
// drawn through another program) before the outer program is set up.
TEST_F(NestedSceneGlTest, AScenePictureFeedsAShaderSampler) {
  Import::FileHandleC* nested = add_scene_file("Shaded", BLUE);
  Import::FileHandleC* solid_green = add_shader("MyFragColor = vec4(0.0, 1.0, 0.0, 1.0);");
  // 25 x 25 units without a picture: scaled to cover the left half.
  add_shaded(layer_of(nested), solid_green, nullptr, {160, 240}, {6.4f, 9.6f});
  auto* picture =
      static_cast<ScenePlugin::SceneToImageImportC*>(factory_.create(PluginClass::CLASS_SCENE_TO_IMAGE_IMPORT));
  picture->set_scene_file(nested);
  Import::FileHandleC* picture_file = files()->add_file(picture, nullptr);
  // The outer program turns the channels round, which nothing else would.
  Import::FileHandleC* rotate = add_shader("MyFragColor = vec4(texture(image, uv).gbr, 1.0);");
  scene()->set_background({0, 0, 0, 1});
  add_shaded(top_, rotate, picture_file, {320, 240}, {1, 1});
  render(0);
  EXPECT_EQ(picture->get_render_count(), 1);
  EXPECT_EQ(px(8, 24), RED_PX);     // the nested green
  EXPECT_EQ(px(56, 24), GREEN_PX);  // the nested blue background
}

}  // namespace
