// The glTF sample models Debian ships (assimp-testmodels), built with
// `kelvanto build` as a first try would describe them ("camera": "auto",
// no mapping of pictures) and drawn with `kelvanto render`: each shows
// itself, the box its picture whether it lies beside the model, inside a
// .glb, in a data URI or is a JPEG, and the morphing cube its morph.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "support/run_command.h"

namespace {

namespace fs = std::filesystem;

const fs::path SAMPLES = "/usr/share/assimp/models/glTF2";

// Lambert lighting with the material's colour and picture.
const char* const SHADER = R"(#version 130
attribute vec3 Vertex;
attribute vec3 Normal;
attribute vec2 Texture;
varying vec3 eye_normal;
varying vec3 eye_position;
varying vec2 uv;
void main() {
  vec4 e = gl_ModelViewMatrix * vec4(Vertex, 1.0);
  eye_position = e.xyz;
  eye_normal = gl_NormalMatrix * Normal;
  uv = Texture;
  gl_Position = gl_ProjectionMatrix * e;
}
//SPLIT
#version 130
uniform vec4 DiffuseColor;
uniform sampler2D DiffuseMap;
uniform int LightCount;
varying vec3 eye_normal;
varying vec3 eye_position;
varying vec2 uv;
void main() {
  vec3 n = normalize(eye_normal);
  vec3 light = vec3(0.1);
  for (int i = 0; i < 8; ++i) {
    if (i >= LightCount) break;
    vec3 l = normalize(gl_LightSource[i].position.xyz - eye_position);
    light += gl_LightSource[i].diffuse.rgb * abs(dot(n, l));
  }
  vec3 base = DiffuseColor.rgb;
  if (textureSize(DiffuseMap, 0).x > 1) base *= texture2D(DiffuseMap, uv).rgb;
  gl_FragColor = vec4(base * light, 1.0);
}
)";

std::string description(const std::string& model) {
  return R"({
  "devices": ["OpenGL Device Driver"],
  "files": [
    {"class": "Shader", "path": "lit.shader", "id": "lit"},
    {"engine": ")" +
         model + R"(", "id": "model", "program": "lit", "camera": "auto"}
  ],
  "scene": {"layout": [160, 90], "length": "8s", "background": [1, 0, 1, 1]},
  "layers": [{"name": "3D", "effects": [
    {"class": "Simple Engine", "Transform/Position": [80, 45], "Attributes/Model": "model", "Attributes/Camera": 0}
  ]}]
})";
}

using RunCommand::quoted;

struct FrameS {
  double drawn = 0;   // share of the picture that is not background
  double bluish = 0;  // share of drawn pixels with blue well above red (the logo's blue)
  std::vector<bool> mask;
};

class ModelSamplesTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!fs::exists(SAMPLES)) GTEST_SKIP() << "assimp-testmodels is not installed";
    dir_ = fs::temp_directory_path() / ("kelvanto_samples_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "lit.shader", std::ios::binary) << SHADER;
  }
  void TearDown() override { fs::remove_all(dir_); }

  int run(const std::string& command) {
    const int raw = std::system(("(" + command + ") > " + quoted(dir_ / "log.txt") + " 2>&1").c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  std::string log() const {
    std::ifstream in(dir_ / "log.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Builds the model (a path under dir_) and renders it at `seconds`.
  bool build(const std::string& model) {
    std::ofstream(dir_ / "demo.json", std::ios::binary) << description(model);
    const int status =
        run(quoted(KELVANTO_TOOL) + " build " + quoted(dir_ / "demo.json") + " -o " + quoted(dir_ / "demo.kvd"));
    build_log_ = log();
    return status == 0;
  }
  FrameS render(double seconds) {
    const fs::path out = dir_ / "frame.png";
    EXPECT_EQ(run(quoted(KELVANTO_TOOL) + " render " + quoted(dir_ / "demo.kvd") + " --quiet --time " +
                  std::to_string(seconds) + "s --out " + quoted(out)),
              0)
        << log();
    FrameS frame;
    int w = 0, h = 0, channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load(out.c_str(), &w, &h, &channels, 3), stbi_image_free);
    if (!pixels) {
      ADD_FAILURE() << "no picture";
      return frame;
    }
    std::size_t drawn = 0, bluish = 0;
    for (int i = 0; i < w * h; ++i) {
      const stbi_uc* c = pixels.get() + i * 3;
      const bool background = c[0] > 240 && c[1] < 15 && c[2] > 240;
      frame.mask.push_back(!background);
      if (background) continue;
      ++drawn;
      bluish += c[2] > c[0] + 40;
    }
    frame.drawn = static_cast<double>(drawn) / (w * h);
    frame.bluish = drawn ? static_cast<double>(bluish) / static_cast<double>(drawn) : 0.0;
    return frame;
  }

  fs::path dir_;
  std::string build_log_;
};

// A picture file beside the model, inside a .glb, in a data URI, and a JPEG
// (written here from the sample's PNG): the box shows the logo each time.
TEST_F(ModelSamplesTest, TexturedBoxShowsItsPictureWhereverThePictureIs) {
  fs::copy(SAMPLES / "BoxTextured-glTF", dir_ / "beside");
  fs::copy(SAMPLES / "BoxTextured-glTF-Binary", dir_ / "glb");
  fs::copy(SAMPLES / "BoxTextured-glTF-Embedded", dir_ / "embedded");
  fs::copy(SAMPLES / "BoxTextured-glTF", dir_ / "jpeg");
  {
    int w = 0, h = 0, channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> logo(
        stbi_load((dir_ / "jpeg/CesiumLogoFlat.png").c_str(), &w, &h, &channels, 3), stbi_image_free);
    ASSERT_TRUE(logo);
    ASSERT_NE(stbi_write_jpg((dir_ / "jpeg/CesiumLogoFlat.jpg").c_str(), w, h, 3, logo.get(), 90), 0);
    std::ifstream in(dir_ / "jpeg/BoxTextured.gltf");
    std::stringstream text;
    text << in.rdbuf();
    std::string gltf = text.str();
    const std::string png_name = "CesiumLogoFlat.png";
    gltf.replace(gltf.find(png_name), png_name.size(), "CesiumLogoFlat.jpg");
    fs::remove(dir_ / "jpeg/CesiumLogoFlat.png");
    std::ofstream(dir_ / "jpeg/BoxTextured.gltf", std::ios::binary) << gltf;
  }
  for (const char* model :
       {"beside/BoxTextured.gltf", "glb/BoxTextured.glb", "embedded/BoxTextured.gltf", "jpeg/BoxTextured.gltf"}) {
    ASSERT_TRUE(build(model)) << model << "\n" << build_log_;
    EXPECT_EQ(build_log_.find("note:"), std::string::npos) << model << "\n" << build_log_;
    const FrameS frame = render(0);
    EXPECT_GT(frame.drawn, 0.05) << model;
    EXPECT_LT(frame.drawn, 0.9) << model;
    // Without its picture the box is plain grey; the logo is largely blue.
    EXPECT_GT(frame.bluish, 0.1) << model;
  }
  // The picture is the document's own: the box shows it without the model.
  ASSERT_TRUE(build("glb/BoxTextured.glb"));
  fs::remove(dir_ / "glb/BoxTextured.glb");
  EXPECT_GT(render(0).bluish, 0.1);
}

TEST_F(ModelSamplesTest, SamplesBuildAndShowThemselves) {
  struct CaseS {
    const char* sample;
    const char* note;  // what the build must say, or null for nothing
  };
  const CaseS cases[] = {
      {"glTF-Sample-Models/AnimatedMorphCube-glTF/AnimatedMorphCube.gltf", nullptr},
      {"cameras/Cameras.gltf", "orthographic"},
      {"2CylinderEngine-glTF-Binary/2CylinderEngine.glb", nullptr},
      {"simple_skin/simple_skin.gltf", "is skinned"},
  };
  for (const CaseS& c : cases) {
    const fs::path source = SAMPLES / c.sample;
    const fs::path copy = dir_ / source.parent_path().filename();
    fs::copy(source.parent_path(), copy);
    const std::string model = (source.parent_path().filename() / source.filename()).string();
    ASSERT_TRUE(build(model)) << c.sample << "\n" << build_log_;
    if (c.note)
      EXPECT_NE(build_log_.find(c.note), std::string::npos) << c.sample << "\n" << build_log_;
    else
      EXPECT_EQ(build_log_.find("note:"), std::string::npos) << c.sample << "\n" << build_log_;
    const FrameS first = render(0);
    EXPECT_GT(first.drawn, 0.02) << c.sample;
    EXPECT_LT(first.drawn, 0.95) << c.sample;
    if (std::string(c.sample).find("AnimatedMorphCube") != std::string::npos) {
      // The weights peak mid-clip: the cube's outline changes.
      const FrameS middle = render(1.0);
      std::size_t changed = 0;
      for (std::size_t i = 0; i < first.mask.size(); ++i) changed += first.mask[i] != middle.mask[i];
      EXPECT_GT(changed, first.mask.size() / 100) << "the morph does not show";
    }
  }
}

}  // namespace
