// The frame walk against the recording device: the order of device calls,
// local times and the routing of post-process passes, without a context.
// The GL test beside it checks the same routing by pixels.
#include "runtime/scene_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "composition/layer.h"
#include "composition/scene.h"
#include "composition/time_segment.h"
#include "composition/tiva_system/device_context.h"
#include "composition/tiva_system/time_context.h"
#include "document/document.h"
#include "support/recording_device.h"

namespace {

using TestSupport::RecordedEffectC;
using TestSupport::RecordedPostEffectC;
using TestSupport::RecordingDeviceC;
using LogT = std::vector<std::string>;

class SceneRendererTest : public ::testing::Test {
protected:
  void SetUp() override {
    document_ = std::make_unique<Document::DocumentC>(&factory_);
    device_ = new RecordingDeviceC(640, 480);
    document_->get_device_context()->add_device(device_);
    scene()->set_layout_size(640, 480);
    scene()->set_background({0.25f, 0.5f, 0.75f, 1.0f});
  }

  Composition::SceneC* scene() { return document_->get_scene(); }

  Composition::LayerC* add_layer(std::int32_t offset = 0, std::int32_t from = 0, std::int32_t to = 100000) {
    auto* layer = new Composition::LayerC(scene());
    layer->get_time_segment()->set_offset(offset);
    layer->get_time_segment()->add_key(from);
    layer->get_time_segment()->add_key(to);
    scene()->add_layer(layer);
    return layer;
  }
  // Effects are inserted at position 0: add them bottom-most first.
  RecordedEffectC* add_effect(Composition::LayerC* layer, const std::string& name, std::int32_t from = 0,
                              std::int32_t to = 100000) {
    auto* effect = new RecordedEffectC;
    effect->set_name(name);
    effect->set_active(from, to);
    layer->insert_effect(effect);
    effect->initialise(1, document_->get_demo_interface());
    return effect;
  }
  RecordedPostEffectC* add_post(Composition::LayerC* layer, const std::string& name, std::int32_t bw = 320,
                                std::int32_t bh = 240) {
    auto* effect = new RecordedPostEffectC;
    effect->set_name(name);
    effect->set_buffer_size(bw, bh);
    effect->set_active(0, 100000);
    layer->insert_effect(effect);
    effect->initialise(1, document_->get_demo_interface());
    return effect;
  }

  // The log from this point on.
  LogT take_log() {
    LogT log = std::move(device_->log());
    device_->log().clear();
    return log;
  }
  static LogT frames_only(const LogT& log) {
    LogT frames;
    for (const std::string& line : log)
      if (line.rfind("frame ", 0) == 0) frames.push_back(line);
    return frames;
  }

  PluginClass::FactoryC factory_;
  std::unique_ptr<Document::DocumentC> document_;
  RecordingDeviceC* device_ = nullptr;
  Runtime::SceneRendererC renderer_;
};

TEST_F(SceneRendererTest, AFrameClearsDrawsEveryActiveEffectBottomFirstAndPresents) {
  // Layer 0 and effect 0 end on top: the walk starts at the last of each.
  Composition::LayerC* top = add_layer();
  Composition::LayerC* bottom = add_layer();
  add_effect(bottom, "floor");
  add_effect(top, "under");
  add_effect(top, "over");
  take_log();

  ASSERT_TRUE(renderer_.render_frame(*scene(), *device_, 10, document_->get_time_context()));
  const LogT expected{"activate",       "clear 15 0.25 0.5 0.75 1",
                      "begin_draw",     "push",
                      "frame floor@10", "frame under@10",
                      "frame over@10",  "pop",
                      "end_draw",       "flush"};
  EXPECT_EQ(take_log(), expected);
  EXPECT_EQ(document_->get_time_context()->get_frame(), 1);
  renderer_.render_frame(*scene(), *device_, 11, document_->get_time_context());
  EXPECT_EQ(document_->get_time_context()->get_frame(), 2);
}

TEST_F(SceneRendererTest, LocalTimesSubtractBothOffsetsAndInactiveSegmentsAreSkipped) {
  Composition::LayerC* late = add_layer(100, 100, 200);  // active 100..200, local = t - 100
  RecordedEffectC* shifted = add_effect(late, "shifted");
  shifted->get_time_segment()->set_offset(30);
  add_effect(late, "early_only", 0, 20);
  add_layer(0, 500, 600);  // inactive at the times below
  take_log();

  // The effect's own segment is offset too: at layer time 10 it has not begun.
  renderer_.render_frame(*scene(), *device_, 110, nullptr);
  EXPECT_EQ(frames_only(take_log()), (LogT{"frame early_only@10"}));
  renderer_.render_frame(*scene(), *device_, 150, nullptr);
  EXPECT_EQ(frames_only(take_log()), (LogT{"frame shifted@20"}));
  renderer_.render_frame(*scene(), *device_, 250, nullptr);
  EXPECT_EQ(frames_only(take_log()), LogT{});
}

TEST_F(SceneRendererTest, EffectsBelowAPostProcessDrawIntoItsBufferFirst) {
  Composition::LayerC* layer = add_layer();
  add_effect(layer, "below");
  add_post(layer, "post", 320, 240);
  add_effect(layer, "above");
  take_log();

  renderer_.render_frame(*scene(), *device_, 5, nullptr);
  const LogT expected{"activate", "clear 15 0.25 0.5 0.75 1", "begin_draw", "push",
                      // the pass: the buffer covers the layout, cleared to the background with alpha 0
                      "target B1", "B1 layout 0 0 640 480", "B1 visible 0 0 640 480", "B1 aspect 1",
                      "clear 15 0.25 0.5 0.75 0", "begin_draw", "push", "frame below@5",
                      // the buffer's viewport gets its own boxes back
                      "B1 layout 0 0 320 240", "B1 visible 0 0 320 240", "B1 aspect 1", "pop", "end_draw", "flush",
                      "target screen",
                      // then the layer's queue: the post effect, and what lies above it
                      "frame post@5", "frame above@5", "pop", "end_draw", "flush"};
  EXPECT_EQ(take_log(), expected);
}

TEST_F(SceneRendererTest, AnUnusablePostProcessIsLeftOutAndTheQueueStays) {
  Composition::LayerC* layer = add_layer();
  add_effect(layer, "below");
  device_->set_buffers_work(false);
  add_post(layer, "broken");  // its buffer never initialises
  device_->set_buffers_work(true);
  add_post(layer, "no_buffer", 0, 0);
  add_effect(layer, "above");
  take_log();

  renderer_.render_frame(*scene(), *device_, 0, nullptr);
  const LogT log = take_log();
  EXPECT_EQ(frames_only(log), (LogT{"frame below@0", "frame above@0"}));
  // The broken buffer was made the target, found uninitialised and dropped.
  EXPECT_EQ(std::count(log.begin(), log.end(), "target B1"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "target screen"), 1);
}

TEST_F(SceneRendererTest, ARefusedBeginDrawDrawsAndPresentsNothing) {
  add_effect(add_layer(), "never");
  take_log();
  device_->set_begin_draw_result(false);
  EXPECT_FALSE(renderer_.render_frame(*scene(), *device_, 0, nullptr));
  EXPECT_EQ(take_log(), (LogT{"activate", "clear 15 0.25 0.5 0.75 1", "begin_draw refused"}));
}

TEST_F(SceneRendererTest, NestedWalksClearPassesWithTheSceneAlphaAndTouchNothingElse) {
  scene()->set_background({0.25f, 0.5f, 0.75f, 0.5f});
  Composition::LayerC* layer = add_layer();
  add_effect(layer, "below");
  add_post(layer, "post", 160, 240);
  take_log();

  renderer_.walk(*scene(), *device_, 7, Runtime::SceneRendererC::nested_style(*scene()));
  const LogT log = take_log();
  // No activate, frame clear, begin_draw or push of the frame itself.
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "target B1");
  EXPECT_EQ(log.back(), "frame post@7");
  EXPECT_NE(std::find(log.begin(), log.end(), "clear 15 0.25 0.5 0.75 0.5"), log.end());
  // (480 / 640) / (240 / 160): the pass undoes the buffer's other shape.
  EXPECT_NE(std::find(log.begin(), log.end(), "B1 aspect 0.5"), log.end());
}

}  // namespace
