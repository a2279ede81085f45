// A scene made in Blender, held against Blender's own render: Blender
// builds the scene in the test (data/blender_scene.py: plain materials, a
// textured box and a morphing cube from the glTF samples, an animated
// object, a moving camera, one point light, one action per object),
// exports it as glTF with its defaults and renders three frames with
// Cycles. `kelvanto build` takes the export with no mapping by hand,
// `kelvanto render` draws the same frames, and the pictures must agree:
// silhouettes (Blender's alpha against what is not background here),
// colours, nothing blown out, and the camera's flight.
//
// Blender's outputs are kept in the build folder by the script's contents,
// so only a changed script pays for Blender again (about 10 s on two
// cores). Without Blender (scripts/install-deps brings it) the test skips.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <stb/stb_image.h>
#include "support/run_command.h"

namespace {

namespace fs = std::filesystem;

const char* const FRAMES[] = {"01", "24", "48"};
// Blender's frame f is the glTF time f / 24 s.
const double FRAME_SECONDS[] = {1.0 / 24.0, 1.0, 2.0};
constexpr int WIDTH = 320;
constexpr int HEIGHT = 180;
const fs::path MODELS = "/usr/share/assimp/models/glTF2";

// Lambert lighting from the engine's lights, in linear light, written as
// sRGB as Blender's "Standard" view writes its pictures; the material's
// picture (sRGB) is taken to linear light first.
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
  vec3 light = vec3(0.0);
  for (int i = 0; i < 8; ++i) {
    if (i >= LightCount) break;
    vec3 l = normalize(gl_LightSource[i].position.xyz - eye_position);
    light += gl_LightSource[i].diffuse.rgb * max(dot(n, l), 0.0);
  }
  vec3 base = DiffuseColor.rgb;
  if (textureSize(DiffuseMap, 0).x > 1) base *= pow(texture2D(DiffuseMap, uv).rgb, vec3(2.2));
  gl_FragColor = vec4(pow(base * (light + 0.02), vec3(1.0 / 2.2)), 1.0);
}
)";

// One engine file, one "Simple Engine" effect over the whole layout, and a
// background no material of the scene comes near.
const char* const DESCRIPTION = R"({
  "devices": ["OpenGL Device Driver"],
  "files": [
    {"class": "Shader", "path": "lit.shader", "id": "lit"},
    {"engine": "scene.gltf", "id": "scene", "program": "lit"}
  ],
  "scene": {"layout": [320, 180], "length": "4s", "background": [1, 0, 1, 1]},
  "layers": [{"name": "3D", "effects": [
    {"class": "Simple Engine", "Transform/Position": [160, 90], "Attributes/Model": "scene", "Attributes/Camera": 0}
  ]}]
})";

using RunCommand::quoted;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct PictureS {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  const std::uint8_t* at(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

PictureS load(const fs::path& path) {
  PictureS p;
  int channels = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load(path.c_str(), &p.width, &p.height, &channels, 4),
                                                   stbi_image_free);
  if (pixels) p.rgba.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(p.width) * p.height * 4);
  return p;
}

// What is drawn: Blender's covered pixels (alpha), ours that differ from
// the magenta background.
std::vector<bool> blender_mask(const PictureS& p) {
  std::vector<bool> mask;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) mask.push_back(p.at(x, y)[3] >= 128);
  return mask;
}
std::vector<bool> our_mask(const PictureS& p) {
  std::vector<bool> mask;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const std::uint8_t* c = p.at(x, y);
      mask.push_back(!(c[0] > 240 && c[1] < 15 && c[2] > 240));
    }
  return mask;
}

double overlap(const std::vector<bool>& a, const std::vector<bool>& b) {
  std::size_t both = 0, either = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    both += a[i] && b[i];
    either += a[i] || b[i];
  }
  return either ? static_cast<double>(both) / static_cast<double>(either) : 0.0;
}

class ModelImportBlenderTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kelvanto_blender_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  int run(const std::string& command) {
    const int raw = std::system(("(" + command + ") > " + quoted(dir_ / "log.txt") + " 2>&1").c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  std::string log() const { return read_text(dir_ / "log.txt"); }

  // Blender's export and reference frames, made once per script.
  fs::path blender_outputs() {
    const fs::path script = fs::path(KELVANTO_SOURCE_DIR) / "tests/tools/model_import/data/blender_scene.py";
    const std::string key = std::to_string(std::hash<std::string>{}(read_text(script)));
    const fs::path cache = fs::path(KELVANTO_BLENDER_CACHE) / key;
    if (fs::exists(cache / "blender_48.png")) return cache;
    const fs::path fresh = fs::path(KELVANTO_BLENDER_CACHE) / (key + ".new" + std::to_string(::getpid()));
    fs::remove_all(fresh);
    fs::create_directories(fresh);
    const int status =
        run("blender -b --factory-startup --python " + quoted(script) + " -- " + quoted(fresh) + " " + quoted(MODELS));
    if (status != 0 || !fs::exists(fresh / "blender_48.png")) {
      ADD_FAILURE() << "Blender did not make the scene:\n" << log();
      return {};
    }
    std::error_code ec;
    fs::rename(fresh, cache, ec);
    if (ec) fs::remove_all(fresh);
    return cache;
  }

  fs::path dir_;
};

TEST_F(ModelImportBlenderTest, BlenderSceneLooksAsBlenderDrawsIt) {
  if (run("command -v blender") != 0) GTEST_SKIP() << "blender is not installed (scripts/install-deps)";
  if (!fs::exists(MODELS / "BoxTextured-glTF")) GTEST_SKIP() << "assimp-testmodels is not installed";
  const fs::path blender = blender_outputs();
  ASSERT_FALSE(blender.empty());
  for (const char* name : {"scene.gltf", "scene.bin", "CesiumLogoFlat.png"}) fs::copy(blender / name, dir_ / name);
  std::ofstream(dir_ / "lit.shader", std::ios::binary) << SHADER;
  std::ofstream(dir_ / "demo.json", std::ios::binary) << DESCRIPTION;

  const std::string tool = quoted(KELVANTO_TOOL);
  ASSERT_EQ(run(tool + " build " + quoted(dir_ / "demo.json") + " -o " + quoted(dir_ / "demo.kvd")), 0) << log();
  // The whole export comes across: no clip, picture or light is left out.
  EXPECT_EQ(log().find("note:"), std::string::npos) << log();

  std::vector<std::vector<bool>> ours, theirs;
  for (std::size_t f = 0; f < std::size(FRAMES); ++f) {
    const fs::path out = dir_ / ("kelvanto_" + std::string(FRAMES[f]) + ".png");
    ASSERT_EQ(run(tool + " render " + quoted(dir_ / "demo.kvd") + " --quiet --time " +
                  std::to_string(FRAME_SECONDS[f]) + "s --out " + quoted(out)),
              0)
        << log();
    const PictureS mine = load(out);
    const PictureS reference = load(blender / ("blender_" + std::string(FRAMES[f]) + ".png"));
    ASSERT_EQ(mine.width, WIDTH);
    ASSERT_EQ(mine.height, HEIGHT);
    ASSERT_EQ(reference.width, WIDTH);
    ASSERT_EQ(reference.height, HEIGHT);
    ours.push_back(our_mask(mine));
    theirs.push_back(blender_mask(reference));

    // Silhouettes: Blender's camera, lens and objects, where Blender has them.
    const double iou = overlap(ours.back(), theirs.back());
    EXPECT_GE(iou, 0.9) << "frame " << FRAMES[f];

    // Colours: where both drew, the hue of each pixel is Blender's (the
    // share of red, green and blue), and the picture is as bright; and
    // almost nothing is burnt to white.
    std::vector<double> hue_error;
    double our_light = 0, their_light = 0;
    std::size_t drawn = 0, white = 0;
    for (int y = 0; y < HEIGHT; ++y)
      for (int x = 0; x < WIDTH; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * WIDTH + x;
        if (ours.back()[i]) {
          ++drawn;
          const std::uint8_t* c = mine.at(x, y);
          white += c[0] >= 250 && c[1] >= 250 && c[2] >= 250;
        }
        if (!ours.back()[i] || !theirs.back()[i]) continue;
        const std::uint8_t* a = mine.at(x, y);
        const std::uint8_t* b = reference.at(x, y);
        const double sa = a[0] + a[1] + a[2] + 1.0, sb = b[0] + b[1] + b[2] + 1.0;
        double e = 0;
        for (int k = 0; k < 3; ++k) e = std::max(e, std::fabs(a[k] / sa - b[k] / sb));
        hue_error.push_back(e);
        our_light += sa;
        their_light += sb;
      }
    ASSERT_FALSE(hue_error.empty());
    std::sort(hue_error.begin(), hue_error.end());
    EXPECT_LT(hue_error[hue_error.size() / 2], 0.04) << "frame " << FRAMES[f] << ": median hue difference";
    EXPECT_LT(hue_error[hue_error.size() * 9 / 10], 0.12) << "frame " << FRAMES[f] << ": 90th percentile";
    EXPECT_GT(our_light / their_light, 0.7) << "frame " << FRAMES[f];
    EXPECT_LT(our_light / their_light, 1.4) << "frame " << FRAMES[f];
    EXPECT_LT(static_cast<double>(white) / static_cast<double>(drawn), 0.01) << "frame " << FRAMES[f];
    std::cout << "frame " << FRAMES[f] << ": silhouette overlap " << iou << ", median hue difference "
              << hue_error[hue_error.size() / 2] << ", brightness ratio " << our_light / their_light << ", white "
              << static_cast<double>(white) / static_cast<double>(drawn) << "\n";
  }
  // The camera flies: the first and last frames differ, and each of ours
  // matches Blender's frame of the same time better than the other one.
  EXPECT_LT(overlap(ours.front(), ours.back()), 0.9);
  EXPECT_GT(overlap(ours.front(), theirs.front()), overlap(ours.front(), theirs.back()) + 0.05);
  EXPECT_GT(overlap(ours.back(), theirs.back()), overlap(ours.back(), theirs.front()) + 0.05);
}

}  // namespace
