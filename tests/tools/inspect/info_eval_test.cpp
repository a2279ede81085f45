/*
 * Tests the `info` and `eval` inspection tools against documents built in memory, saved and loaded
 * back. SampleDoc loads the sample document from the test helpers. NestedDoc builds a document
 * whose second file is a scene file, saves it and loads the bytes into its own document. Each of
 * these structs declares its factory before the document that holds a pointer to it, so the
 * factory is built first and destroyed last. document_to_json, document_json_text and
 * document_summary are checked for what they report. evaluate is driven through an EvalRequestS
 * and writes values to one stream and errors to the other, returning a status.
 */
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "composition/import/file_list.h"
#include "composition/layer.h"
#include "plugins/scene/scene_effect.h"
#include "plugins/scene/scene_effect_desc.h"
#include "plugins/scene/scene_import.h"
#include "plugins/scene/scene_import_desc.h"
#include "support/test_classes.h"
#include "tools/inspect/document_info.h"
#include "tools/inspect/param_eval.h"

namespace {

// Registers the test classes before loading, so load_from_memory can create every class the sample
// bytes hold. result keeps load_from_memory's status.
struct SampleDoc {
  PluginClass::FactoryC factory;
  Document::DocumentC document{&factory};
  int result;
  SampleDoc() {
    TestClasses::register_test_classes(factory);
    const auto bytes = TestClasses::build_sample_document();
    result = document.load_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  }
};

// Checks the status and returns standard output on success or standard error otherwise. A failing
// status check prints the error text.
std::string eval(SampleDoc& doc, int layer, int effect, const std::string& path, std::vector<std::int32_t> times,
                 int expected_status = 0) {
  std::ostringstream out, err;
  Tools::EvalRequestS request{layer, effect, path, std::move(times)};
  EXPECT_EQ(Tools::evaluate(doc.document, request, out, err), expected_status) << err.str();
  return expected_status == 0 ? out.str() : err.str();
}

}  // namespace

TEST(Info, JsonDescribesTheWholeDocument) {
  SampleDoc doc;
  ASSERT_EQ(doc.result, 0);
  // The load status passed in is reported back under "result".
  const nlohmann::json j = Tools::document_to_json(doc.document, doc.result);
  EXPECT_EQ(j["result"], 0);
  EXPECT_EQ(j["music_path"], "music\\track.mp3");
  // A class id is written as the pair [first, second].
  EXPECT_EQ(j["devices"][0]["class_id"], nlohmann::json::array({0x7E570000u, 4u}));
  EXPECT_EQ(j["devices"][0]["class_name"], "Test Device");
  EXPECT_EQ(j["files"][0]["folder"], true);
  EXPECT_EQ(j["files"][0]["name"], "Pictures");
  EXPECT_EQ(j["files"][1]["name"], "pic.png");
  EXPECT_EQ(j["files"][1]["parent_index"], 0);
  EXPECT_EQ(j["files"][1]["info_text"], "(TEST) pic.png 64 x 32");
  const auto& scene = j["scene"];
  EXPECT_EQ(scene["name"], "Main Scene");
  EXPECT_EQ(scene["layout"], nlohmann::json::array({320, 200}));
  EXPECT_EQ(scene["bpm"], 136);
  EXPECT_EQ(scene["extra"], 5);
  EXPECT_EQ(scene["background"][2], 0.75);
  EXPECT_EQ(scene["markers"][1]["label"], "drop");
  const auto& layer = scene["layers"][0];
  EXPECT_EQ(layer["keys"], nlohmann::json::array({0, 8192}));
  const auto& top = layer["effects"][0];
  EXPECT_EQ(top["name"], "top");
  // The effect's offset of 100 is also its first key time.
  EXPECT_EQ(top["offset"], 100);
  EXPECT_EQ(top["keys"], nlohmann::json::array({100, 8192}));
  EXPECT_EQ(top["gizmos"][0]["name"], "Transform");
  EXPECT_EQ(top["gizmos"][0]["params"][0]["name"], "Position");
  // The JSON gives the parameter type as a number. The text summary names the same Position
  // parameter "vector2", as the test below checks.
  EXPECT_EQ(top["gizmos"][0]["params"][0]["type"], 3);
  EXPECT_EQ(top["gizmos"][0]["params"][0]["key_count"], 2);
  const std::string summary = Tools::document_summary(doc.document, doc.result);
  EXPECT_NE(summary.find("Layer 0 \"Layer 1\""), std::string::npos);
}

TEST(Eval, PrintsEveryKindOfValue) {
  SampleDoc doc;
  ASSERT_EQ(doc.result, 0);
  // The value at 500 lies halfway between those at 0 and 1000. The value at 5000 repeats the one
  // at 1000.
  EXPECT_EQ(eval(doc, 0, 0, "Transform/Position", {0, 500, 1000, 5000}), "0 0\n50 25\n100 50\n100 50\n");
  EXPECT_EQ(eval(doc, 0, 0, "Attributes/Opacity", {1000}), "0.5\n");
  EXPECT_EQ(eval(doc, 0, 0, "Attributes/Mode", {0}), "1\n");
  EXPECT_EQ(eval(doc, 0, 0, "Attributes/Color", {0}), "1 0.5 0.25 1\n");
  EXPECT_EQ(eval(doc, 0, 0, "Transform/Scale", {0}), "1 1 1\n");
  EXPECT_EQ(eval(doc, 0, 0, "Transform/Orientation", {0}), "0 0 0 1\n");
  // A constant file with offset 10 and rate 1; an animated one that ends.
  EXPECT_EQ(eval(doc, 0, 0, "Attributes/Image", {5}), "file 1 15\n");
  // At 600 the animated file has ended and prints "none", keeping the file time 100.
  EXPECT_EQ(eval(doc, 0, 1, "Attributes/Image", {100, 600}), "file 1 100\nnone 100\n");
  EXPECT_EQ(eval(doc, 0, 1, "Attributes/Mask", {0}), "links 1 0\n");
}

// `info` names parameter types as `classes` does, for every kind the
// sample's test effect holds.
TEST(Info, SummaryNamesTypesAsTheClassReferenceDoes) {
  SampleDoc doc;
  ASSERT_EQ(doc.result, 0);
  const std::string text = Tools::document_summary(doc.document, doc.result);
  for (const char* expected : {"Position (vector2", "Rotation (float", "Scale (vector3", "Orientation (quaternion",
                               "Image (file", "Mode (int", "Color (colour", "Opacity (float", "Mask (link"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
}

TEST(Eval, UnknownTargetsAreReported) {
  SampleDoc doc;
  // Each of these fails with status 1. A wrong parameter name lists the valid paths, and a path
  // without a slash explains the GIZMO/PARAM form.
  EXPECT_NE(eval(doc, 3, 0, "Transform/Position", {0}, 1).find("no layer 3"), std::string::npos);
  EXPECT_NE(eval(doc, 0, 9, "Transform/Position", {0}, 1).find("no effect 9"), std::string::npos);
  EXPECT_NE(eval(doc, 0, 0, "Transform/Nope", {0}, 1).find("\"Transform/Position\""), std::string::npos);
  EXPECT_NE(eval(doc, 0, 0, "Position", {0}, 1).find("GIZMO/PARAM"), std::string::npos);
}

namespace {

// A document whose file 1 is a scene file "Inset" (320 x 200) holding an
// effect that shows the scene itself and a test effect "inner" at (3, 4).
struct NestedDoc {
  PluginClass::FactoryC factory;
  Document::DocumentC document{&factory};
  int result = -1;
  NestedDoc() {
    TestClasses::register_test_classes(factory);
    // The scene importer and scene effect are registered in the same factory the loaded document
    // uses, so both can be created again when the saved bytes are read.
    factory.register_class(ScenePlugin::SceneImportDescC::instance());
    factory.register_class(ScenePlugin::SceneEffectDescC::instance());
    Document::DocumentC built(&factory);
    built.get_device_context()->add_device(new TestClasses::TestDeviceC);
    auto* picture = new TestClasses::TestImportableC;
    picture->set_file_name("pic.png");
    // The picture is added first, which makes the scene file index 1.
    built.get_file_list()->add_file(picture, nullptr);
    auto* importable = new ScenePlugin::SceneImportC;
    Composition::SceneC* scene = importable->get_scene();
    scene->set_name("Inset");
    scene->set_layout_size(320, 200);
    Import::FileHandleC* self = built.get_file_list()->add_file(importable, nullptr);
    auto* layer = new Composition::LayerC(scene);
    layer->set_name("Inner layer");
    scene->add_layer(layer);
    auto* loop = new ScenePlugin::SceneEffectC;
    // Effects come out in reverse of insertion: "inner", inserted last, is effect 0 and the scene
    // effect is effect 1, as the checks below expect.
    layer->insert_effect(loop);
    // The scene effect points at the file that holds its own scene, so the scene shows itself.
    loop->set_default_file(0, self);
    auto* inner = new TestClasses::TestEffectC;
    inner->set_name("inner");
    inner->position()->set_value(0, {3, 4});
    layer->insert_effect(inner);
    // Tests see the loaded document, not the one assembled here, so the scene file passes through
    // a save and a load.
    const auto bytes = TestClasses::save_document(built);
    result = document.load_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  }
};

}  // namespace

TEST(Info, SceneFilesShowTheirCompositionLikeTheDocumentsScene) {
  NestedDoc doc;
  ASSERT_EQ(doc.result, 0);
  const nlohmann::json j = Tools::document_to_json(doc.document, doc.result);
  // Files that are not scene files carry no "scene" key.
  EXPECT_FALSE(j["files"][0].contains("scene"));
  const nlohmann::json& nested = j["files"][1]["scene"];
  ASSERT_TRUE(nested.is_object());
  std::vector<std::string> top_keys, nested_keys;
  for (auto it = j["scene"].begin(); it != j["scene"].end(); ++it) top_keys.push_back(it.key());
  for (auto it = nested.begin(); it != nested.end(); ++it) nested_keys.push_back(it.key());
  // A scene file's composition uses the same keys, in the same order, as the document's own scene.
  EXPECT_EQ(nested_keys, top_keys);
  EXPECT_EQ(nested["name"], "Inset");
  EXPECT_EQ(nested["layout"], nlohmann::json::array({320, 200}));
  EXPECT_EQ(nested["layers"][0]["name"], "Inner layer");
  EXPECT_EQ(nested["layers"][0]["effects"][0]["name"], "inner");
  EXPECT_EQ(nested["layers"][0]["effects"][1]["class_name"], "Scene Effect");
  // The info text of a scene file gives its layout and layer count.
  EXPECT_EQ(j["files"][1]["info_text"], "320 x 200, 1 layers");
  const std::string summary = Tools::document_summary(doc.document, doc.result);
  EXPECT_NE(summary.find("Scene file [1]: \"Inset\" 320 x 200"), std::string::npos) << summary;
  EXPECT_NE(summary.find("  Layer 0 \"Inner layer\""), std::string::npos) << summary;
}

// The text `info --json` writes a layer at a time is the tree's own dump,
// for documents with and without scene files, markers, folders and empty
// lists.
TEST(Info, JsonWrittenInPiecesIsTheTreesDump) {
  SampleDoc sample;
  NestedDoc nested;
  PluginClass::FactoryC factory;
  TestClasses::register_test_classes(factory);
  Document::DocumentC empty(&factory);
  // The empty document covers empty lists. The status 3 is passed as is and only has to be the
  // same on both sides.
  for (const Document::DocumentC* doc : {&sample.document, &nested.document, &empty}) {
    const std::string dumped =
        Tools::document_to_json(*doc, 3).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    // document_json_text, which writes a layer at a time, must equal a two-space dump of the whole
    // tree that keeps non-ASCII as is and replaces invalid UTF-8.
    EXPECT_EQ(Tools::document_json_text(*doc, 3), dumped);
  }
}

TEST(Eval, ReachesParametersInsideASceneFile) {
  NestedDoc doc;
  ASSERT_EQ(doc.result, 0);
  const auto eval_in = [&](int file, int layer, int effect, const std::string& path, int status) {
    std::ostringstream out, err;
    // The fifth field picks the scene file whose layers and effects are addressed. Time 0 is the
    // only time evaluated.
    Tools::EvalRequestS request{layer, effect, path, {0}, file};
    EXPECT_EQ(Tools::evaluate(doc.document, request, out, err), status) << err.str();
    return status == 0 ? out.str() : err.str();
  };
  EXPECT_EQ(eval_in(1, 0, 0, "Transform/Position", 0), "3 4\n");
  // The scene effect names file 1, the scene file it sits in.
  EXPECT_EQ(eval_in(1, 0, 1, "Attributes/Scene", 0), "file 1 0\n");
  // NestedDoc never sets Clear Layout, so this is the value a new scene effect starts with.
  EXPECT_EQ(eval_in(1, 0, 1, "Attributes/Clear Layout", 0), "1\n");
  // The count of 2 covers the picture and the scene file.
  EXPECT_NE(eval_in(7, 0, 0, "Transform/Position", 1).find("no file 7 (the document has 2)"), std::string::npos);
  EXPECT_NE(eval_in(0, 0, 0, "Transform/Position", 1).find("file 0 (Test Picture) is not a scene file"),
            std::string::npos);
  EXPECT_NE(eval_in(1, 1, 0, "Transform/Position", 1).find("no layer 1"), std::string::npos);
}
