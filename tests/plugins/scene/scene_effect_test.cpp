// The scene effect over the recording device: placement and corners, the
// viewport remapped and clipped around the nested walk, "Clear Layout",
// the nested time loop, post-process passes inside a nested scene, scenes
// that show themselves, and storage.
#include "plugins/scene/scene_effect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "composition/import/file_handle.h"
#include "composition/import/file_list.h"
#include "composition/layer.h"
#include "composition/param_file.h"
#include "composition/param_int.h"
#include "composition/param_vector2.h"
#include "composition/scene.h"
#include "document/document.h"
#include "fileio/load.h"
#include "fileio/save.h"
#include "plugins/scene/scene_effect_desc.h"
#include "plugins/scene/scene_import.h"
#include "plugins/scene/scene_import_desc.h"
#include "runtime/nested_scene_guard.h"
#include "runtime/scene_renderer.h"
#include "support/recording_device.h"

namespace {

using Composition::LayerC;
using Composition::SceneC;
using ScenePlugin::SceneEffectC;
using ScenePlugin::SceneImportC;
using TestSupport::RecordedEffectC;
using TestSupport::RecordedPostEffectC;
using TestSupport::RecordingDeviceC;
using TivaTypes::Vector2C;
using LogT = std::vector<std::string>;

// End key given to every layer and effect the fixture makes, so each stays on at every time the
// tests use; the largest such time is 3000.
constexpr std::int32_t ALWAYS = 100000;

// Builds a document over a 640 x 480 recording device, with one layer in the document's top scene.
// Nested scenes are scene importables in the document's file list. Each test checks drawing by
// reading the lines the device logged.
class SceneEffectTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The recording classes and both scene classes are registered on the factory before the
    // document is built over it.
    TestSupport::register_recording_classes(factory_);
    factory_.register_class(ScenePlugin::SceneEffectDescC::instance());
    factory_.register_class(ScenePlugin::SceneImportDescC::instance());
    document_ = std::make_unique<Document::DocumentC>(&factory_);
    // The fixture keeps this raw pointer only to read and clear the device's log. Every expected
    // viewport line below is measured against its 640 x 480 layout.
    device_ = new RecordingDeviceC(640, 480);
    document_->get_device_context()->add_device(device_);
    top_ = add_layer(document_->get_scene());
  }
  void TearDown() override {
    // Each scene made through add_scene_file was recorded in scenes_ and is handed to the nested
    // scene guard's forget here; scenes made any other way are not.
    for (const SceneC* s : scenes_) Runtime::NestedSceneGuardC::forget(s);
  }

  TivaSystem::DemoInterfaceC* demo() { return document_->get_demo_interface(); }

  // Keys at 0 and ALWAYS make the layer's time segment span every test time; the layer is built
  // with the scene as its owner and then added to it.
  static LayerC* add_layer(SceneC* scene) {
    auto* layer = new LayerC(scene);
    layer->get_time_segment()->add_key(0);
    layer->get_time_segment()->add_key(ALWAYS);
    scene->add_layer(layer);
    return layer;
  }
  // The defaults match the device, so an unscaled effect centred at 320, 240 covers it exactly.
  // The background's colour and 0.5 alpha are what the clear and fill lines in the logs repeat.
  // The scene gets one always-on layer to hold test effects.
  Import::FileHandleC* add_scene_file(const std::string& name, std::int32_t w = 640, std::int32_t h = 480,
                                      std::int32_t length = 1000) {
    auto* importable = new SceneImportC;
    SceneC* scene = importable->get_scene();
    scene->set_name(name);
    scene->set_layout_size(w, h);
    scene->set_length(length);
    scene->set_background({0.25f, 0.5f, 0.75f, 0.5f});
    add_layer(scene);
    scenes_.push_back(scene);
    return document_->get_file_list()->add_file(importable, nullptr);
  }
  static SceneC* scene_of(Import::FileHandleC* handle) {
    return static_cast<SceneImportC*>(handle->get_importable())->get_scene();
  }
  static LayerC* layer_of(Import::FileHandleC* handle) { return scene_of(handle)->get_layer(0); }

  // The effect is inserted into the layer before its file, position and scale are set and before
  // it is initialised. shows may be null, which leaves the effect with no scene to draw. The
  // default position is the device's centre.
  SceneEffectC* add_scene_effect(LayerC* layer, Import::FileHandleC* shows, Vector2C position = {320, 240},
                                 Vector2C scale = {1, 1}) {
    auto* effect = new SceneEffectC;
    effect->get_time_segment()->add_key(0);
    effect->get_time_segment()->add_key(ALWAYS);
    layer->insert_effect(effect);
    effect->set_default_file(0, shows);
    position_of(*effect)->set_value(0, position);
    scale_of(*effect)->set_value(0, scale);
    effect->initialise(1, demo());
    return effect;
  }
  // The name set here is what the device logs, as frame name@t, when the effect draws at nested
  // time t.
  RecordedEffectC* add_recorded(LayerC* layer, const std::string& name) {
    auto* effect = new RecordedEffectC;
    effect->set_name(name);
    effect->set_active(0, ALWAYS);
    layer->insert_effect(effect);
    effect->initialise(1, demo());
    return effect;
  }
  static Composition::ParamVector2C* position_of(SceneEffectC& e) {
    return static_cast<Composition::ParamVector2C*>(e.get_default_param(Composition::DEFAULT_PARAM_POSITION));
  }
  static Composition::ParamVector2C* scale_of(SceneEffectC& e) {
    return static_cast<Composition::ParamVector2C*>(e.get_default_param(Composition::DEFAULT_PARAM_SCALE));
  }
  // The scene file is parameter 0 of gizmo 1 and Clear Layout is parameter 1, as
  // DeclaresItsParametersAsStored checks.
  static Composition::ParamFileC* scene_param(SceneEffectC& e) {
    return static_cast<Composition::ParamFileC*>(e.get_gizmo(1)->get_param(0));
  }
  static Composition::ParamIntC* clear_param(SceneEffectC& e) {
    return static_cast<Composition::ParamIntC*>(e.get_gizmo(1)->get_param(1));
  }

  // The first initialisation of the scene files, as the player makes it.
  void initialise_files() {
    Import::FileListC* list = document_->get_file_list();
    // Handles whose importable is null are skipped.
    for (int i = 0; i < list->get_file_count(); ++i)
      if (Import::ImportableI* imp = list->get_file(i)->get_importable()) imp->initialise(1, demo());
  }

  LogT take_log() {
    // The log is moved out and then cleared, because a moved-from vector is left in an unspecified
    // state; this way the next draw starts from an empty log.
    LogT log = std::move(device_->log());
    device_->log().clear();
    return log;
  }
  // Drops whatever was logged before and calls the effect's do_frame directly, so only that one
  // effect's lines come back.
  LogT draw(SceneEffectC& effect, std::int32_t t) {
    take_log();
    effect.do_frame(t);
    return take_log();
  }
  // Renders the whole document scene, with every effect of the top layer, through the shared
  // renderer.
  LogT frame(std::int32_t t) {
    take_log();
    renderer_.render_frame(*document_->get_scene(), *device_, t);
    return take_log();
  }
  // Keeps only the lines that start with frame, using rfind at position 0 as a prefix test.
  static LogT frames_only(const LogT& log) {
    LogT out;
    for (const std::string& line : log)
      if (line.rfind("frame ", 0) == 0) out.push_back(line);
    return out;
  }

  PluginClass::FactoryC factory_;
  std::unique_ptr<Document::DocumentC> document_;
  RecordingDeviceC* device_ = nullptr;
  LayerC* top_ = nullptr;
  Runtime::SceneRendererC renderer_;
  // Scenes that TearDown hands to the guard.
  std::vector<const SceneC*> scenes_;
};

TEST_F(SceneEffectTest, CornersFollowPositionScaleAndTheNestedLayout) {
  struct CaseS {
    const char* what;
    bool with_scene;
    Vector2C position, scale;
    Vector2C corners[4];
  };
  // Corners are min-min, max-min, max-max, min-max of a rectangle centred on the position. Without
  // a scene the base is 50 x 50, so at 10, 20 it spans -15..35 by -5..45. With the 640 x 480 scene
  // at scale 2, 1 and position 100, 50, x spans 100 ± 640 = -540..740 and y spans 50 ± 240 =
  // -190..290.
  const CaseS cases[] = {
      {"no scene: a 50 x 50 square", false, {10, 20}, {1, 1}, {{-15, -5}, {35, -5}, {35, 45}, {-15, 45}}},
      {"no scene, scaled", false, {0, 0}, {2, 0.5f}, {{-50, -12.5f}, {50, -12.5f}, {50, 12.5f}, {-50, 12.5f}}},
      {"640 x 480 scene", true, {100, 50}, {2, 1}, {{-540, -190}, {740, -190}, {740, 290}, {-540, 290}}},
  };
  Import::FileHandleC* nested = add_scene_file("Inset");
  for (const CaseS& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case adds another effect to the top layer; only the new one is drawn and measured.
    SceneEffectC* effect = add_scene_effect(top_, c.with_scene ? nested : nullptr, c.position, c.scale);
    const LogT log = draw(*effect, 0);
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(effect->get_corner(i).x, c.corners[i].x) << i;
      EXPECT_FLOAT_EQ(effect->get_corner(i).y, c.corners[i].y) << i;
    }
    EXPECT_FLOAT_EQ(effect->get_bounding_box().min.x, c.corners[0].x);
    EXPECT_FLOAT_EQ(effect->get_bounding_box().max.y, c.corners[2].y);
    const Vector2C centre = (c.corners[0] + c.corners[2]) * 0.5f;
    // The midpoint of corners 0 and 2 lies inside; one unit past corner 2 on both axes lies
    // outside.
    EXPECT_TRUE(effect->hit_test(centre));
    EXPECT_FALSE(effect->hit_test(c.corners[2] + Vector2C{1, 1}));
    if (!c.with_scene) {
      EXPECT_TRUE(log.empty()) << "nothing is drawn without a scene";
    }
  }
}

TEST_F(SceneEffectTest, RemapsAndClipsTheViewportAroundTheNestedWalk) {
  Import::FileHandleC* nested = add_scene_file("Inset");
  add_recorded(layer_of(nested), "inner");
  initialise_files();
  struct CaseS {
    const char* what;
    Vector2C position, scale;
    std::int32_t clear;
    LogT expected;
  };
  // The expected lines give the layout and visible areas in the nested scene's coordinates while
  // it is walked, then both back at the device's 640 x 480. In the first case the effect covers
  // -540..740 by -190..290. Device x 0..640 maps to (0 + 540) / 2 .. (640 + 540) / 2 = 270..590,
  // and y 0..480 maps to 190..670; that is the visible area. Clipping it to the nested 640 x 480
  // gives layout 270 190 590 480. The gui fill lines appear only with Clear Layout on.
  const CaseS cases[] = {
      {"half outside, Clear Layout on",
       {100, 50},
       {2, 1},
       1,
       {"layout 270 190 590 480", "visible 270 190 590 670", "gui begin", "gui fill 0.25 0.5 0.75", "gui end",
        "frame inner@0", "layout 0 0 640 480", "visible 0 0 640 480"}},
      {"half size in the middle, Clear Layout off",
       {320, 240},
       {0.5f, 0.5f},
       0,
       {"layout 0 0 640 480", "visible -320 -240 960 720", "frame inner@0", "layout 0 0 640 480",
        "visible 0 0 640 480"}},
      {"wholly left of the layout: an empty layout on its nearer edge",
       {-1000, 240},
       {1, 1},
       0,
       {"layout 1320 0 1320 480", "visible 1320 0 1960 480", "frame inner@0", "layout 0 0 640 480",
        "visible 0 0 640 480"}},
  };
  // In the second case the half-size effect covers 160..480 by 120..360, so the device maps to
  // -320..960 by -240..720 and the layout clips to the whole nested scene. In the third case it
  // covers x -1320..-680 and the device maps to 1320..1960, past the nested right edge, so the
  // layout keeps zero width at 1320.
  for (const CaseS& c : cases) {
    SCOPED_TRACE(c.what);
    SceneEffectC* effect = add_scene_effect(top_, nested, c.position, c.scale);
    clear_param(*effect)->set_value(0, c.clear);
    EXPECT_EQ(draw(*effect, 0), c.expected);
  }
}

TEST_F(SceneEffectTest, NestedTimeIsTheFilesTimeLoopedOverTheSceneLength) {
  Import::FileHandleC* nested = add_scene_file("Inset", 640, 480, 1000);
  // As a scene's layers are made by default: on from 0 to the length, so
  // off at the length itself.
  layer_of(nested)->get_time_segment()->move_key(1, 1000);
  // The recorded effect's frame line shows the nested time it was given.
  add_recorded(layer_of(nested), "inner");
  initialise_files();
  SceneEffectC* effect = add_scene_effect(top_, nested);
  // The expected frames fit ((t + offset) × rate) modulo the length 1000. For example, 100 + 50 =
  // 150, times 2 gives 300; 0 - 10 wraps to 990; 250 × 4 = 1000 wraps to 0.
  struct CaseS {
    std::int32_t t, offset;
    float rate;
    const char* frame;
  };
  // Every multiple of the length is the loop's start, never a blank frame.
  const CaseS cases[] = {
      {0, -10, 1.0f, "frame inner@990"},  {0, 1000, 1.0f, "frame inner@0"}, {1001, 0, 1.0f, "frame inner@1"},
      {100, 50, 2.0f, "frame inner@300"}, {3000, 0, 1.0f, "frame inner@0"}, {999, 0, 1.0f, "frame inner@999"},
      {250, 0, 4.0f, "frame inner@0"},
  };
  for (const CaseS& c : cases) {
    // Offset and rate are set at key time 0 on the same parameter for every case, so each case
    // sets both.
    scene_param(*effect)->set_time_offset(0, c.offset);
    scene_param(*effect)->set_rate(0, c.rate);
    EXPECT_EQ(frames_only(draw(*effect, c.t)), LogT{c.frame}) << c.t << " + " << c.offset << " at rate " << c.rate;
  }
}

TEST_F(SceneEffectTest, PostProcessPassesInsideUseTheNestedLayoutAndBackground) {
  // The nested scene is 320 x 240 while the device is 640 x 480, so the pass lines show the nested
  // size, not the device's.
  Import::FileHandleC* nested = add_scene_file("Inset", 320, 240);
  LayerC* inner = layer_of(nested);
  add_recorded(inner, "below");
  auto* post = new RecordedPostEffectC;
  post->set_name("post");
  post->set_active(0, ALWAYS);
  inner->insert_effect(post);
  post->initialise(1, demo());  // a 320 x 240 buffer, B1
  add_scene_effect(top_, nested);
  const LogT log = frame(0);
  // The pass into the nested post effect's buffer covers the nested layout
  // and clears to the nested background, alpha included.
  const LogT expected_pass = {"target B1", "B1 layout 0 0 320 240", "B1 visible 0 0 320 240", "B1 aspect 1",
                              "clear 15 0.25 0.5 0.75 0.5"};
  // The slice is read only after checking that enough lines follow target B1. A missing target
  // gives a distance of zero and fails the assertion instead of reading past the log's end.
  const auto at = std::find(log.begin(), log.end(), "target B1");
  ASSERT_GE(log.end() - at, static_cast<std::ptrdiff_t>(expected_pass.size()));
  EXPECT_EQ(LogT(at, at + static_cast<std::ptrdiff_t>(expected_pass.size())), expected_pass);
  // The post effect draws after the effect below it in the same nested layer.
  EXPECT_EQ(frames_only(log), (LogT{"frame below@0", "frame post@0"}));
}

TEST_F(SceneEffectTest, AScenePresentFurtherOutIsNotDrawnAgain) {
  // "Loop" shows itself; "A" and "B" show each other.
  Import::FileHandleC* loop = add_scene_file("Loop");
  add_recorded(layer_of(loop), "loop content");
  add_scene_effect(layer_of(loop), loop);
  Import::FileHandleC* a = add_scene_file("A");
  Import::FileHandleC* b = add_scene_file("B");
  add_recorded(layer_of(a), "a content");
  add_recorded(layer_of(b), "b content");
  add_scene_effect(layer_of(a), b);
  add_scene_effect(layer_of(b), a);
  initialise_files();
  // The top layer shows Loop and A; B is reached only from inside A.
  add_scene_effect(top_, loop);
  add_scene_effect(top_, a);

  ::setenv("KELVANTO_DEBUG", "1", 1);
  testing::internal::CaptureStderr();
  LogT frames;
  for (std::int32_t t : {0, 10, 20}) {
    const LogT drawn = frames_only(frame(t));
    frames.insert(frames.end(), drawn.begin(), drawn.end());
  }
  const std::string diagnostics = testing::internal::GetCapturedStderr();
  ::unsetenv("KELVANTO_DEBUG");

  // The bottom effect first: Loop, then A with B inside it; once each.
  const LogT one = {"frame loop content@", "frame a content@", "frame b content@"};
  // Three frames times three content effects. A nested effect showing a scene already being drawn
  // further out adds nothing, so Loop inside Loop and A inside B are skipped, without error.
  ASSERT_EQ(frames.size(), 9u);
  for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].rfind(one[i % 3], 0), 0u) << frames[i];
  // Across all three frames, each skipped scene's quoted name appears in the diagnostics exactly
  // once; B is never skipped and is never named.
  for (const char* name : {"\"Loop\"", "\"A\""}) {
    const std::size_t first = diagnostics.find(name);
    EXPECT_NE(first, std::string::npos) << diagnostics;
    EXPECT_EQ(diagnostics.find(name, first + 1), std::string::npos) << "said once: " << diagnostics;
  }
  EXPECT_EQ(diagnostics.find("\"B\""), std::string::npos) << diagnostics;
}

TEST_F(SceneEffectTest, AChainOfSixtyFourDistinctScenesIsDrawnToItsEnd) {
  // Each scene shows the next; the last holds the content.
  constexpr int CHAIN = 64;
  std::vector<Import::FileHandleC*> chain;
  // The scenes are distinct at every level, so none is skipped as already present. The deepest
  // content gets the top time 5 unchanged, since every level has offset 0, rate 1 and length 1000.
  for (int i = 0; i < CHAIN; ++i) chain.push_back(add_scene_file("Level " + std::to_string(i)));
  for (int i = 0; i + 1 < CHAIN; ++i)
    add_scene_effect(layer_of(chain[static_cast<std::size_t>(i)]), chain[static_cast<std::size_t>(i) + 1]);
  add_recorded(layer_of(chain.back()), "deepest");
  initialise_files();
  add_scene_effect(top_, chain.front());
  EXPECT_EQ(frames_only(frame(5)), LogT{"frame deepest@5"});
}

TEST_F(SceneEffectTest, SavesAndLoadsItsGizmos) {
  Import::FileHandleC* nested = add_scene_file("Inset");
  SceneEffectC* effect = add_scene_effect(top_, nested, {12, 34}, {0.5f, 2});
  effect->set_name("picture in picture");
  clear_param(*effect)->set_value(0, 0);
  scene_param(*effect)->set_time_offset(0, 99);
  // Identifier 0 on the handle is what the saved file reference carries. The loader records it as
  // file patch 0, and the test writes the handle into that patch's address itself.
  nested->set_identifier(0);

  FileIO::SaveC save;
  save.begin("", 0);
  // The effect's data goes inside a chunk with id 0x2000, version 1; the reader opens that chunk
  // before load reads inside it.
  save.begin_chunk(0x2000, 1);
  effect->save(&save);
  save.end_chunk();
  const std::vector<std::uint8_t> bytes = save.take();

  FileIO::LoadMemC reader(&factory_);
  ASSERT_EQ(reader.open_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), "", 0), FileIO::IO_OK);
  ASSERT_EQ(reader.open_chunk(), FileIO::IO_OK);
  SceneEffectC loaded;
  // IO_END means the effect read up to the end of its chunk.
  EXPECT_EQ(loaded.load(&reader), FileIO::IO_END);
  ASSERT_EQ(reader.get_file_patch_count(), 1);
  EXPECT_EQ(reader.get_file_patch_index(0), 0);
  *reader.get_file_patch_address(0) = nested;
  EXPECT_EQ(loaded.get_name(), "picture in picture");
  Vector2C v;
  position_of(loaded)->get_value(0, v);
  EXPECT_EQ(v, (Vector2C{12, 34}));
  scale_of(loaded)->get_value(0, v);
  EXPECT_EQ(v, (Vector2C{0.5f, 2}));
  EXPECT_EQ(clear_param(loaded)->get_int(0), 0);
  EXPECT_EQ(scene_param(loaded)->get_file_handle(0), nested);
  EXPECT_EQ(scene_param(loaded)->get_time_offset(0), 99);

  // Saving the loaded effect again must give the very same bytes, so nothing is lost or reordered
  // in a round trip.
  FileIO::SaveC again;
  again.begin("", 0);
  again.begin_chunk(0x2000, 1);
  loaded.save(&again);
  again.end_chunk();
  EXPECT_EQ(again.take(), bytes);
}

TEST_F(SceneEffectTest, DeclaresItsParametersAsStored) {
  // Built with no document and no initialisation: the class name, gizmos and parameter defaults
  // are all present after construction.
  SceneEffectC effect;
  EXPECT_STREQ(effect.get_class_name(), "Scene Effect");
  EXPECT_EQ(effect.get_gizmo(0)->get_name(), "Transform");
  EXPECT_EQ(effect.get_gizmo(1)->get_name(), "Attributes");
  // Only two gizmos exist, and rotation has no default parameter.
  EXPECT_EQ(effect.get_gizmo(2), nullptr);
  EXPECT_EQ(effect.get_default_param(Composition::DEFAULT_PARAM_ROTATION), nullptr);
  Composition::ParamIntC* clear = clear_param(effect);
  EXPECT_EQ(clear->get_name(), "Clear Layout");
  // Clear Layout defaults to 1, labelled On.
  EXPECT_EQ(clear->get_int(0), 1);
  EXPECT_EQ(clear->get_max(), 1);
  ASSERT_EQ(clear->get_label_count(), 2);
  EXPECT_STREQ(clear->get_label_text(0), "Off");
  EXPECT_STREQ(clear->get_label_text(1), "On");
  Composition::ParamFileC* scene = scene_param(effect);
  EXPECT_EQ(scene->get_name(), "Scene");
  EXPECT_EQ(scene->get_class_filter(), PluginClass::CLASS_SCENE_IMPORT);
  // Every bit of the mask must be set; other flag bits are not checked.
  EXPECT_EQ(scene->get_flags() & 0xA80u, 0xA80u);
}

}  // namespace
