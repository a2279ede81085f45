// Engine scenes in descriptions: a glTF model builds into a scene block with
// its program, gizmos and parameters; export writes the block as a .rmd
// side file and building that again gives the same document byte for byte
// (and the same `info --json`); references follow their files when the
// description is reordered; bad models and entries are refused with the
// place named and nothing written.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "composition/effect.h"
#include "composition/layer.h"
#include "composition/param_file.h"
#include "composition/param_float.h"
#include "composition/param_int.h"
#include "document/document.h"
#include "engine/light.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/scene.h"
#include "plugins/builtin_classes.h"
#include "plugins/engine/rmd_import.h"
#include "plugins/png/png_encoder.h"
#include "support/message_capture.h"
#include "support/test_classes.h"
#include "tools/description/description_builder.h"
#include "tools/description/description_exporter.h"
#include "tools/inspect/document_info.h"
#include "tools/model_import/gltf_fixture.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The model sits between the files it uses, so references run both ways.
constexpr const char* DESCRIPTION = R"({
  "devices": ["OpenGL Device Driver"],
  "files": [
    {"folder": "Programs"},
    {"class": "Shader", "path": "lit.shader", "id": "lit", "in": "Programs"},
    {"engine": "models/flight.gltf", "id": "flight", "program": "lit",
     "glowLamp_Attribs/ParticleTexture": "flare", "glowLamp_Attribs/GlowSize": 40,
     "Ship_XForm/Visible": {"keys": [[0, 1], ["1s", 0]]}},
    {"class": "PNG Image", "path": "flare.png", "id": "flare"}
  ],
  "scene": {"layout": [64, 48], "length": "4s"},
  "layers": [{"name": "3D", "effects": [
    {"class": "Simple Engine", "name": "flight", "Transform/Position": [32, 24],
     "Attributes/Model": "flight", "Attributes/Camera": 0}
  ]}]
})";

// Returns file `index` of the document's file list as the engine import. The index counts every
// entry of the description's "files" array, the folder included: in DESCRIPTION the shader is 1,
// the model 2 and the picture 3. The class check is only an expectation, so the test goes on after
// a mismatch.
EnginePlugin::RMDImportC* engine_file(const Document::DocumentC& doc, int index) {
  Import::ImportableI* imp = doc.get_file_list()->get_file(index)->get_importable();
  EXPECT_TRUE(imp && imp->get_class_id() == PluginClass::CLASS_RMD_IMPORT);
  return static_cast<EnginePlugin::RMDImportC*>(imp);
}

// Linear scan that returns the first node with exactly this name, or nullptr. Callers dereference
// the result at once, so they only ask for names the flight fixture has: "Ship", "glowLamp" and
// "Cam".
DemoEngine::Node* find_node(const DemoEngine::Scene& scene, const std::string& name) {
  for (int i = 0; i < scene.get_node_count(); ++i)
    if (scene.get_node(i)->get_name() == name) return scene.get_node(i);
  return nullptr;
}

// Each test gets a fresh temporary directory holding the model, shader, picture and demo.json at
// the relative paths DESCRIPTION names.
class DescriptionEngineTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Registers the built-in classes, so the builder can find "Shader", "PNG Image", "Simple
    // Engine" and the engine import by name.
    Plugins::register_builtin_classes(factory_);
    // The process id keeps parallel test processes apart. The removal clears anything an earlier
    // run with the same id left behind.
    dir_ = fs::temp_directory_path() / ("kelvanto_description_engine_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "models");
    // Writes the glTF fixture where the description's "engine" field points, at models/flight.gltf
    // under the directory.
    TestGltf::flight_scene().write((dir_ / "models" / "flight.gltf").string());
    // A vertex part and a fragment part joined by a //SPLIT line. The fragment part declares
    // DiffuseColor.
    std::ofstream(dir_ / "lit.shader", std::ios::binary)
        << "attribute vec3 Vertex;\nvoid main() { gl_Position = gl_ModelViewProjectionMatrix * vec4(Vertex, 1.0); }\n"
           "//SPLIT\nuniform vec4 DiffuseColor;\nvoid main() { gl_FragColor = DiffuseColor; }\n";
    // Twelve bytes are 2 × 2 pixels × 3 channels, all at 255.
    const std::vector<std::uint8_t> white(12, 255);
    PNGPlugin::PNGEncoderC::SourceS png;
    png.width = 2;
    png.height = 2;
    png.channels = 3;
    png.pixels = white;
    // An empty string from the encoder means success. If the picture cannot be written, the
    // fixture stops here and does not run every test into a "file not found".
    ASSERT_EQ(PNGPlugin::PNGEncoderC::encode_to_file(png, (dir_ / "flare.png").string()), "");
    // Written last, once every file it names exists.
    write("demo.json", DESCRIPTION);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Creates the parent folders first, so names such as "out/reordered.json" can be written into
  // folders that do not exist yet.
  void write(const std::string& name, const std::string& text) {
    fs::create_directories((dir_ / name).parent_path());
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  // Builds `name` into a document; the error text when it fails.
  std::string build(const std::string& name, Document::DocumentC& doc) {
    Tools::DescriptionBuilderC builder(doc);
    return builder.build_file(dir_ / name) ? std::string() : builder.get_error();
  }
  // Loads `bytes` into `into`, expecting status 0, and returns what saving that document gives.
  // Comparing the result with `bytes` shows whether a load then a save loses anything.
  std::vector<std::uint8_t> load_and_save(const std::vector<std::uint8_t>& bytes, Document::DocumentC& into) {
    EXPECT_EQ(into.load_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size())), 0);
    return TestClasses::save_document(into);
  }

  // One factory is shared by every document a test makes, and documents are given its address. As
  // a member it outlives the documents the tests declare as locals.
  PluginClass::FactoryC factory_;
  fs::path dir_;
};

TEST_F(DescriptionEngineTest, ModelBuildsIntoASceneWithProgramsGizmosAndParameters) {
  Document::DocumentC doc(&factory_);
  ASSERT_EQ(build("demo.json", doc), "");
  Import::FileHandleC* lit = doc.get_file_list()->get_file(1);
  Import::FileHandleC* flare = doc.get_file_list()->get_file(3);
  // Index 2 is the engine entry, between the shader at 1 and the picture at 3.
  EnginePlugin::RMDImportC* flight = engine_file(doc, 2);
  // The file name is kept relative, as the description wrote it.
  EXPECT_STREQ(flight->get_file_name(), "models/flight.gltf");

  // What the player reads back: the block survives a save and a load.
  Document::DocumentC loaded(&factory_);
  const std::vector<std::uint8_t> bytes = TestClasses::save_document(doc);
  // Saving the loaded document must give back the same bytes, so the scene block survives a save
  // and a load unchanged.
  EXPECT_EQ(load_and_save(bytes, loaded), bytes);
  const DemoEngine::Scene* scene = engine_file(loaded, 2)->get_scene();
  ASSERT_TRUE(scene);
  // The fixture's node count, which includes the Ship, glowLamp and Cam nodes looked up below.
  EXPECT_EQ(scene->get_node_count(), 6);
  EXPECT_EQ(scene->get_root_gizmo(0)->get_name(), "Scene Parameters");
  // Taken again from `loaded`: the scene read from the saved bytes points at that document's
  // handles, not at those of `doc`.
  lit = loaded.get_file_list()->get_file(1);
  flare = loaded.get_file_list()->get_file(3);
  // "program": "lit" reaches the model's first material as a handle to file 1.
  EXPECT_EQ(scene->get_material(0)->get_program_file(), lit);

  // The mesh's run gizmo names the program; its uniforms come with a context.
  auto* mesh = static_cast<DemoEngine::Mesh*>(find_node(*scene, "Ship")->get_object());
  ASSERT_EQ(mesh->get_part_gizmo_count(), 1);
  Composition::AutoGizmoC* part = mesh->get_part_gizmo(0);
  EXPECT_EQ(part->get_name(), "Ship_part_0");
  ASSERT_EQ(part->get_param_count(), 1);
  // The part gizmo holds exactly one parameter, the program file.
  EXPECT_EQ(part->get_param(0)->get_name(), DemoEngine::Mesh::PROGRAM_PARAM);
  EXPECT_EQ(static_cast<Composition::ParamFileC*>(part->get_param(0))->get_file_handle(0), lit);

  // The description's parameters of the light and the ship's transform.
  auto* light = static_cast<DemoEngine::Light*>(find_node(*scene, "glowLamp")->get_object());
  Composition::AutoGizmoC* attribs = light->get_attributes_gizmo();
  ASSERT_TRUE(attribs);
  // The light's attribute parameters with ids 2 and 3 are the ones the description set as
  // "ParticleTexture" (the picture, file 3) and "GlowSize" (40).
  EXPECT_EQ(static_cast<Composition::ParamFileC*>(attribs->get_param_by_id(2))->get_file_handle(0), flare);
  EXPECT_FLOAT_EQ(static_cast<Composition::ParamFloatC*>(attribs->get_param_by_id(3))->get_float(0), 40.0f);
  Composition::ParamI* visible =
      find_node(*scene, "Ship")->get_transform_gizmo()->get_param_by_id(DemoEngine::XFORM_VISIBLE);
  // The keyed form [[0, 1], ["1s", 0]] makes the parameter animated.
  ASSERT_TRUE(visible->get_flags() & Composition::PARAM_ANIMATED);
  // The second key, "1s", lands at 2048 ticks.
  EXPECT_EQ(visible->get_controller()->get_key(1)->get_time(), 2048);

  // The camera's flight, in composition ticks at the description's tempo.
  Composition::ParamI* position =
      find_node(*scene, "Cam")->get_transform_gizmo()->get_param_by_id(DemoEngine::XFORM_POSITION);
  // The camera's keys come from the model's own animation, not from the description. The last key
  // at 5120 ticks is 2.5 s at 2048 ticks a second.
  ASSERT_EQ(position->get_controller()->get_key_count(), 3);
  EXPECT_EQ(position->get_controller()->get_key(2)->get_time(), 5120);

  // The engine effect, named by the class name its objects report (its
  // descriptor has none), shows the scene.
  Composition::EffectI* effect = loaded.get_scene()->get_layer(0)->get_effect(0);
  EXPECT_EQ(effect->get_class_id(), PluginClass::CLASS_ENGINE_EFFECT);
  // The effect's "Attributes/Model": "flight" is resolved through the id to the handle of file 2.
  EXPECT_EQ(static_cast<Composition::ParamFileC*>(effect->get_gizmo(1)->get_param(0))->get_file_handle(0),
            loaded.get_file_list()->get_file(2));

  // The file list learns that the scene needs its program.
  EXPECT_EQ(loaded.get_file_list()->get_file(2)->get_importable()->get_reference(0), lit);
}

TEST_F(DescriptionEngineTest, ExportWritesTheBlockAndBuildingItAgainIsByteIdentical) {
  Document::DocumentC first(&factory_);
  ASSERT_EQ(build("demo.json", first), "");
  const std::vector<std::uint8_t> bytes = TestClasses::save_document(first);
  Document::DocumentC loaded(&factory_);
  ASSERT_EQ(loaded.load_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size())), 0);
  Tools::DescriptionExporterC exporter(loaded);
  // Export writes description.json and, under files/, the side files of the blocks.
  ASSERT_TRUE(exporter.export_to(dir_ / "out")) << exporter.get_error();

  std::ifstream in(dir_ / "out" / "description.json");
  const json exported = json::parse(in);
  // Entry 2 is the engine entry, since export keeps the file order.
  const json& entry = exported["files"][2];
  // The exported entry names the .rmd side file instead of the original glTF.
  EXPECT_EQ(entry["engine"], "files/flight.rmd");
  // Documents keep no ids: the stored file names stand for them.
  EXPECT_EQ(entry["references"], json({{"1", "lit.shader"}, {"3", "flare.png"}}));
  // Engine entries are known by their "engine" field and carry no "class".
  EXPECT_FALSE(entry.contains("class"));
  EXPECT_EQ(exported["layers"][0]["effects"][0]["class"], "Simple Engine");
  EXPECT_TRUE(fs::is_regular_file(dir_ / "out" / "files" / "flight.rmd"));

  Document::DocumentC second(&factory_);
  Tools::DescriptionBuilderC again(second);
  ASSERT_TRUE(again.build_file(dir_ / "out" / "description.json")) << again.get_error();
  // Building the exported description must reproduce the first build's bytes exactly.
  EXPECT_EQ(TestClasses::save_document(second), bytes);
  // An empty string from verify means the exported directory matches the document.
  EXPECT_EQ(Tools::DescriptionExporterC(loaded).verify(dir_ / "out"), "");
  // The same comparison as `info --json`, through the JSON form of both documents.
  EXPECT_EQ(Tools::document_to_json(second, 0).dump(), Tools::document_to_json(loaded, 0).dump());
}

TEST_F(DescriptionEngineTest, ReferencesFollowTheirFilesWhenTheDescriptionIsReordered) {
  Document::DocumentC first(&factory_);
  ASSERT_EQ(build("demo.json", first), "");
  Tools::DescriptionExporterC exporter(first);
  ASSERT_TRUE(exporter.export_to(dir_ / "out")) << exporter.get_error();
  // Read from the exported description, whose engine entry now carries "references".
  json d = json::parse(std::ifstream(dir_ / "out" / "description.json"));
  // The picture moves to the front: every file number in the block changes.
  json files = json::array({d["files"][3], d["files"][0], d["files"][1], d["files"][2]});
  d["files"] = files;
  // Written inside out/ so that "files/flight.rmd" and the other relative paths still resolve.
  write("out/reordered.json", d.dump());

  Document::DocumentC second(&factory_);
  ASSERT_EQ(build("out/reordered.json", second), "");
  const std::vector<std::uint8_t> bytes = TestClasses::save_document(second);
  Document::DocumentC loaded(&factory_);
  ASSERT_EQ(loaded.load_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size())), 0);
  // After the reorder the picture is 0, the folder 1, the shader 2 and the engine entry 3.
  const DemoEngine::Scene* scene = engine_file(loaded, 3)->get_scene();
  ASSERT_TRUE(scene);
  // The stored reference "1": "lit.shader" must now land on file 2, where the shader moved.
  EXPECT_EQ(scene->get_material(0)->get_program_file(), loaded.get_file_list()->get_file(2));
  auto* light = static_cast<DemoEngine::Light*>(find_node(*scene, "glowLamp")->get_object());
  // The reference "3": "flare.png" must now land on file 0.
  EXPECT_EQ(
      static_cast<Composition::ParamFileC*>(light->get_attributes_gizmo()->get_param_by_id(2))->get_file_handle(0),
      loaded.get_file_list()->get_file(0));
}

TEST_F(DescriptionEngineTest, BadModelsAndEntriesNameThePlaceAndWriteNothing) {
  // The first 300 characters of the model, which no longer parse as a whole glTF.
  write("models/cut.gltf", TestGltf::flight_scene().text().substr(0, 300));
  write("models/empty.rmd", "");
  // Twelve bytes that the engine reader must refuse as a stored scene.
  write("models/damaged.rmd", std::string("\x00\x20\x00\x00\x0c\x00\x00\x00\xff\x00\x00\x00", 12));
  // The shader and picture fill files[0] and files[1], so every case's entry is files[2], as each
  // expected message says.
  const std::string lit = R"({"class": "Shader", "path": "lit.shader", "id": "lit"})";
  const std::string flare = R"({"class": "PNG Image", "path": "flare.png", "id": "flare"})";
  // `expected` only has to appear inside the error. "references" is refused on a glTF entry but
  // accepted on a .rmd one, as the last case shows.
  struct CaseS {
    std::string entry;
    std::string expected;
  } cases[] = {
      {R"({"engine": "models/none.gltf", "program": "lit"})", "files[2].engine: file not found"},
      {R"({"engine": "models/cut.gltf", "program": "lit"})", "files[2].engine: "},
      {R"({"engine": "models/flight.gltf"})", "files[2].program: the model's material \"Hull\" is drawn"},
      {R"({"engine": "models/flight.gltf", "program": "flare"})", "files[2].program: the file \"flare\" is not a GLSL"},
      {R"({"engine": "models/flight.gltf", "program": "lit", "programs": {"Steel": "lit"}})",
       "files[2].programs.Steel: the model has no material \"Steel\" (it has \"Hull\""},
      {R"({"engine": "models/flight.gltf", "program": "lit", "textures": {"hull.png": "flare"}})",
       "files[2].textures.hull.png: the model names no texture"},
      {R"({"engine": "models/flight.gltf", "program": "lit", "animation": "land"})",
       "files[2].animation: the model has no animation \"land\" (it has \"fly\")"},
      {R"({"engine": "models/flight.gltf", "program": "lit", "camera": "front"})",
       "files[2].camera: expected \"auto\""},
      {R"({"engine": "models/flight.gltf", "program": "lit", "frames_per_second": 0})",
       "files[2].frames_per_second: expected a whole number from 1"},
      {R"({"engine": "models/flight.gltf", "program": "lit", "colour": 1})", "files[2].colour: unknown field"},
      {R"({"engine": "models/flight.gltf", "program": "lit", "Wing_XForm/Scale": [1, 1, 1]})",
       "files[2].Wing_XForm/Scale: the scene has no gizmo \"Wing_XForm\""},
      {R"({"engine": "models/flight.gltf", "program": "lit", "Ship_XForm/Spin": 1})",
       "files[2].Ship_XForm/Spin: the gizmo \"Ship_XForm\" has no parameter \"Spin\""},
      {R"({"engine": "models/flight.gltf", "program": "lit", "glowLamp_Attribs/Multiplier": "bright"})",
       "files[2].glowLamp_Attribs/Multiplier: expected a number"},
      {R"({"engine": "models/flight.gltf", "program": "lit", "references": {}})", "files[2].references: unknown field"},
      {R"({"engine": "models/damaged.rmd"})", "files[2].engine: the engine scene in"},
      {R"({"engine": "models/empty.rmd", "references": {"1": "lit"}})",
       "files[2].references.1: the stored scene does not refer to document file 1"},
  };
  // Each case overwrites bad.json and builds toward the same output path.
  for (const CaseS& c : cases) {
    write("bad.json", R"({"files": [)" + lit + ", " + flare + ", " + c.entry + "]}");
    std::string error;
    const fs::path output = dir_ / "bad.kvd";
    TestSupport::MessageCapture messages;
    EXPECT_FALSE(Tools::DescriptionBuilderC::build_to_file(factory_, dir_ / "bad.json", output, nullptr, error))
        << c.entry;
    // The error must name the description's path, then ": ", then the case's text. Matching a
    // substring lets the tail of the message vary.
    EXPECT_NE(error.find((dir_ / "bad.json").string() + ": " + c.expected), std::string::npos)
        << c.entry << "\n  gave: " << error;
    // A failed build must leave no output file. Because every case shares the path, a leftover
    // file would also break the cases after it.
    EXPECT_FALSE(fs::exists(output)) << c.entry;
  }
}

TEST_F(DescriptionEngineTest, CamerasAreNamedByTheModelsCameraNames) {
  // The flight has one camera, "Cam": 0 is it, 1 draws without one.
  const auto effect_with = [&](const std::string& camera) {
    std::string d = DESCRIPTION;
    const std::string stated = "\"Attributes/Camera\": 0";
    d.replace(d.find(stated), stated.size(), "\"Attributes/Camera\": " + camera);
    return d;
  };
  // The camera parameter's expected value at 0 and at 2048 ticks (1 s).
  const struct {
    const char* camera;
    std::int32_t at_0, at_1s;
  } cases[] = {{R"("Cam")", 0, 0}, {R"("No Camera")", 1, 1}, {R"({"keys": [[0, "No Camera"], ["1s", "Cam"]]})", 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.camera);
    write("named.json", effect_with(c.camera));
    Document::DocumentC doc(&factory_);
    ASSERT_EQ(build("named.json", doc), "");
    Composition::EffectI* effect = doc.get_scene()->get_layer(0)->get_effect(0);
    // Parameter 1 of gizmo 1, the camera, beside the Model file at parameter 0.
    auto* camera = static_cast<Composition::ParamIntC*>(effect->get_gizmo(1)->get_param(1));
    EXPECT_EQ(camera->get_int(0), c.at_0);
    EXPECT_EQ(camera->get_int(2048), c.at_1s);
    // The stored labels are the class's: the player names the cameras itself.
    ASSERT_EQ(camera->get_label_count(), 1);
    EXPECT_STREQ(camera->get_label_text(0), "No Camera");
  }
  // "Front" names none of the model's cameras. The error lists the labels the build accepts.
  write("misnamed.json", effect_with(R"("Front")"));
  Document::DocumentC doc(&factory_);
  EXPECT_NE(build("misnamed.json", doc)
                .find("layers[0].effects[0].Attributes/Camera: no value of this parameter is labelled \"Front\" "
                      "(labels: \"Cam\", \"No Camera\")"),
            std::string::npos);
}

TEST_F(DescriptionEngineTest, ExportedBlocksNeedTheirReferencesNamed) {
  Document::DocumentC first(&factory_);
  ASSERT_EQ(build("demo.json", first), "");
  Tools::DescriptionExporterC exporter(first);
  ASSERT_TRUE(exporter.export_to(dir_ / "out")) << exporter.get_error();
  json d = json::parse(std::ifstream(dir_ / "out" / "description.json"));
  // Drops the picture's reference, which the stored light texture needs.
  d["files"][2]["references"].erase("3");
  write("out/missing.json", d.dump());
  Document::DocumentC second(&factory_);
  // The message names the missing index and the key to add.
  EXPECT_NE(build("out/missing.json", second)
                .find("files[2].references: the stored scene refers to document file 3; name its file id as \"3\""),
            std::string::npos);
}

}  // namespace
