// The frame walk against a real device: drawing order, local times and the
// routing of post-process passes, read back from pixels.
//
// Colours are exact: flat untextured quads and nearest-filtered buffers
// drawn 1:1 produce exact byte values even on the software rasteriser.
#include "runtime/scene_renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "composition/layer.h"
#include "composition/time_segment.h"
#include "composition/tiva_system/graphics_buffer.h"
#include "composition/tiva_system/graphics_viewport.h"
#include "document/document.h"
#include "gl_test_effects.h"
#include "opengl/opengl_device.h"
#include "platform/video/video_system.h"

namespace {

using GLTestEffects::GLPostEffectC;
using GLTestEffects::GLQuadEffectC;
using Pixel = std::array<int, 4>;

// Every buffer, viewport and read-back in these tests is this 64 × 48 size.
constexpr int SURFACE_W = 64;
constexpr int SURFACE_H = 48;
const Composition::ColorC BACKGROUND{0.0f, 0.0f, 1.0f, 1.0f};
const Composition::ColorC RED{1.0f, 0.0f, 0.0f, 1.0f};
const Composition::ColorC GREEN{0.0f, 1.0f, 0.0f, 1.0f};
const Composition::ColorC WHITE{1.0f, 1.0f, 1.0f, 1.0f};

class SceneRendererGlTest : public ::testing::Test {
protected:
  // The video system is started once for the whole suite and shut down after its last test.
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(Platform::init_video(&error)) << error;
  }
  static void TearDownTestSuite() { Platform::shutdown_video(); }

  // Each test gets a new document with an offscreen device, a blue background, and viewport and
  // layout both covering the full surface.
  void SetUp() override {
    document_ = std::make_unique<Document::DocumentC>(&factory_);
    device_ = new TivaSystem::OpenGLDeviceC;
    document_->get_device_context()->add_device(device_);
    scene()->set_layout_size(SURFACE_W, SURFACE_H);
    scene()->set_background(BACKGROUND);
    auto* viewport =
        static_cast<TivaSystem::GraphicsViewportI*>(device_->query_interface(PluginClass::SUPERCLASS_GRAPHICSVIEWPORT));
    viewport->set_viewport({{0, 0}, {SURFACE_W, SURFACE_H}});
    viewport->set_layout({{0, 0}, {SURFACE_W, SURFACE_H}});
    ASSERT_TRUE(
        device_->init(nullptr, nullptr, 123, TivaSystem::DEVICE_MODE_OFFSCREEN, SURFACE_W, SURFACE_H, 0, nullptr));
    // The draw log is shared between tests, so it is emptied after the setup above.
    GLTestEffects::draw_log().clear();
  }
  void TearDown() override { document_.reset(); }

  Composition::SceneC* scene() { return document_->get_scene(); }

  // The layer's segment has keys at offset and offset + 100000. With offset 100, scene time 50
  // falls before the layer starts, and scene time 400 is layer time 300.
  Composition::LayerC* add_layer(std::int32_t offset = 0) {
    auto* layer = new Composition::LayerC(scene());
    layer->get_time_segment()->set_offset(offset);
    layer->get_time_segment()->add_key(offset + 0);
    layer->get_time_segment()->add_key(offset + 100000);
    scene()->add_layer(layer);
    return layer;
  }
  // Effects are inserted at position 0: add them bottom-most first.
  GLQuadEffectC* add_quad(Composition::LayerC* layer, const std::string& name, TivaTypes::BBox2C rect,
                          Composition::ColorC color) {
    auto* effect = new GLQuadEffectC;
    effect->set_name(name);
    effect->set_rect(rect);
    effect->set_color(color);
    effect->set_active(0, 100000);
    layer->insert_effect(effect);
    effect->initialise(1, document_->get_demo_interface());
    return effect;
  }
  // A buffer width of 0 is how the unusable-effect test builds a post effect without a buffer.
  GLPostEffectC* add_post(Composition::LayerC* layer, const std::string& name, int bw, int bh) {
    auto* effect = new GLPostEffectC;
    effect->set_name(name);
    effect->set_rect({{0, 0}, {SURFACE_W, SURFACE_H}});
    effect->set_buffer_size(bw, bh);
    effect->set_active(0, 100000);
    layer->insert_effect(effect);
    effect->initialise(1, document_->get_demo_interface());
    return effect;
  }

  // Each render_frame advances the document's frame counter by one. The test at 605 expects 1
  // after the first frame and 2 after the second.
  void render(std::int32_t t) {
    ASSERT_TRUE(renderer_.render_frame(*scene(), *device_, t, document_->get_time_context()));
    std::int32_t w = 0, h = 0;
    ASSERT_TRUE(device_->read_pixels(screen_, w, h));
    ASSERT_EQ(w, SURFACE_W);
    ASSERT_EQ(h, SURFACE_H);
  }
  // (x, y) in GL window coordinates: y = 0 is the bottom row.
  Pixel screen(int x, int y) const { return at(screen_, SURFACE_W, x, y); }
  // Rows are tightly packed RGBA. For example, (8, 24) on a 64-wide image starts at (24 × 64 + 8)
  // × 4 = 6176.
  static Pixel at(const std::vector<std::uint8_t>& rgba, int width, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }

  PluginClass::FactoryC factory_;
  std::unique_ptr<Document::DocumentC> document_;
  TivaSystem::OpenGLDeviceC* device_ = nullptr;
  Runtime::SceneRendererC renderer_;
  std::vector<std::uint8_t> screen_;
};

const Pixel RED_PX{255, 0, 0, 255};
const Pixel GREEN_PX{0, 255, 0, 255};
const Pixel BLUE_PX{0, 0, 255, 255};
const Pixel WHITE_PX{255, 255, 255, 255};
// A pass buffer that nothing drew into reads as the background colour with alpha 0.
const Pixel CLEAR_PASS_PX{0, 0, 255, 0};  // background colour, alpha 0

TEST_F(SceneRendererGlTest, EmptySceneShowsOnlyTheBackground) {
  add_layer();
  render(0);
  for (int y : {0, SURFACE_H / 2, SURFACE_H - 1})
    for (int x : {0, SURFACE_W / 2, SURFACE_W - 1}) EXPECT_EQ(screen(x, y), BLUE_PX) << x << "," << y;
  EXPECT_EQ(document_->get_time_context()->get_frame(), 1);
  render(0);
  EXPECT_EQ(document_->get_time_context()->get_frame(), 2);
}

// Layers and effects at higher positions are drawn first, as the draw log shows: lower's "under",
// then upper's "bottom", then "top".
TEST_F(SceneRendererGlTest, FirstLayerAndFirstEffectEndOnTop) {
  // Layer 1 (drawn first) covers everything green; layer 0 puts two
  // overlapping quads on its left half: "top" is position 0.
  Composition::LayerC* upper = add_layer();
  Composition::LayerC* lower = add_layer();
  add_quad(lower, "under", {{0, 0}, {SURFACE_W, SURFACE_H}}, GREEN);
  add_quad(upper, "bottom", {{0, 0}, {32, SURFACE_H}}, WHITE);
  add_quad(upper, "top", {{0, 0}, {16, SURFACE_H}}, RED);
  render(7);
  EXPECT_EQ(screen(8, 24), RED_PX);
  EXPECT_EQ(screen(24, 24), WHITE_PX);
  EXPECT_EQ(screen(48, 24), GREEN_PX);
  EXPECT_EQ(GLTestEffects::draw_log(), (std::vector<std::string>{"under@7", "bottom@7", "top@7"}));
}

// Local time is scene time minus the layer offset, minus the effect offset.
TEST_F(SceneRendererGlTest, LocalTimesSubtractLayerAndEffectOffsetsAndInactiveOnesAreSkipped) {
  Composition::LayerC* layer = add_layer(100);
  GLQuadEffectC* late = add_quad(layer, "late", {{0, 0}, {SURFACE_W, SURFACE_H}}, GREEN);
  late->get_time_segment()->set_offset(10);
  late->set_active(500, 600);  // keys relative to its offset
  GLQuadEffectC* early = add_quad(layer, "early", {{0, 0}, {16, 16}}, RED);
  early->get_time_segment()->set_offset(20);
  early->set_active(0, 400);
  // Layer time 300: early (local 280) is on, late is not.
  render(400);
  EXPECT_EQ(GLTestEffects::draw_log(), (std::vector<std::string>{"early@280"}));
  // early covers only 16 × 16 and late is off, so (40, 40) shows the background.
  EXPECT_EQ(screen(40, 40), BLUE_PX);
  GLTestEffects::draw_log().clear();
  // Layer time 520: late's local time 510 lies in [500, 600).
  render(620);
  EXPECT_EQ(GLTestEffects::draw_log(), (std::vector<std::string>{"late@510"}));
  // A layer whose segment is off draws nothing at all.
  GLTestEffects::draw_log().clear();
  // Scene 50 is before the layer's first key at 100.
  render(50);
  EXPECT_TRUE(GLTestEffects::draw_log().empty());
}

// The quad below the post effect draws into its buffer. The pass's cleared pixels then replace the
// background on screen, and "above" draws afterwards straight onto the screen.
TEST_F(SceneRendererGlTest, EffectsBelowAPostProcessLandInItsBufferAndThoseAboveDoNot) {
  Composition::LayerC* layer = add_layer();
  add_quad(layer, "below", {{0, 0}, {32, SURFACE_H}}, RED);
  GLPostEffectC* post = add_post(layer, "post", SURFACE_W, SURFACE_H);
  add_quad(layer, "above", {{48, 0}, {SURFACE_W, 16}}, GREEN);
  render(3);
  EXPECT_EQ(GLTestEffects::draw_log(), (std::vector<std::string>{"below@3", "post@3", "above@3"}));
  const std::vector<std::uint8_t> buffer = post->read_buffer();
  EXPECT_EQ(at(buffer, SURFACE_W, 8, 24), RED_PX);
  EXPECT_EQ(at(buffer, SURFACE_W, 40, 40), CLEAR_PASS_PX);
  EXPECT_EQ(at(buffer, SURFACE_W, 56, 8), CLEAR_PASS_PX) << "the effect above leaked into the buffer";
  // On screen the post effect shows its buffer, then "above" draws over it.
  EXPECT_EQ(screen(8, 24), RED_PX);
  EXPECT_EQ(screen(40, 40), CLEAR_PASS_PX);
  EXPECT_EQ(screen(56, 8), GREEN_PX);
}

// With nothing below it, the pass must still clear its 32 × 24 buffer, wiping the white fill
// placed there first.
TEST_F(SceneRendererGlTest, PostProcessAtTheBottomRendersAnEmptyPass) {
  Composition::LayerC* layer = add_layer();
  GLPostEffectC* post = add_post(layer, "post", 32, 24);
  add_quad(layer, "above", {{0, 0}, {8, 8}}, GREEN);
  // Leave something in the buffer that the pass has to clear away.
  TivaSystem::GraphicsBufferI* previous = device_->set_render_target(post->get_render_buffer());
  device_->clear_device(TivaSystem::CLEAR_COLOR, 1, 1, 1, 1, 1, 0);
  device_->flush();
  device_->set_render_target(previous);
  render(0);
  const std::vector<std::uint8_t> buffer = post->read_buffer();
  for (int y : {0, 12, 23})
    for (int x : {0, 16, 31}) EXPECT_EQ(at(buffer, 32, x, y), CLEAR_PASS_PX) << x << "," << y;
  EXPECT_EQ(GLTestEffects::draw_log(), (std::vector<std::string>{"post@0", "above@0"}));
}

// Each case rebuilds the fixture by hand, so it starts from a fresh document and an empty draw
// log.
TEST_F(SceneRendererGlTest, UnusablePostProcessEffectsAreLeftOutAndTheQueueStays) {
  struct CaseS {
    const char* name;
    bool give_buffer;
    bool active;
  };
  for (const CaseS& c : {CaseS{"no buffer", false, true}, CaseS{"inactive", true, false}}) {
    SCOPED_TRACE(c.name);
    SetUp();
    Composition::LayerC* layer = add_layer();
    add_quad(layer, "below", {{0, 0}, {32, SURFACE_H}}, RED);
    GLPostEffectC* post = add_post(layer, "post", c.give_buffer ? SURFACE_W : 0, SURFACE_H);
    // An active window of 5000 to 6000 excludes frame time 1.
    if (!c.active) post->set_active(5000, 6000);
    render(1);
    // The unusable post effect is left out of the log, and "below" still reaches the screen
    // directly.
    EXPECT_EQ(GLTestEffects::draw_log(), (std::vector<std::string>{"below@1"}));
    EXPECT_EQ(screen(8, 24), RED_PX);
    EXPECT_EQ(screen(40, 24), BLUE_PX);
    TearDown();
  }
}

// inner's buffer receives "below". outer's buffer receives inner showing that buffer, so red
// passes through both passes to the screen.
TEST_F(SceneRendererGlTest, TwoPostProcessEffectsNestTheirPasses) {
  // List: post2, post1, below. below -> post1's buffer; post1 (showing it)
  // -> post2's buffer.
  Composition::LayerC* layer = add_layer();
  add_quad(layer, "below", {{0, 0}, {16, SURFACE_H}}, RED);
  GLPostEffectC* inner = add_post(layer, "inner", SURFACE_W, SURFACE_H);
  GLPostEffectC* outer = add_post(layer, "outer", SURFACE_W, SURFACE_H);
  render(2);
  EXPECT_EQ(GLTestEffects::draw_log(), (std::vector<std::string>{"below@2", "inner@2", "outer@2"}));
  EXPECT_EQ(at(inner->read_buffer(), SURFACE_W, 8, 8), RED_PX);
  EXPECT_EQ(at(outer->read_buffer(), SURFACE_W, 8, 8), RED_PX);
  EXPECT_EQ(screen(8, 8), RED_PX);
  // At (40, 8) nothing was drawn, so the clear pass pixel carries up through both buffers instead
  // of the blue background.
  EXPECT_EQ(screen(40, 8), CLEAR_PASS_PX);
}

}  // namespace
