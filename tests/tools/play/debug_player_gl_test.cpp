// `kelvanto play` end to end in a real window: keys pressed through the
// window system's event queue, rebuilds triggered by rewriting files, the
// load progress, and the ways it refuses to start. The music clock runs on
// a counter that only moves when a test moves it, so every time a frame is
// drawn at is known; waits for background builds are bounded by a deadline
// and never assert on speed.
#include "tools/play/debug_player.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "composition/effect.h"
#include "composition/gizmo.h"
#include "composition/layer.h"
#include "composition/param_color.h"
#include "composition/param_float.h"
#include "composition/scene.h"
#include "engine/mesh.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "platform/video/window_event.h"
#include "plugins/engine/rmd_import.h"
#include "support/fake_music.h"
#include "tools/model_import/gltf_fixture.h"
#include "tools/play/drawing_thread_programs.h"
#include "tools/play/play_source.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Platform::KeyE;
using Tools::DebugFrameS;

// Composition time is counted in ticks, 2048 per second: --from 2s gives 4096 ticks, as the
// overlay's first line shows.
constexpr std::int32_t SECOND = 2048;

// A 60s scene with markers at 2s and 5s, which the marker keys jump between; the layer name and
// background let a test tell one build from the next.
std::string description(const std::string& layer, const std::string& background = "[0, 0, 0.5]") {
  return R"({
  "music": "tune.mp3",
  "files": [{"class": "Shader", "path": "fx.shader"}],
  "scene": {"name": "Test", "layout": [320, 180], "length": "60s", "background": )" +
         background + R"(,
            "markers": [{"at": "2s", "label": "first"}, {"at": "5s", "label": "second"}]},
  "layers": [{"name": ")" +
         layer + R"(", "effects": [{"class": "Image", "name": "card"}]}]
})";
}

void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The first layer's name, or an empty string when the scene has no layers; the tests use it to
// tell which build is playing.
std::string layer_name(const DebugFrameS& frame) {
  Composition::SceneC* scene = frame.document->get_scene();
  return scene->get_layer_count() > 0 ? scene->get_layer(0)->get_name() : "";
}

class DebugPlayerGlTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The pid and the test name keep the folders of concurrent runs and of different tests apart.
    dir_ = fs::temp_directory_path() / ("kelvanto_debug_player_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    source_path_ = dir_ / "demo.json";
    write(source_path_, description("First"));
    // "//SPLIT" separates the vertex part of a shader file from its fragment part.
    write(dir_ / "fx.shader", "void main() { gl_Position = ftransform(); }\n//SPLIT\nvoid main() {}\n");
    write(dir_ / "tune.mp3", "not decoded: the fake sound source plays anything");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Reads source_path_ at call time, so a test that points it at another file must do so before
  // calling this.
  std::unique_ptr<Tools::DebugPlayerC> make(Tools::DebugPlayOptionsS options) {
    options.choice.width = 320;
    options.choice.height = 180;
    // As `kelvanto play` makes it: programs compiled on the drawing thread.
    auto programs = std::make_shared<Tools::DrawingThreadProgramsC>();
    auto player = std::make_unique<Tools::DebugPlayerC>(source_path_, Tools::description_job(source_path_, programs),
                                                        options, programs);
    // The player owns the counter and the sound source; the test keeps raw pointers to both, which
    // stay valid while the returned player lives. Moving counter_->ms is the only way the music
    // clock advances.
    auto counter = std::make_unique<FakeMusic::CounterS>();
    auto source = std::make_unique<FakeMusic::SourceS>(*counter, 60000);
    counter_ = counter.get();
    sound_ = source.get();
    player->set_clock_parts(std::move(source), std::move(counter));
    return player;
  }
  // Joins every overlay line with newlines so a test can search the whole overlay.
  static std::string overlay_text(const DebugFrameS& frame) {
    std::string text;
    for (const Player::OverlayLineS& line : *frame.overlay) text += line.text + "\n";
    return text;
  }

  fs::path dir_;
  fs::path source_path_;
  FakeMusic::CounterS* counter_ = nullptr;
  FakeMusic::SourceS* sound_ = nullptr;
};

// Each step checks the frame drawn after the previous step's input, then
// gives the next input.
struct StepS {
  // Checks the frame drawn after the previous step's input.
  std::function<void(const DebugFrameS&)> check;
  // Gives the input that the next step's frame must reflect.
  std::function<void(const DebugFrameS&)> act;
};

// The seek trace in ticks: 4096 at --from 2s; RIGHT adds a second (6144); UP adds ten seconds
// (26624); DOWN takes them back off; PAGE_DOWN and PAGE_UP jump to the 5s and 2s markers; PERIOD
// adds 34 ticks, 34/2048 ≈ 0.017s, hence the loop shown as 2.017s to 3.017s.
TEST_F(DebugPlayerGlTest, KeysThroughTheEventQueueSteerPlayback) {
  Tools::DebugPlayOptionsS options;
  options.debug = true;
  options.from = "2s";
  auto player = make(options);
  // Builds an action that presses one key in the window of the frame it is given.
  const auto key = [](KeyE k) { return [k](const DebugFrameS& f) { Platform::simulate_key(f.window_id, k); }; };
  // Builds a check that the frame is at tick t and has the given pause state.
  const auto at = [](std::int32_t t, bool paused) {
    return [t, paused](const DebugFrameS& f) {
      EXPECT_EQ(f.time, t);
      EXPECT_EQ(f.paused, paused);
    };
  };
  const std::vector<StepS> steps = {
      {[&](const DebugFrameS& f) {
         EXPECT_EQ(f.time, 2 * SECOND) << "--from 2s";
         EXPECT_FALSE(f.paused);
         EXPECT_EQ(f.generation, 1);
         ASSERT_FALSE(f.overlay->empty());
         EXPECT_EQ(f.overlay->front().text, "2.000s  2:1.00  4096 ticks");
         EXPECT_NE(overlay_text(f).find("First: card"), std::string::npos) << overlay_text(f);
         EXPECT_NE(overlay_text(f).find("marker first"), std::string::npos) << overlay_text(f);
       },
       key(KeyE::SPACE)},
      {at(2 * SECOND, true), key(KeyE::RIGHT)},
      {[&](const DebugFrameS& f) {
         at(3 * SECOND, true)(f);
         // The sound source's position follows a seek made while paused: 3 * 2048 ticks is 3000
         // ms.
         EXPECT_EQ(sound_->position_ms(), 3000) << "the music follows the seek";
       },
       key(KeyE::UP)},
      {at(13 * SECOND, true), key(KeyE::DOWN)},
      {at(3 * SECOND, true), key(KeyE::PAGE_DOWN)},
      {at(5 * SECOND, true), key(KeyE::PAGE_UP)},
      {at(2 * SECOND, true), key(KeyE::PERIOD)},
      {at(2 * SECOND + 34, true), key(KeyE::L)},
      {[](const DebugFrameS& f) { EXPECT_EQ(f.controller->get_loop_first(), 2 * SECOND + 34); }, key(KeyE::RIGHT)},
      {at(3 * SECOND + 34, true), key(KeyE::L)},
      {[&](const DebugFrameS& f) {
         EXPECT_EQ(f.controller->get_loop_second(), 3 * SECOND + 34);
         EXPECT_NE(overlay_text(f).find("loop 2.017s - 3.017s"), std::string::npos) << overlay_text(f);
       },
       key(KeyE::SPACE)},
      // Resumed on the loop's end: it goes round to its start.
      {at(2 * SECOND + 34, false), [&](const DebugFrameS&) { counter_->ms += 250; }},
      {[](const DebugFrameS& f) {
         // 250 ms is SECOND / 4 = 512 ticks after the loop start; the check allows 2 ticks either
         // side for rounding between milliseconds and ticks.
         EXPECT_GT(f.time, 2 * SECOND + 34 + SECOND / 4 - 2);
         EXPECT_LT(f.time, 2 * SECOND + 34 + SECOND / 4 + 2);
         EXPECT_TRUE(f.controller->overlay_visible());
       },
       key(KeyE::O)},
      {[](const DebugFrameS& f) { EXPECT_FALSE(f.controller->overlay_visible()); },
       [](const DebugFrameS& f) { Platform::simulate_input(f.window_id, Platform::SimulatedInputE::ESCAPE_KEY); }},
  };
  std::size_t next = 0;
  // Returning false stops the run; a fatal failure inside a check stops it too, so a failed ASSERT
  // does not feed keys to a player in an unexpected state.
  player->set_frame_hook([&](const DebugFrameS& frame) {
    // A frame after the last step means Escape did not end the run.
    if (next >= steps.size()) {
      ADD_FAILURE() << "still playing after Escape";
      return false;
    }
    SCOPED_TRACE("step " + std::to_string(next));
    steps[next].check(frame);
    steps[next].act(frame);
    ++next;
    return !::testing::Test::HasFatalFailure();
  });
  EXPECT_EQ(player->run(), 0);
  // Every step ran, so the run ended on the final Escape and not earlier.
  EXPECT_EQ(next, steps.size()) << "Escape ended the run after the last step";
}

TEST_F(DebugPlayerGlTest, WatchSwapsRebuildsInAtTheSameTimeAndKeepsTheLastGoodOne) {
  Tools::DebugPlayOptionsS options;
  options.debug = true;
  options.watch = true;
  options.from = "3s";
  auto player = make(options);
  // A state machine over frames: each state either acts at once or waits, frame by frame, until
  // the background rebuild it expects arrives.
  enum class StateE { PAUSE, EDIT, SWAPPED, BROKEN, FIXED, SHADER_CHANGED, DONE };
  StateE state = StateE::PAUSE;
  std::int32_t held = 0;
  std::int64_t music_held = 0;
  std::uint32_t window = 0;
  auto since = std::chrono::steady_clock::now();
  const auto go = [&](StateE s) {
    state = s;
    since = std::chrono::steady_clock::now();
  };
  player->set_frame_hook([&](const DebugFrameS& f) {
    // The deadline counts from the last change of state, since go resets `since`; it bounds waits
    // for builds and says nothing about their speed.
    if (std::chrono::steady_clock::now() - since > 30s) {
      ADD_FAILURE() << "no rebuild arrived in state " << static_cast<int>(state);
      return false;
    }
    switch (state) {
      case StateE::PAUSE:
        window = f.window_id;
        Platform::simulate_key(f.window_id, KeyE::SPACE);
        go(StateE::EDIT);
        break;
      case StateE::EDIT:
        EXPECT_TRUE(f.paused);
        held = f.time;
        music_held = sound_->position_ms();
        write(source_path_, description("Second", "[1, 0, 0]"));
        go(StateE::SWAPPED);
        break;
      case StateE::SWAPPED:
        // Frames keep showing generation 1 until the rebuild is swapped in.
        if (f.generation < 2) break;
        EXPECT_EQ(f.generation, 2);
        EXPECT_EQ(f.time, held) << "swapped in at the same composition time";
        EXPECT_EQ(sound_->position_ms(), music_held) << "and the same music position";
        EXPECT_TRUE(f.paused);
        EXPECT_EQ(layer_name(f), "Second");
        EXPECT_FLOAT_EQ(f.document->get_scene()->get_background().r, 1.0f);
        EXPECT_EQ(f.window_id, window) << "the window stays";
        EXPECT_TRUE(f.alerts->empty());
        // Invalid JSON must raise an alert without producing a generation 3.
        write(source_path_, "{ \"layers\": [ oops");
        go(StateE::BROKEN);
        break;
      case StateE::BROKEN:
        if (f.alerts->empty()) break;
        EXPECT_EQ(f.generation, 2);
        EXPECT_EQ(layer_name(f), "Second") << "the last good document plays on";
        EXPECT_NE(f.alerts->front().find("not valid JSON"), std::string::npos) << f.alerts->front();
        // The alert also shows as the overlay's first line.
        EXPECT_TRUE(f.overlay->front().alert);
        EXPECT_EQ(f.time, held);
        write(source_path_, description("Third"));
        go(StateE::FIXED);
        break;
      case StateE::FIXED:
        if (f.generation < 3) break;
        EXPECT_TRUE(f.alerts->empty()) << "a good build clears the alert";
        EXPECT_EQ(layer_name(f), "Third");
        // Playing on from here; the counter stands still, so the time must too.
        Platform::simulate_key(f.window_id, KeyE::SPACE);
        // Only a space differs from the first shader, yet the changed file is enough for a
        // rebuild, generation 4.
        write(dir_ / "fx.shader", "void main() { gl_Position = ftransform(); }\n//SPLIT\nvoid main() { }\n");
        go(StateE::SHADER_CHANGED);
        break;
      case StateE::SHADER_CHANGED:
        if (f.generation < 4) break;
        EXPECT_FALSE(f.paused) << "a swap while playing plays on";
        EXPECT_EQ(f.time, held);
        Platform::simulate_input(f.window_id, Platform::SimulatedInputE::ESCAPE_KEY);
        go(StateE::DONE);
        break;
      case StateE::DONE: break;
    }
    // Any failure, fatal or not, ends the run so that later states do not pile errors on a bad
    // one.
    return !::testing::Test::HasFailure();
  });
  EXPECT_EQ(player->run(), 0);
  EXPECT_EQ(state, StateE::DONE);
}

// A card drawn through a keyed shader whose uniform the description sets.
std::string shader_description(float flash) {
  return R"({
  "music": "tune.mp3",
  "files": [{"class": "Shader", "path": "flash.shader"}],
  "scene": {"layout": [320, 180], "length": "60s"},
  "layers": [{"name": "Cards", "effects": [{"class": "Image", "name": "card", "Attributes/Shader": "flash.shader",
                                            "Shader Params/flash": )" +
         std::to_string(flash) + R"(}]}]
})";
}

// Colours every fragment with the uniform's value, so the value comes straight from the
// description.
constexpr const char* FLASH_SHADER =
    "#version 120\nvoid main() { gl_Position = ftransform(); }\n//SPLIT\n#version 120\nuniform float flash;\n"
    "void main() { gl_FragColor = vec4(flash); }\n";
// The same with an error on the file's line 6.
constexpr const char* BROKEN_FLASH_SHADER =
    "#version 120\nvoid main() { gl_Position = ftransform(); }\n//SPLIT\n#version 120\nuniform float flash;\n"
    "void main() { gl_FragColor = vec4(flash) + nothing; }\n";

// Finds the "Shader Params" gizmo on the first effect of the first layer and returns its "flash"
// value, or -1 when none exists, which fails every check against a real value.
float flash_of(const DebugFrameS& frame) {
  Composition::EffectI* card = frame.document->get_scene()->get_layer(0)->get_effect(0);
  for (int g = 0; g < card->get_gizmo_count(); ++g) {
    Composition::GizmoI* gizmo = card->get_gizmo(g);
    if (!gizmo || gizmo->get_name() != "Shader Params") continue;
    for (int p = 0; p < gizmo->get_param_count(); ++p)
      if (gizmo->get_param(p)->get_name() == "flash")
        return static_cast<Composition::ParamFloatC*>(gizmo->get_param(p))->get_float(0);
  }
  return -1.0f;
}

// Stderr is captured so the test can check what the player said while it ran.
TEST_F(DebugPlayerGlTest, ADescriptionSettingShaderParamsPlaysAndABrokenShaderIsABrokenVersion) {
  write(source_path_, shader_description(0.25f));
  write(dir_ / "flash.shader", FLASH_SHADER);
  Tools::DebugPlayOptionsS options;
  options.debug = true;
  options.watch = true;
  auto player = make(options);
  enum class StateE { FIRST, BROKEN, FIXED, DONE };
  StateE state = StateE::FIRST;
  auto since = std::chrono::steady_clock::now();
  const auto go = [&](StateE s) {
    state = s;
    since = std::chrono::steady_clock::now();
  };
  ::testing::internal::CaptureStderr();
  player->set_frame_hook([&](const DebugFrameS& f) {
    if (std::chrono::steady_clock::now() - since > 30s) {
      ADD_FAILURE() << "nothing arrived in state " << static_cast<int>(state);
      return false;
    }
    switch (state) {
      case StateE::FIRST:
        EXPECT_FLOAT_EQ(flash_of(f), 0.25f) << "the description's value for the shader's uniform";
        write(dir_ / "flash.shader", BROKEN_FLASH_SHADER);
        go(StateE::BROKEN);
        break;
      case StateE::BROKEN:
        if (f.alerts->empty()) break;
        // The broken shader raises an alert but yields no new version, so generation stays 1.
        EXPECT_EQ(f.generation, 1) << "a shader that does not compile is no new version";
        EXPECT_FLOAT_EQ(flash_of(f), 0.25f) << "the last good version plays on";
        EXPECT_NE(f.alerts->front().find("flash.shader:6:"), std::string::npos)
            << "the file's own line: " << f.alerts->front();
        EXPECT_TRUE(f.overlay->front().alert);
        write(dir_ / "flash.shader", FLASH_SHADER);
        // Both files change: the next generation must compile the shader again and carry the new
        // value 0.75.
        write(source_path_, shader_description(0.75f));
        go(StateE::FIXED);
        break;
      case StateE::FIXED:
        if (f.generation < 2) break;
        EXPECT_TRUE(f.alerts->empty());
        EXPECT_FLOAT_EQ(flash_of(f), 0.75f);
        Platform::simulate_input(f.window_id, Platform::SimulatedInputE::ESCAPE_KEY);
        go(StateE::DONE);
        break;
      case StateE::DONE: break;
    }
    return !::testing::Test::HasFailure();
  });
  const int status = player->run();
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0) << said;
  EXPECT_EQ(state, StateE::DONE) << said;
  // The broken shader must be reported as a failed version, not as a warning that the card is
  // drawn without its shader.
  EXPECT_EQ(said.find("draws without it"), std::string::npos) << "no word of playing on without it: " << said;
}

// A model whose mesh part's uniform the description sets: the part's
// gizmo learns its program's uniforms where the programs live, on the
// drawing thread, while the description is built on a worker.
TEST_F(DebugPlayerGlTest, ADescriptionSettingAMeshPartsUniformPlays) {
  // A square of two triangles facing +z, with UVs and one material, written as panel.gltf.
  TestGltf::GltfFileC model;
  const int paint = model.material("Paint", {0.8f, 0.2f, 0.1f, 1.0f}, 0.5f, 0.0f);
  model.node("Panel",
             {{"mesh", model.mesh({-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0}, {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1},
                                  {0, 0, 1, 0, 1, 1, 0, 1}, {0, 1, 2, 0, 2, 3}, paint)}},
             true);
  model.write((dir_ / "panel.gltf").string());
  write(dir_ / "flat.shader",
        "#version 120\nattribute vec3 Vertex;\n"
        "void main() { gl_Position = gl_ModelViewProjectionMatrix * vec4(Vertex, 1.0); }\n//SPLIT\n#version 120\n"
        "uniform vec4 DiffuseColor;\nvoid main() { gl_FragColor = DiffuseColor; }\n");
  write(source_path_, R"({
  "music": "tune.mp3",
  "files": [{"class": "Shader", "path": "flat.shader", "id": "flat"},
            {"engine": "panel.gltf", "id": "panel", "program": "flat", "camera": "auto",
             "Panel_part_0/DiffuseColor": [0, 0.5, 1, 1]}],
  "scene": {"layout": [64, 48], "length": "60s"},
  "layers": [{"name": "3D", "effects": [{"class": "Simple Engine", "Transform/Position": [32, 24],
                                         "Attributes/Model": "panel"}]}]
})");
  // Neither debug nor watch: a plain play that stops after its first frame.
  auto player = make({});
  std::vector<float> colour;
  ::testing::internal::CaptureStderr();
  player->set_frame_hook([&](const DebugFrameS& f) {
    // File 1 is the engine file, since the description lists the shader first; the cast relies on
    // that order.
    Import::ImportableI* imp = f.document->get_file_list()->get_file(1)->get_importable();
    const DemoEngine::Scene* scene = static_cast<EnginePlugin::RMDImportC*>(imp)->get_scene();
    for (int i = 0; scene && i < scene->get_node_count(); ++i) {
      if (scene->get_node(i)->get_name() != "Panel") continue;
      Composition::AutoGizmoC* gizmo =
          static_cast<DemoEngine::Mesh*>(scene->get_node(i)->get_object())->get_part_gizmo(0);
      for (int p = 0; gizmo && p < gizmo->get_param_count(); ++p)
        if (gizmo->get_param(p)->get_name() == "DiffuseColor") {
          const Composition::ColorC c = static_cast<Composition::ParamColorC*>(gizmo->get_param(p))->get_color(0);
          colour = {c.r, c.g, c.b, c.a};
        }
    }
    // One frame is enough: by the time it is drawn the part's gizmo must already hold the
    // description's colour.
    return false;
  });
  const int status = player->run();
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0) << said;
  // The colour from the description, not the material's own 0.8, 0.2, 0.1.
  EXPECT_EQ(colour, (std::vector<float>{0, 0.5f, 1, 1})) << said;
}

// 3D inside nested scenes, one engine scene shown by two scene files and
// by the document's own scene: a rebuild swaps it for another version and
// the player shuts down, each version torn down while the next plays (the
// sanitizer build checks that no teardown touches what is gone).
TEST_F(DebugPlayerGlTest, WatchSwapsNestedThreeDAndShutsDownCleanly) {
  const std::string assets = KELVANTO_SAMPLE_ASSETS;
  const auto nested = [&](const std::string& layer) {
    return R"({
  "music": "tune.mp3",
  "files": [
    {"class": "Shader", "path": ")" +
           assets + R"(/shaders/lit.shader", "id": "lit"},
    {"engine": ")" +
           assets + R"(/models/flight.gltf", "id": "flight", "program": "lit"},
    {"class": "Scene", "id": "a", "scene": {"layout": [160, 90], "length": "1s"},
     "layers": [{"effects": [{"class": "Simple Engine", "Transform/Position": [80, 45], "Attributes/Model": "flight"}]}]},
    {"class": "Scene", "id": "b", "scene": {"layout": [160, 90], "length": "1s"},
     "layers": [{"effects": [{"class": "Simple Engine", "Transform/Position": [80, 45], "Attributes/Model": "flight"}]}]}
  ],
  "scene": {"layout": [320, 180], "length": "60s"},
  "layers": [
    {"name": ")" +
           layer + R"(", "effects": [{"class": "Scene Effect", "Transform/Position": [80, 90], "Attributes/Scene": "a"},
                                   {"class": "Scene Effect", "Transform/Position": [240, 90], "Attributes/Scene": "b"},
                                   {"class": "Simple Engine", "Transform/Position": [160, 90], "Attributes/Model": "flight"}]}
  ]
})";
  };
  write(source_path_, nested("First"));
  Tools::DebugPlayOptionsS options;
  options.debug = true;
  options.watch = true;
  auto player = make(options);
  enum class StateE { EDIT, SWAPPED, DONE };
  StateE state = StateE::EDIT;
  const auto start = std::chrono::steady_clock::now();
  player->set_frame_hook([&](const DebugFrameS& f) {
    // One deadline for the whole test, longer than elsewhere because this test builds a 3D model
    // twice; it is not reset between states.
    if (std::chrono::steady_clock::now() - start > 120s) {
      ADD_FAILURE() << "no rebuild arrived";
      return false;
    }
    switch (state) {
      case StateE::EDIT:
        EXPECT_EQ(layer_name(f), "First");
        EXPECT_TRUE(f.alerts->empty());
        write(source_path_, nested("Second"));
        state = StateE::SWAPPED;
        break;
      case StateE::SWAPPED:
        if (f.generation < 2) break;
        EXPECT_EQ(layer_name(f), "Second");
        EXPECT_TRUE(f.alerts->empty());
        Platform::simulate_input(f.window_id, Platform::SimulatedInputE::ESCAPE_KEY);
        state = StateE::DONE;
        break;
      case StateE::DONE: break;
    }
    return !::testing::Test::HasFailure();
  });
  EXPECT_EQ(player->run(), 0);
  EXPECT_EQ(state, StateE::DONE);
}

TEST_F(DebugPlayerGlTest, PlainPlayShowsGrowingProgressThenPlaysToTheMusicsEnd) {
  auto player = make({});
  std::vector<std::pair<float, std::string>> progress;
  player->set_progress_hook([&](float f, const std::string& caption) { progress.emplace_back(f, caption); });
  int frames = 0;
  player->set_frame_hook([&](const DebugFrameS& f) {
    ++frames;
    EXPECT_FALSE(f.paused);
    // The sound source is 60000 ms long: after two frames the counter is at 50000 ms, after three
    // at 75000 ms, past the end.
    counter_->ms += 25000;  // three frames reach the end of a minute of music
    // The hook would allow up to 10 frames, so only the music's end can stop the run after 3.
    return frames < 10;
  });
  EXPECT_EQ(player->run(), 0);
  EXPECT_EQ(frames, 3) << "the run ends with the music, not with the hook";

  ASSERT_GE(progress.size(), 3u);
  // Progress never goes backwards, starting at 0 and ending at 1.
  for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i].first, progress[i - 1].first) << i;
  EXPECT_FLOAT_EQ(progress.front().first, 0.0f);
  EXPECT_FLOAT_EQ(progress.back().first, 1.0f);
  std::vector<std::string> captions;
  // Runs of the same caption collapse to one, leaving the order of the loading phases.
  for (const auto& p : progress)
    if (captions.empty() || captions.back() != p.second) captions.push_back(p.second);
  EXPECT_EQ(captions,
            (std::vector<std::string>{"Loading demo.json", "Opening the music", "Preparing textures and programs"}));
}

TEST_F(DebugPlayerGlTest, WhatCannotPlaySaysWhyWithAnError) {
  write(dir_ / "nomusic.json", R"({"layers": []})");
  write(dir_ / "broken.json", R"({"layers": [{"effects": [{"class": "No Such Effect"}]}]})");
  const struct {
    const char* source;
    const char* from;
    int status;
    const char* says;
  } cases[] = {
      {"demo.json", "later", 2, "--from 'later': expected a time"},
      {"demo.json", "0:1", 2, "bars and beats count from 1"},
      {"nomusic.json", "", 1, "give --music"},
      {"broken.json", "", 1, "No Such Effect"},
  };
  for (const auto& c : cases) {
    // Set before make, which reads source_path_ when creating the player.
    source_path_ = dir_ / c.source;
    Tools::DebugPlayOptionsS options;
    options.debug = true;
    options.from = c.from;
    auto player = make(options);
    player->set_frame_hook([](const DebugFrameS&) {
      ADD_FAILURE() << "nothing should be drawn";
      return false;
    });
    ::testing::internal::CaptureStderr();
    const int status = player->run();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status) << c.source << " " << c.from;
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
  }
}

}  // namespace
