// Scene files and scene pictures in descriptions: what a description states
// reaches the nested scenes (with their own tempo), scenes may show
// themselves, build -> export -> build is byte-identical, and mistakes are
// named.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "composition/import/file_handle.h"
#include "composition/import/file_list.h"
#include "composition/import/scene_importable.h"
#include "composition/import/scene_picture.h"
#include "composition/layer.h"
#include "composition/param_file.h"
#include "document/document.h"
#include "plugins/builtin_classes.h"
#include "support/test_classes.h"
#include "tools/description/description_builder.h"
#include "tools/description/description_exporter.h"

namespace {

namespace fs = std::filesystem;

// Picture in picture: "inset" (its own tempo, 90 bpm) is shown by a scene
// effect and, as a texture, by an image effect through "inset picture";
// "mirror" shows itself, and "ping" and "pong" show each other.
constexpr const char* DESCRIPTION = R"({
  "devices": ["OpenGL Device Driver"],
  "files": [
    {"folder": "Scenes"},
    {"class": "Scene", "id": "inset", "in": "Scenes",
     "scene": {"name": "Inset", "layout": [320, 180], "length": "4s", "bpm": 90, "background": [0, 0.5, 0, 0.5]},
     "layers": [{"name": "Inner", "effects": [
       {"class": "Image", "name": "spin", "time": ["1s", "3s"], "Transform/Rotation": {"keys": [[0, 0], ["2s", 90]]},
        "Attributes/Image": "target"},
       {"class": "Scene Effect", "name": "deeper", "Attributes/Scene": "mirror"}]}]},
    {"class": "Scene", "scene": {"name": "mirror"},
     "layers": [{"effects": [{"class": "Scene Effect", "Attributes/Scene": "mirror", "Transform/Scale": [0.5, 0.5]}]}]},
    {"class": "Scene", "scene": {"name": "ping"}, "layers": [{"effects": [{"class": "Scene Effect", "Attributes/Scene": "pong"}]}]},
    {"class": "Scene", "scene": {"name": "pong"}, "layers": [{"effects": [{"class": "Scene Effect", "Attributes/Scene": "ping"}]}]},
    {"class": "Scene to Image", "name": "inset picture", "scene": "inset", "offset": "1s"},
    {"class": "Scene to Image", "name": "into shared", "scene": "ping", "target": "target"},
    {"class": "Shared Buffer", "data": "target.chunks", "id": "target"}
  ],
  "scene": {"layout": [640, 360], "length": "8s"},
  "layers": [{"name": "Main", "effects": [
    {"class": "Scene Effect", "name": "pip", "Transform/Position": [480, 270], "Transform/Scale": [0.5, 0.5],
     "Attributes/Scene": {"value": "inset", "offset": -100}, "Attributes/Clear Layout": "Off"},
    {"class": "Image", "name": "texture", "Attributes/Image": "inset picture", "Transform/Position": [160, 90]},
    {"class": "Scene Effect", "name": "loop", "Attributes/Scene": "ping"}
  ]}]
})";

// Each test gets a fresh factory holding the built-in classes and its own scratch folder. The
// description and the data files it names are written into that folder.
class NestedScenesDescriptionTest : public ::testing::Test {
protected:
  void SetUp() override {
    Plugins::register_builtin_classes(factory_);
    // The folder name joins the process id and the running test's name. Test processes running
    // side by side, and the three tests here, never write into the same folder.
    dir_ = fs::temp_directory_path() / ("kelvanto_nested_description_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clearing before creating removes whatever an earlier run with the same process id and test
    // name left behind. Without it, stale files could take part in the build.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // A shared buffer's stored chunks: name, width, height.
    FileIO::SaveC save;
    // No magic bytes are passed here. A document save passes its magic at this call instead.
    save.begin(nullptr, 0);
    save.begin_chunk(0x1000, 1);
    save.write_name("target");
    save.write_value(std::int32_t{64});
    save.write_value(std::int32_t{32});
    save.end_chunk();
    // take() hands back everything written since begin, and these bytes go to disk unchanged.
    const std::vector<std::uint8_t> chunks = save.take();
    std::ofstream(dir_ / "target.chunks", std::ios::binary)
        .write(reinterpret_cast<const char*>(chunks.data()), static_cast<std::streamsize>(chunks.size()));
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes the text to demo.json in the scratch folder and builds it into the given document.
  // build_file's own result is not used: callers compare the error text, which is empty when the
  // build succeeds.
  std::string build(Document::DocumentC& document, const std::string& text) {
    std::ofstream(dir_ / "demo.json") << text;
    Tools::DescriptionBuilderC builder(document);
    builder.build_file(dir_ / "demo.json");
    return builder.get_error();
  }
  // The index counts every file-list entry, folders included. In DESCRIPTION, entry 0 is the
  // "Scenes" folder, 1 is "inset", 2 "mirror", 3 "ping", 4 "pong", 5 "inset picture", 6 "into
  // shared" and 7 the shared buffer.
  static Composition::SceneC* scene_at(Document::DocumentC& document, int index) {
    return Import::SceneImportableI::scene_of(document.get_file_list()->get_file(index)->get_importable());
  }

  PluginClass::FactoryC factory_;
  fs::path dir_;
};

TEST_F(NestedScenesDescriptionTest, WhatIsStatedReachesTheNestedScenes) {
  Document::DocumentC document(&factory_);
  ASSERT_EQ(build(document, DESCRIPTION), "");
  Import::FileListC* files = document.get_file_list();
  // "inset" is file 1 because the "Scenes" folder entry comes first and takes index 0.
  Composition::SceneC* inset = scene_at(document, 1);
  ASSERT_NE(inset, nullptr);
  EXPECT_EQ(inset->get_name(), "Inset");
  // The "in": "Scenes" field places the scene under the folder at index 0.
  EXPECT_EQ(files->get_file(1)->get_parent_index(), 0);
  EXPECT_EQ(inset->get_layout_width(), 320);
  // At 90 bpm a second is 1536 ticks: the nested scene's own tempo.
  EXPECT_EQ(inset->get_length(), 4 * 1536);
  Composition::LayerC* inner = inset->get_layer(0);
  // The layer states no time, and its end key equals the nested scene's length of 4 × 1536 = 6144.
  // So the layer spans its own scene, measured in that scene's tempo.
  EXPECT_EQ(inner->get_time_segment()->get_key_time(1), inset->get_length());
  Composition::EffectI* spin = inner->get_effect(0);
  // "spin" starts at "1s". Inside "inset" that is 1536 ticks, not the top scene's 2048.
  EXPECT_EQ(spin->get_time_segment()->get_key_time(0), 1536);
  // Files are named across scenes, the own one included.
  auto* deeper = static_cast<Composition::ParamFileC*>(inner->get_effect(1)->get_gizmo(1)->get_param(0));
  EXPECT_EQ(deeper->get_file_handle(0), files->get_file(2));
  Composition::SceneC* mirror = scene_at(document, 2);
  // "mirror" names itself, and its own file handle (index 2) comes back. A scene may show itself.
  auto* self = static_cast<Composition::ParamFileC*>(mirror->get_layer(0)->get_effect(0)->get_gizmo(1)->get_param(0));
  EXPECT_EQ(self->get_file_handle(0), files->get_file(2));

  // File 5 is "inset picture". as_scene_picture gives the picture interface of its importable.
  Import::ScenePictureI* picture = Import::ScenePictureI::as_scene_picture(files->get_file(5)->get_importable());
  ASSERT_NE(picture, nullptr);
  EXPECT_STREQ(picture->get_file_name(), "inset picture");
  EXPECT_EQ(picture->get_scene_file(), files->get_file(1));
  // "inset picture" states no "target", so it has no target file.
  EXPECT_EQ(picture->get_target_file(), nullptr);
  // The picture shows "inset", whose second is 1536 ticks. Even so, "offset": "1s" is read in the
  // document's tempo and gives 2048.
  EXPECT_EQ(picture->get_time_offset(), 2048);  // the document's tempo
  Import::ScenePictureI* shared = Import::ScenePictureI::as_scene_picture(files->get_file(6)->get_importable());
  // "into shared" names "target", which is the Shared Buffer at index 7, the last entry.
  EXPECT_EQ(shared->get_target_file(), files->get_file(7));
  // The top scene's times stay in its own tempo after the nested ones.
  EXPECT_EQ(document.get_scene()->get_length(), 8 * 2048);
}

TEST_F(NestedScenesDescriptionTest, BuildExportBuildIsByteIdentical) {
  Document::DocumentC first(&factory_);
  ASSERT_EQ(build(first, DESCRIPTION), "");
  // The saved bytes of the first build are the reference. The exporter works on a document loaded
  // from them, not on the one the builder filled.
  const std::vector<std::uint8_t> bytes = TestClasses::save_document(first);
  Document::DocumentC loaded(&factory_);
  ASSERT_EQ(loaded.load_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size())), 0);
  Tools::DescriptionExporterC exporter(loaded);
  ASSERT_TRUE(exporter.export_to(dir_ / "out")) << exporter.get_error();

  Document::DocumentC second(&factory_);
  Tools::DescriptionBuilderC again(second);
  // The exported description.json is built again into a new document, reading the data files the
  // exporter wrote beside it.
  ASSERT_TRUE(again.build_file(dir_ / "out" / "description.json")) << again.get_error();
  // Saving the rebuilt document must give the reference bytes exactly.
  EXPECT_EQ(TestClasses::save_document(second), bytes);
  // verify returns an empty string when the exported folder matches the loaded document.
  EXPECT_EQ(Tools::DescriptionExporterC(loaded).verify(dir_ / "out"), "");

  // Scene files are written as what they hold, not as opaque chunks.
  std::ifstream in(dir_ / "out" / "description.json");
  const nlohmann::json exported = nlohmann::json::parse(in);
  EXPECT_EQ(exported["files"][1]["scene"]["name"], "Inset");
  // The effect that names another scene file keeps the scene's name as written, "mirror", in the
  // exported layers.
  EXPECT_EQ(exported["files"][1]["layers"][0]["effects"][1]["Attributes/Scene"], "mirror");
  // In the source, the picture names its scene by the id "inset". The export names it by the
  // scene's name "Inset" instead, and rebuilding from that still gives identical bytes.
  EXPECT_EQ(exported["files"][5]["scene"], "Inset");
  // The offset "1s" comes back as plain ticks, 2048, rather than as seconds.
  EXPECT_EQ(exported["files"][5]["offset"], 2048);
  // A scene file stated by its contents leaves no chunk file behind in the export's files folder.
  EXPECT_FALSE(fs::exists(dir_ / "out" / "files" / "Inset.chunks"));
}

TEST_F(NestedScenesDescriptionTest, MistakesAreNamed) {
  struct CaseS {
    const char* name;
    const char* files;
    const char* expected;
  };
  // Each case supplies only the "files" array, which is wrapped with a device list into an
  // otherwise empty description. "expected" must appear somewhere in the error, so it may be just
  // part of the message.
  const CaseS cases[] = {
      {"picture of a picture", R"([{"class": "Scene to Image", "id": "a"}, {"class": "Scene to Image", "scene": "a"}])",
       "files[1].scene: \"a\" is not a scene file"},
      {"target not a shared buffer",
       R"([{"class": "Scene", "scene": {"name": "s"}}, {"class": "Scene to Image", "scene": "s", "target": "s"}])",
       "files[1].target: \"s\" is not a shared buffer"},
      {"layers on a picture", R"([{"class": "Scene to Image", "layers": []}])",
       "files[0].layers: a scene picture has no \"layers\""},
      {"offset on a scene", R"([{"class": "Scene", "offset": 5}])", "files[0].offset: a scene file has no \"offset\""},
      {"contents on another importer", R"([{"class": "Shared Buffer", "layers": []}])",
       "only scene files and scene pictures are stated by their contents"},
      {"contents and data", R"([{"class": "Scene", "data": "x.chunks", "layers": []}])", "not both"},
      {"nested effect unknown", R"([{"class": "Scene", "layers": [{"effects": [{"class": "Nope"}]}]}])",
       "files[0].layers[0].effects[0].class: \"Nope\" is not a registered effect class"},
      {"nested file unknown",
       R"([{"class": "Scene", "layers": [{"effects": [{"class": "Scene Effect", "Attributes/Scene": "gone"}]}]}])",
       "no file has the id \"gone\""},
  };
  for (const CaseS& c : cases) {
    SCOPED_TRACE(c.name);
    Document::DocumentC document(&factory_);
    const std::string error =
        build(document, std::string(R"({"devices": ["OpenGL Device Driver"], "files": )") + c.files + "}");
    // Searching for a substring lets one case match only the distinctive tail of a message. The
    // full error is printed when the check fails.
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
}

}  // namespace
