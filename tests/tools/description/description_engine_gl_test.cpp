// Material uniforms of engine scenes in descriptions, with programs
// compiled off-screen as `build` compiles them: a mesh part's gizmo holds a
// parameter per active uniform of its program, seeded from the material;
// descriptions set, key and modulate them, choose another program for a
// part, and read them back with eval; the pixels follow them; export ->
// build gives the same bytes; mistakes are named.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "composition/gizmo.h"
#include "composition/param.h"
#include "document/document.h"
#include "engine/mesh.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "plugins/builtin_classes.h"
#include "plugins/engine/rmd_import.h"
#include "plugins/png/png_decoder.h"
#include "support/test_classes.h"
#include "tools/description/description_builder.h"
#include "tools/description/description_exporter.h"
#include "tools/inspect/param_eval.h"
#include "tools/model_import/gltf_fixture.h"
#include "tools/render/program_context.h"
#include "tools/render/render_job.h"

namespace {

namespace fs = std::filesystem;

// Unlit: the pixel is the part's colour times its gain, so what a
// description states is what the picture shows. "Flicker" and "Unused"
// have no say in the colour ("Unused" is dropped by the compiler).
constexpr const char* FLAT_SHADER =
    "#version 120\nattribute vec3 Vertex;\n"
    "void main() { gl_Position = gl_ModelViewProjectionMatrix * vec4(Vertex, 1.0); }\n"
    "//SPLIT\n#version 120\n"
    "uniform vec4 DiffuseColor;\nuniform float Gain;\nuniform float Flicker;\nuniform vec3 Lift;\n"
    "uniform float Unused;\nuniform int LightCount;\n"
    "void main() { gl_FragColor = vec4(DiffuseColor.rgb * Gain + Lift + Flicker * 0.0001, 1.0)"
    " + float(LightCount) * 0.0001; }\n";

constexpr const char* GLOW_SHADER =
    "#version 120\nattribute vec3 Vertex;\n"
    "void main() { gl_Position = gl_ModelViewProjectionMatrix * vec4(Vertex, 1.0); }\n"
    "//SPLIT\n#version 120\nuniform vec4 DiffuseColor;\nuniform float Glow;\n"
    "void main() { gl_FragColor = vec4(DiffuseColor.rgb * Glow, 1.0); }\n";

// The left panel's colour is keyed from red to blue over a second; the
// right one is drawn by another program, in its material's own colour.
constexpr const char* DESCRIPTION = R"({
  "devices": ["OpenGL Device Driver"],
  "files": [
    {"class": "Shader", "path": "flat.shader", "id": "flat"},
    {"class": "Shader", "path": "glow.shader", "id": "glow"},
    {"engine": "models/panels.gltf", "id": "panels", "program": "flat",
     "Left_part_0/DiffuseColor": {"keys": [{"at": 0, "value": [1, 0, 0, 1], "interp": "linear"},
                                           {"at": "1s", "value": [0, 0, 1, 1], "interp": "linear"}]},
     "Left_part_0/Gain": 1,
     "Left_part_0/Flicker": {"value": 1, "audio": 2},
     "Right_part_0/Glow": 1,
     "Right_part_0/KorShaderProgramz": "glow"}
  ],
  "scene": {"layout": [64, 48], "length": "2s", "background": [0, 0, 0, 1]},
  "layers": [{"name": "3D", "effects": [
    {"class": "Simple Engine", "Transform/Position": [32, 24], "Attributes/Model": "panels", "Attributes/Camera": 0}
  ]}]
})";

// Two panels side by side filling the view of a camera 5 units in front.
TestGltf::GltfFileC panels() {
  TestGltf::GltfFileC g;
  const std::vector<float> normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  const std::vector<float> uvs = {0, 0, 1, 0, 1, 1, 0, 1};
  const int paint = g.material("Paint", {0.8f, 0.2f, 0.1f, 1.0f}, 0.5f, 0.0f);
  const int trim = g.material("Trim", {0.1f, 0.6f, 0.2f, 1.0f}, 0.5f, 0.0f);
  g.node("Left",
         {{"mesh", g.mesh({-10, -10, 0, 0, -10, 0, 0, 10, 0, -10, 10, 0}, normals, uvs, {0, 1, 2, 0, 2, 3}, paint)}},
         true);
  g.node("Right",
         {{"mesh", g.mesh({0, -10, 0, 10, -10, 0, 10, 10, 0, 0, 10, 0}, normals, uvs, {0, 1, 2, 0, 2, 3}, trim)}},
         true);
  g.node("Cam", {{"camera", g.camera(0.8f, 4.0f / 3.0f, 0.5f, 100.0f)}, {"translation", {0, 0, 5}}}, true);
  return g;
}

Composition::AutoGizmoC* part_gizmo(const Document::DocumentC& doc, const std::string& node_name) {
  Import::ImportableI* imp = doc.get_file_list()->get_file(2)->get_importable();
  const DemoEngine::Scene* scene = static_cast<EnginePlugin::RMDImportC*>(imp)->get_scene();
  for (int i = 0; scene && i < scene->get_node_count(); ++i)
    if (scene->get_node(i)->get_name() == node_name)
      return static_cast<DemoEngine::Mesh*>(scene->get_node(i)->get_object())->get_part_gizmo(0);
  return nullptr;
}

std::vector<std::string> param_names(const Composition::AutoGizmoC* gizmo) {
  std::vector<std::string> names;
  for (int i = 0; gizmo && i < gizmo->get_param_count(); ++i) names.push_back(gizmo->get_param(i)->get_name());
  return names;
}

class DescriptionEngineGlTest : public ::testing::Test {
protected:
  void SetUp() override {
    Plugins::register_builtin_classes(factory_);
    dir_ = fs::temp_directory_path() / ("kelvanto_engine_uniforms_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "models");
    panels().write((dir_ / "models" / "panels.gltf").string());
    write("flat.shader", FLAT_SHADER);
    write("glow.shader", GLOW_SHADER);
    write("demo.json", DESCRIPTION);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name, std::ios::binary) << text; }
  std::string build(const std::string& name, Document::DocumentC& doc, bool compile = true) {
    Tools::DescriptionBuilderC builder(doc);
    if (compile) builder.set_program_context(&programs_);
    return builder.build_file(dir_ / name) ? std::string() : builder.get_error();
  }
  std::string eval(Document::DocumentC& doc, const std::string& path, std::int32_t t) {
    Tools::EvalRequestS request;
    request.path = path;
    request.times = {t};
    std::ostringstream out, err;
    EXPECT_EQ(Tools::evaluate(doc, request, out, err), 0) << err.str();
    std::string line = out.str();
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }

  // The context outlives every document of a test: they are locals.
  Tools::OffscreenProgramContextC programs_;
  PluginClass::FactoryC factory_;
  fs::path dir_;
};

TEST_F(DescriptionEngineGlTest, PartGizmosHoldTheUniformsAndTakeTheStatedValues) {
  Document::DocumentC built(&factory_);
  ASSERT_EQ(build("demo.json", built), "");
  // What the player and eval read: the document as stored.
  const std::vector<std::uint8_t> bytes = TestClasses::save_document(built);
  Document::DocumentC doc(&factory_);
  ASSERT_EQ(doc.load_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size())), 0);

  // The program parameter, then the uniforms the driver keeps; LightCount
  // is the engine's own and "Unused" was dropped.
  const std::vector<std::string> flat = param_names(part_gizmo(doc, "Left"));
  EXPECT_EQ(flat.size(), 5u);
  for (const char* name : {"KorShaderProgramz", "DiffuseColor", "Gain", "Flicker", "Lift"})
    EXPECT_NE(std::find(flat.begin(), flat.end(), name), flat.end()) << name;
  // The right panel follows the program the description chose for it.
  std::vector<std::string> glow = param_names(part_gizmo(doc, "Right"));
  std::sort(glow.begin(), glow.end());
  EXPECT_EQ(glow, (std::vector<std::string>{"DiffuseColor", "Glow", "KorShaderProgramz"}));

  // Keys, constants, the material's colour where nothing is stated, and the
  // band, read as playback reads them (2048 ticks a second).
  const struct {
    const char* path;
    std::int32_t t;
    const char* value;
  } reads[] = {{"Left_part_0/DiffuseColor", 0, "1 0 0 1"},
               {"Left_part_0/DiffuseColor", 1024, "0.5 0 0.5 1"},
               {"Left_part_0/DiffuseColor", 4096, "0 0 1 1"},
               {"Left_part_0/Gain", 0, "1"},
               {"Left_part_0/Lift", 0, "0 0 0"},
               {"Right_part_0/DiffuseColor", 0, "0.100000001 0.600000024 0.200000003 1"},
               {"Right_part_0/KorShaderProgramz", 0, "file 1 0"},
               {"Right_part_0/Glow", 2048, "1"}};
  for (const auto& r : reads) EXPECT_EQ(eval(doc, r.path, r.t), r.value) << r.path << " at " << r.t;
  Composition::ParamI* flicker = nullptr;
  for (int i = 0; i < part_gizmo(doc, "Left")->get_param_count(); ++i)
    if (part_gizmo(doc, "Left")->get_param(i)->get_name() == "Flicker") flicker = part_gizmo(doc, "Left")->get_param(i);
  ASSERT_NE(flicker, nullptr);
  EXPECT_NE(flicker->get_flags() & Composition::PARAM_AUDIO, 0u);
  EXPECT_EQ(Composition::param_band_index(flicker->get_flags()), 2);
}

TEST_F(DescriptionEngineGlTest, ThePixelsFollowTheStatedUniforms) {
  const fs::path document = dir_ / "demo.kvd";
  std::string error;
  ASSERT_TRUE(
      Tools::DescriptionBuilderC::build_to_file(factory_, dir_ / "demo.json", document, nullptr, error, &programs_))
      << error;
  // Left: red at 0, half way at 0.5 s, blue from 1 s; right: the Trim
  // material's colour (0.1, 0.6, 0.2) through the glow program.
  const struct {
    const char* time;
    int left[3];
  } frames[] = {{"0", {255, 0, 0}}, {"0.5s", {128, 0, 128}}, {"1.5s", {0, 0, 255}}};
  for (const auto& f : frames) {
    SCOPED_TRACE(f.time);
    Tools::RenderOptionsS options;
    options.document = document.string();
    options.time = f.time;
    options.out = (dir_ / "frame.png").string();
    options.progress = false;
    ASSERT_EQ(Tools::RenderJobC::run(factory_, options, stderr), 0);
    std::ifstream in(options.out, std::ios::binary);
    const std::vector<std::uint8_t> png{std::istreambuf_iterator<char>(in), {}};
    const auto decoded = PNGPlugin::PNGDecoderC::decode(png);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    const std::uint8_t* left = decoded.image.pixels.data() + 24 * decoded.image.pitch + 16 * 3;
    const std::uint8_t* right = decoded.image.pixels.data() + 24 * decoded.image.pitch + 48 * 3;
    const int trim[3] = {26, 153, 51};
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(left[c], f.left[c], 3) << "left, channel " << c;
      EXPECT_NEAR(right[c], trim[c], 3) << "right, channel " << c;
    }
  }
}

TEST_F(DescriptionEngineGlTest, ExportThenBuildIsByteIdentical) {
  Document::DocumentC first(&factory_);
  ASSERT_EQ(build("demo.json", first), "");
  const std::vector<std::uint8_t> bytes = TestClasses::save_document(first);
  Document::DocumentC loaded(&factory_);
  ASSERT_EQ(loaded.load_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size())), 0);
  Tools::DescriptionExporterC exporter(loaded);
  exporter.set_program_context(&programs_);
  ASSERT_TRUE(exporter.export_to(dir_ / "out")) << exporter.get_error();
  EXPECT_EQ(exporter.verify(dir_ / "out"), "");

  Document::DocumentC second(&factory_);
  Tools::DescriptionBuilderC again(second);
  again.set_program_context(&programs_);
  ASSERT_TRUE(again.build_file(dir_ / "out" / "description.json")) << again.get_error();
  EXPECT_EQ(TestClasses::save_document(second), bytes);
  // The exported scene still holds the keyed colour.
  EXPECT_EQ(eval(second, "Left_part_0/DiffuseColor", 1024), "0.5 0 0.5 1");
}

TEST_F(DescriptionEngineGlTest, MistakesNameTheUniformsThereAre) {
  const auto with = [](const std::string& member) {
    std::string d = DESCRIPTION;
    const std::string anchor = "\"Left_part_0/Gain\": 1,";
    d.replace(d.find(anchor), anchor.size(), anchor + " " + member + ",");
    return d;
  };
  write("misspelt.json", with(R"("Left_part_0/Diffuse": [1, 1, 1])"));
  write("unused.json", with(R"("Left_part_0/Unused": 1)"));
  write("other_program.json", with(R"("Right_part_0/Gain": 1)"));
  const struct {
    const char* description;
    bool compile;
    const char* expected;
  } cases[] = {
      {"misspelt.json", true, "files[2].Left_part_0/Diffuse: the gizmo \"Left_part_0\" has no parameter \"Diffuse\""},
      {"misspelt.json", true, "\"DiffuseColor\""},
      {"unused.json", true, "a parameter for each uniform its program uses"},
      {"other_program.json", true, "has no parameter \"Gain\" (it has \"KorShaderProgramz\""},
      {"other_program.json", true, "\"Glow\""},
      {"demo.json", false, "uniforms are parameters only when build compiles the programs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    Document::DocumentC doc(&factory_);
    const std::string error = build(c.description, doc, c.compile);
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
}

}  // namespace
