// What build warns about: engine and scene effects whose box lies mostly
// outside the layout (with the Position that centres them), and engine
// effects whose Camera selects no camera of the model. A table of effects
// as first tries write them, each with the warning it must give or none.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/document.h"
#include "plugins/builtin_classes.h"
#include "tools/description/description_builder.h"
#include "tools/model_import/gltf_fixture.h"

namespace {

namespace fs = std::filesystem;

// A model without a camera: one quad.
TestGltf::GltfFileC camera_less() {
  // A unit square in the z = 0 plane with all normals along +z. The indices 0 1 2 and 0 2 3 split
  // it into two triangles across the diagonal from corner 0 to corner 2.
  TestGltf::GltfFileC g;
  const int paint = g.material("Paint", {0.8f, 0.2f, 0.1f, 1.0f}, 0.5f, 0.0f);
  g.node("Quad",
         {{"mesh", g.mesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1},
                          {0, 0, 1, 0, 1, 1, 0, 1}, {0, 1, 2, 0, 2, 3}, paint)}},
         true);
  return g;
}

// SetUp writes two models. flight has one camera, named Cam, as the expected warnings state; quad
// has none. It also writes a shader that both engine entries use as their program.
class FirstTryWarningsTest : public ::testing::Test {
protected:
  void SetUp() override {
    Plugins::register_builtin_classes(factory_);
    // The process id keeps parallel runs apart. remove_all clears the leftovers of a crashed run
    // before the directories are made.
    dir_ = fs::temp_directory_path() / ("kelvanto_first_try_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "models");
    TestGltf::flight_scene().write((dir_ / "models" / "flight.gltf").string());
    camera_less().write((dir_ / "models" / "quad.gltf").string());
    // Two empty programs split by //SPLIT are enough here, since only the build's warnings are
    // checked.
    std::ofstream(dir_ / "lit.shader") << "void main() {}\n//SPLIT\nvoid main() {}\n";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The warnings of a description whose one layer holds `effect` (in a
  // 640 x 360 layout; "inset" is a 320 x 180 scene file at files[3]).
  std::vector<std::string> warnings(const std::string& effect) {
    // The effect text is pasted into the only layer, so any warning it causes is prefixed
    // layers[0].effects[0]. Each call overwrites demo.json.
    std::ofstream(dir_ / "demo.json") << R"({
      "files": [{"class": "Shader", "path": "lit.shader", "id": "lit"},
                {"engine": "models/flight.gltf", "id": "flight", "program": "lit"},
                {"engine": "models/quad.gltf", "id": "quad", "program": "lit"},
                {"class": "Scene", "id": "inset", "scene": {"layout": [320, 180]}, "layers": []}],
      "scene": {"layout": [640, 360], "length": "4s"},
      "layers": [{"effects": [)" + effect + R"(]}]})";
    Document::DocumentC document(&factory_);
    Tools::DescriptionBuilderC builder(document);
    // EXPECT is used rather than ASSERT because ASSERT only works in functions returning void. A
    // failed build is recorded, and its warnings are still returned.
    EXPECT_TRUE(builder.build_file(dir_ / "demo.json")) << builder.get_error();
    return builder.get_warnings();
  }

  PluginClass::FactoryC factory_;
  fs::path dir_;
};

TEST_F(FirstTryWarningsTest, BoxesOutsideTheLayoutAndCamerasThatSelectNone) {
  // The 320 x 180 inset at [700, -50] spans x 540..860 and y -140..40, so 100 x 40 of its 320 *
  // 180 = 57600 pixels lie inside, about 7%. At [500, 100] it spans 340..660 by 10..190 and stays
  // mostly inside. A keyed Position only needs to be inside at its best moment. The 1s camera key
  // is reported as tick 2048. With no model, the Camera is not checked.
  const struct {
    const char* what;
    const char* effect;
    const char* warning;  // a part of the one warning expected; null: none
  } cases[] = {
      {"the default Position shows a quarter", R"({"class": "Simple Engine", "Attributes/Model": "flight"})",
       "layers[0].effects[0]: the Simple Engine effect's box lies mostly outside the 640 x 360 layout (25% of it "
       "inside at best); \"Transform/Position\": [320, 180] centres it"},
      {"centred", R"({"class": "Simple Engine", "Attributes/Model": "flight", "Transform/Position": [320, 180]})",
       nullptr},
      {"three times the layout, centred",
       R"({"class": "Simple Engine", "Attributes/Model": "flight", "Transform/Position": [320, 180],
           "Transform/Scale": [3, 3]})",
       nullptr},
      {"the centre moved by Pivot and Scale",
       R"({"class": "Simple Engine", "Attributes/Model": "flight", "Transform/Position": [0, 0],
           "Transform/Pivot": [100, 50], "Transform/Scale": [0.5, 0.5]})",
       "\"Transform/Position\": [270, 155] centres it"},
      {"flying in from outside",
       R"({"class": "Simple Engine", "Attributes/Model": "flight",
           "Transform/Position": {"keys": [[0, [2000, 180]], ["2s", [320, 180]]]}})",
       nullptr},
      {"a scene effect in the corner",
       R"({"class": "Scene Effect", "Attributes/Scene": "inset", "Transform/Position": [700, -50]})",
       "the Scene Effect effect's box lies mostly outside the 640 x 360 layout (7% of it inside at best); "
       "\"Transform/Position\": [320, 180] centres it"},
      {"a scene effect inside",
       R"({"class": "Scene Effect", "Attributes/Scene": "inset", "Transform/Position": [500, 100]})", nullptr},
      {"a camera past the last",
       R"({"class": "Simple Engine", "Attributes/Model": "flight", "Transform/Position": [320, 180],
           "Attributes/Camera": 1})",
       "\"Attributes/Camera\" is 1, which selects no camera, so the scene is drawn from the origin looking along "
       "-z; the model's cameras are 0 \"Cam\""},
      {"a keyed camera past the last",
       R"({"class": "Simple Engine", "Attributes/Model": "flight", "Transform/Position": [320, 180],
           "Attributes/Camera": {"keys": [[0, 0], ["1s", 2]]}})",
       "\"Attributes/Camera\" is 2 at tick 2048, which selects no camera"},
      {"a model without a camera",
       R"({"class": "Simple Engine", "Attributes/Model": "quad", "Transform/Position": [320, 180]})",
       "the model has no camera, so the scene is drawn from the origin looking along -z; \"camera\": \"auto\" on "
       "the model's entry adds one that frames it"},
      {"no model", R"({"class": "Simple Engine", "Transform/Position": [320, 180], "Attributes/Camera": 4})", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> found = warnings(c.effect);
    if (!c.warning) {
      // The message operand is evaluated only when the expectation fails, so front() then reads a
      // non-empty vector.
      EXPECT_TRUE(found.empty()) << found.front();
      continue;
    }
    // ASSERT ends the whole test at the first case with a wrong count. The guard keeps front() and
    // back() off an empty vector.
    ASSERT_EQ(found.size(), 1u) << (found.empty() ? "" : found.front() + " | " + found.back());
    EXPECT_NE(found[0].find(c.warning), std::string::npos) << found[0];
    // rfind with position 0 only matches at the start, which makes this a prefix check.
    EXPECT_EQ(found[0].rfind("layers[0].effects[0]: ", 0), 0u) << found[0];
  }
}

// The engine inside the inset keeps its default Position, so it is off-centre in the inset's 320 x
// 180 layout. The outer Scene Effect, centred at [320, 180], spans 160..480 by 90..270 and stays
// inside. Exactly one warning results, named by the path files[2].layers[0].effects[0].
TEST_F(FirstTryWarningsTest, EffectsInsideSceneFilesAreNamedByTheirPath) {
  std::ofstream(dir_ / "nested.json") << R"({
    "files": [{"class": "Shader", "path": "lit.shader", "id": "lit"},
              {"engine": "models/flight.gltf", "id": "flight", "program": "lit"},
              {"class": "Scene", "id": "inset", "scene": {"layout": [320, 180]},
               "layers": [{"effects": [{"class": "Simple Engine", "Attributes/Model": "flight"}]}]}],
    "scene": {"layout": [640, 360]},
    "layers": [{"effects": [{"class": "Scene Effect", "Attributes/Scene": "inset", "Transform/Position": [320, 180]}]}]})";
  Document::DocumentC document(&factory_);
  Tools::DescriptionBuilderC builder(document);
  ASSERT_TRUE(builder.build_file(dir_ / "nested.json")) << builder.get_error();
  ASSERT_EQ(builder.get_warnings().size(), 1u);
  EXPECT_EQ(builder.get_warnings()[0].rfind("files[2].layers[0].effects[0]: the Simple Engine effect's box lies mostly "
                                            "outside the 320 x 180 layout",
                                            0),
            0u)
      << builder.get_warnings()[0];
}

}  // namespace
