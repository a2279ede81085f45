// Shader parameters in descriptions, with programs compiled off-screen as
// `build` compiles them: the "Shader Params" gizmo follows the program's
// uniforms, stated values, keys and audio bands land on them, a keyed
// uniform drives the pixels drawn, build -> export -> build gives the same
// bytes, and a shader that does not compile is reported by file and line.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "composition/layer.h"
#include "composition/param.h"
#include "document/document.h"
#include "fileio/save.h"
#include "plugins/builtin_classes.h"
#include "plugins/image/image_effect.h"
#include "plugins/png/png_decoder.h"
#include "plugins/shaderpost/shader_post_effect.h"
#include "support/test_classes.h"
#include "tools/description/description_builder.h"
#include "tools/description/description_exporter.h"
#include "tools/inspect/param_eval.h"
#include "tools/render/program_context.h"
#include "tools/render/render_job.h"

namespace {

namespace fs = std::filesystem;
using ImagePlugin::ImageEffectC;

// Every uniform kind a parameter is made for, each kept active by the
// result; "level" alone decides the grey drawn.
constexpr const char* LEVEL_SHADER =
    "#version 120\r\nvarying vec2 uv;\r\n"
    "void main() { uv = gl_MultiTexCoord0.xy; gl_Position = ftransform(); }\r\n"
    "//SPLIT\r\n#version 120\r\n"
    "uniform float level;\r\nuniform vec2 shift;\r\nuniform vec3 mixer;\r\nuniform vec4 tint;\r\n"
    "uniform sampler2D pic;\r\nvarying vec2 uv;\r\n"
    "void main() {\r\n"
    "  vec3 c = vec3(level) * tint.rgb + mixer * 0.0001 + texture2D(pic, uv + shift).rgb * 0.0001;\r\n"
    "  gl_FragColor = vec4(c, 1.0);\r\n}\r\n";

// The post shader reads its input picture through tex0 and scales it by gain. Only gain becomes a
// parameter.
constexpr const char* POST_SHADER =
    "#version 120\r\nvarying vec2 uv;\r\n"
    "void main() { uv = gl_MultiTexCoord0.xy; gl_Position = ftransform(); }\r\n"
    "//SPLIT\r\n#version 120\r\nuniform sampler2D tex0;\r\nuniform float gain;\r\nvarying vec2 uv;\r\n"
    "void main() { gl_FragColor = texture2D(tex0, uv) * gain; }\r\n";

// The quad is scaled 2x about the centre of the 64x64 scene. Its "level" rises linearly from 0 to
// 1 over the first second. The post effect's gain is tied to audio band 1.
constexpr const char* DESCRIPTION = R"({
  "scene": {"layout": [64, 64], "length": "2s", "background": [0, 0, 1, 1]},
  "files": [
    {"class": "Shader", "path": "fx/level.shader", "id": "level"},
    {"class": "Shader", "path": "fx/post.shader", "id": "post"}
  ],
  "layers": [{"name": "Main", "effects": [
    {"class": "Image", "name": "quad",
     "Transform/Position": [32, 32], "Transform/Scale": [2, 2],
     "Attributes/Shader": "level",
     "Shader Params/level": {"keys": [{"at": 0, "value": 0, "interp": "linear"},
                                      {"at": "1s", "value": 1, "interp": "linear"}]},
     "Shader Params/shift": [0.5, 0.25],
     "Shader Params/mixer": {"value": [1, 2, 3]},
     "Shader Params/tint": [1, 1, 1, 1]},
    {"class": "ShaderPost", "name": "screen", "time": [],
     "Attributes/Shader": "post",
     "Shader Params/gain": {"value": 2, "audio": 1}}
  ]}]
})";

class ShaderParamsGlTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The factory must hold the built-in classes before any document or builder in a test uses it.
    Plugins::register_builtin_classes(factory_);
    // The directory name joins the process id and the test name, so concurrent runs and separate
    // tests never share files. Any leftover from an earlier run is removed first.
    dir_ = fs::temp_directory_path() / ("kelvanto_shader_params_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "fx");
    write("fx/level.shader", LEVEL_SHADER);
    write("fx/post.shader", POST_SHADER);
    write("demo.json", DESCRIPTION);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Binary mode keeps the \r\n line endings as written, so the file's line numbers are exactly
  // those the compile errors below point to.
  void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name, std::ios::binary) << text; }

  // Parameters are found by a linear search over the gizmo's names. A null gizmo or an unknown
  // name yields null.
  static Composition::ParamI* param(Composition::GizmoI* gizmo, const std::string& name) {
    for (int i = 0; gizmo && i < gizmo->get_param_count(); ++i)
      if (gizmo->get_param(i)->get_name() == name) return gizmo->get_param(i);
    return nullptr;
  }

  // The context outlives every document of a test: they are locals.
  Tools::OffscreenProgramContextC programs_;
  PluginClass::FactoryC factory_;
  fs::path dir_;
};

TEST_F(ShaderParamsGlTest, TheGizmoFollowsTheProgramAndTakesTheStatedValues) {
  Document::DocumentC document(&factory_);
  Tools::DescriptionBuilderC builder(document);
  builder.set_program_context(&programs_);
  ASSERT_TRUE(builder.build_file(dir_ / "demo.json")) << builder.get_error();

  Composition::LayerC* layer = document.get_scene()->get_layer(0);
  auto* quad = static_cast<ImageEffectC*>(layer->get_effect(0));
  Composition::AutoGizmoC* params = quad->shader_params_gizmo();
  // The uniform's GLSL type picks the parameter type: vec4 becomes a colour and sampler2D becomes
  // a file.
  const std::map<std::string, std::uint32_t> expected = {{"level", Composition::PARAM_TYPE_FLOAT},
                                                         {"shift", Composition::PARAM_TYPE_VECTOR2},
                                                         {"mixer", Composition::PARAM_TYPE_VECTOR3},
                                                         {"tint", Composition::PARAM_TYPE_COLOR},
                                                         {"pic", Composition::PARAM_TYPE_FILE}};
  ASSERT_EQ(params->get_param_count(), static_cast<int>(expected.size()));
  std::set<std::int32_t> ids;
  for (int i = 0; i < params->get_param_count(); ++i) {
    Composition::ParamI* p = params->get_param(i);
    ASSERT_TRUE(expected.count(p->get_name())) << p->get_name();
    EXPECT_EQ(p->get_type(), expected.at(p->get_name())) << p->get_name();
    // The ids are collected in a set, so equal sizes show that no two parameters share an id.
    ids.insert(p->get_id());
  }
  // Numbered by the uniforms' indexes (the program has others, such as the
  // matrices ftransform reads, which get no parameter).
  EXPECT_EQ(ids.size(), expected.size());

  // Read as playback reads them, at the effect's local times.
  const struct {
    const char* name;
    std::int32_t t;
    const char* value;
  } reads[] = {{"level", 0, "0"},     {"level", 1024, "0.5"}, {"level", 4096, "1"}, {"shift", 0, "0.5 0.25"},
               {"mixer", 0, "1 2 3"}, {"tint", 0, "1 1 1 1"}, {"pic", 0, "none 0"}};
  for (const auto& r : reads)
    EXPECT_EQ(Tools::format_value(document, *param(params, r.name), r.t), r.value) << r.name << " at " << r.t;

  // The shader replaces the picture attributes, as choosing it in an editor does.
  EXPECT_NE(param(quad->attributes_gizmo(), "Image")->get_flags() & 0x1000u, 0u);
  EXPECT_EQ(param(quad->attributes_gizmo(), "Opacity")->get_flags() & 0x1000u, 0u);

  auto* post = static_cast<ShaderPostPlugin::ShaderPostEffectC*>(layer->get_effect(1));
  Composition::GizmoI* post_params = post->shader_params_gizmo();
  ASSERT_EQ(post_params->get_param_count(), 1);  // "tex0" is the input picture
  Composition::ParamI* gain = param(post_params, "gain");
  ASSERT_NE(gain, nullptr);
  // Both the audio flag and band 1 come from "audio": 1 in the description.
  EXPECT_NE(gain->get_flags() & Composition::PARAM_AUDIO, 0u);
  EXPECT_EQ(Composition::param_band_index(gain->get_flags()), 1);
}

TEST_F(ShaderParamsGlTest, BuildExportBuildIsByteIdenticalAndStatesOnlyWhatWasWritten) {
  Document::DocumentC first(&factory_);
  Tools::DescriptionBuilderC builder(first);
  builder.set_program_context(&programs_);
  ASSERT_TRUE(builder.build_file(dir_ / "demo.json")) << builder.get_error();
  // These bytes are the reference: the rebuild from the exported description must save exactly the
  // same.
  const std::vector<std::uint8_t> bytes = TestClasses::save_document(first);

  Document::DocumentC loaded(&factory_);
  ASSERT_EQ(loaded.load_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size())), 0);
  Tools::DescriptionExporterC exporter(loaded);
  exporter.set_program_context(&programs_);
  ASSERT_TRUE(exporter.export_to(dir_ / "out")) << exporter.get_error();
  // verify returns an empty string when the export agrees with the loaded document.
  EXPECT_EQ(exporter.verify(dir_ / "out"), "");

  std::ifstream in(dir_ / "out" / "description.json");
  const auto description = nlohmann::json::parse(in);
  const auto& quad = description["layers"][0]["effects"][0];
  EXPECT_EQ(quad["Shader Params/level"]["keys"].size(), 2u) << quad.dump(2);
  // The mixer was written as {"value": [...]} but is exported as a plain array. Gain keeps the
  // object form because it carries an audio band.
  EXPECT_EQ(quad["Shader Params/mixer"], nlohmann::json::array({1.0, 2.0, 3.0}));
  // Neither the uniforms left at their defaults nor the marks the shader
  // puts on the attributes are written.
  EXPECT_FALSE(quad.contains("Shader Params/pic")) << quad.dump(2);
  EXPECT_FALSE(quad.contains("Attributes/Image")) << quad.dump(2);
  const auto& screen = description["layers"][0]["effects"][1];
  EXPECT_EQ(screen["Shader Params/gain"], nlohmann::json({{"value", 2.0}, {"audio", 1}})) << screen.dump(2);

  Document::DocumentC second(&factory_);
  Tools::DescriptionBuilderC again(second);
  again.set_program_context(&programs_);
  ASSERT_TRUE(again.build_file(dir_ / "out" / "description.json")) << again.get_error();
  EXPECT_EQ(TestClasses::save_document(second), bytes);

  // Without a context the parameters cannot be compared, and export says so.
  Tools::DescriptionExporterC blind(loaded);
  EXPECT_FALSE(blind.export_to(dir_ / "blind"));
  EXPECT_NE(blind.get_error().find("need a graphics context"), std::string::npos) << blind.get_error();
}

TEST_F(ShaderParamsGlTest, AKeyedUniformDrivesThePixels) {
  const fs::path document = dir_ / "demo.kvd";
  std::string error;
  // The document is built to a .kvd file here, so the render job below reads it like any saved
  // document.
  ASSERT_TRUE(
      Tools::DescriptionBuilderC::build_to_file(factory_, dir_ / "demo.json", document, nullptr, error, &programs_))
      << error;
  // "level" rises from 0 at 0 s to 1 at 1 s and stays: black, mid grey,
  // white (at beat 4, 1.5 s).
  const struct {
    const char* time;
    int low, high;
  } frames[] = {{"0", 0, 8}, {"0.5s", 118, 138}, {"1:4", 247, 255}};
  for (const auto& f : frames) {
    SCOPED_TRACE(f.time);
    Tools::RenderOptionsS options;
    options.document = document.string();
    options.time = f.time;
    options.out = (dir_ / "frame.png").string();
    options.progress = false;
    // Each time is rendered separately to the same frame.png, which is overwritten and read
    // straight back.
    ASSERT_EQ(Tools::RenderJobC::run(factory_, options, stderr), 0);
    std::ifstream in(options.out, std::ios::binary);
    const std::vector<std::uint8_t> png{std::istreambuf_iterator<char>(in), {}};
    const auto decoded = PNGPlugin::PNGDecoderC::decode(png);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    // The row offset uses the decoder's pitch and the column offset uses 3 bytes per pixel. Pixel
    // (32, 32) is the centre of the 64x64 frame, well inside the scaled quad.
    const std::uint8_t* centre = decoded.image.pixels.data() + 32 * decoded.image.pitch + 32 * 3;
    for (int c = 0; c < 3; ++c) {
      EXPECT_GE(centre[c], f.low);
      EXPECT_LE(centre[c], f.high);
    }
  }
}

TEST_F(ShaderParamsGlTest, MistakesAreReportedWhereTheyAre) {
  // A shader that does not compile: the fragment part's error is on line 8
  // of the file, which is where the message points.
  write("fx/broken.shader",
        "#version 120\r\nvoid main() { gl_Position = ftransform(); }\r\n//SPLIT\r\n#version 120\r\n"
        "uniform float level;\r\nvoid main() {\r\n  float x = level;\r\n  gl_FragColor = vec4(x) + missing;\r\n}\r\n");
  write("broken.json", R"({"files": [{"class": "Shader", "path": "fx/broken.shader", "id": "b"}],
                           "layers": [{"effects": [{"class": "Image", "Attributes/Shader": "b"}]}]})");
  write("misspelt.json", R"({"files": [{"class": "Shader", "path": "fx/level.shader", "id": "l"}],
                             "layers": [{"effects": [{"class": "Image", "Attributes/Shader": "l",
                                                      "Shader Params/levle": 1}]}]})");
  // Shader Params are given without any Attributes/Shader, so the effect has no program to check
  // them against.
  write("unchosen.json", R"({"layers": [{"effects": [{"class": "Image", "Shader Params/level": 1}]}]})");
  const struct {
    const char* description;
    const char* expected;
  } cases[] = {
      {"broken.json", "files[0].path: "},
      {"broken.json", "fx/broken.shader:8:"},
      {"broken.json", "fragment shader does not compile"},
      {"misspelt.json", "has no parameter \"levle\" (it has "},
      {"misspelt.json", "\"level\""},
      {"unchosen.json", "once the effect's shader file is set"},
  };
  // Each case rebuilds its description and checks one piece of the message. A failed build must
  // also leave no output file behind.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    const fs::path output = dir_ / "never.kvd";
    std::string error;
    EXPECT_FALSE(
        Tools::DescriptionBuilderC::build_to_file(factory_, dir_ / c.description, output, nullptr, error, &programs_));
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(output));
  }
}

}  // namespace
