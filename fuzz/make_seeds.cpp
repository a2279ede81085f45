// Writes the fuzz target's seed corpus: documents this project writes, so
// the fuzzer starts from every chunk kind the loader knows: the test classes'
// document, and a small built demo with the real importers and effects
// (pictures, a shader, image and post-process effects, audio-driven keys,
// a scene file that shows itself and a scene rendered into a picture).
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plugins/builtin_classes.h"
#include "plugins/png/png_encoder.h"
#include "support/test_classes.h"
#include "tools/description_builder.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* DEMO = R"({
  "devices": ["OpenGL Device Driver"],
  "files": [
    {"folder": "Pictures", "id": "pics"},
    {"class": "PNG Image", "path": "logo.png", "id": "logo", "in": "pics"},
    {"class": "PNG Image", "path": "mask.png", "id": "mask", "in": "pics"},
    {"class": "Shader", "path": "invert.shader", "id": "invert"},
    {"class": "Scene", "scene": {"name": "inset", "layout": [32, 24], "length": "1s"},
     "layers": [{"effects": [{"class": "Scene Effect", "Attributes/Scene": "inset", "Transform/Scale": [0.5, 0.5]},
                             {"class": "Image", "Attributes/Image": "logo"}]}]},
    {"class": "Scene to Image", "name": "inset picture", "scene": "inset", "offset": 5}
  ],
  "scene": {"layout": [64, 48], "length": "4s", "background": [0, 0, 0.25],
            "markers": [{"at": "1:2", "label": "drop"}]},
  "layers": [{"name": "Main", "effects": [
    {"class": "Image", "name": "logo", "Transform/Position": [32, 24], "Transform/Rotation": 15,
     "Attributes/Image": "logo", "Attributes/ImageMask": "mask", "Attributes/Blend": "Lighten",
     "Attributes/Wrap": "Repeat", "Attributes/Opacity": {"keys": [[0, 0], {"at": "2s", "value": 1, "interp": "smooth"}]},
     "Attributes/Jitter Amount": {"value": 2, "audio": 1}},
    {"class": "ShaderPost", "name": "Invert", "time": ["1s", "3s"], "Attributes/Shader": "invert"},
    {"class": "Image", "name": "back", "Attributes/Image": {"value": "logo", "offset": "1s", "rate": 2}},
    {"class": "Scene Effect", "name": "pip", "Transform/Position": [48, 36], "Attributes/Scene": "inset"},
    {"class": "Image", "name": "texture", "Attributes/Image": "inset picture"}
  ]}]
})";

bool write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

bool write_png(const fs::path& path, int w, int h, int channels, std::vector<std::uint8_t> pixels) {
  PNGPlugin::PNGEncoderC::SourceS source;
  source.width = w;
  source.height = h;
  source.channels = channels;
  source.pixels = std::move(pixels);
  return PNGPlugin::PNGEncoderC::encode_to_file(source, path.string()).empty();
}

// Builds the small demo above in a scratch folder.
bool write_built_demo(const std::string& output, std::string& error) {
  const fs::path dir = fs::temp_directory_path() / ("kelvanto_seeds_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  bool ok = write_png(dir / "logo.png", 4, 2, 4, std::vector<std::uint8_t>(32, 200)) &&
            write_png(dir / "mask.png", 2, 2, 1, {0, 255, 128, 64});
  std::ofstream(dir / "invert.shader", std::ios::binary)
      << "#version 130\r\nvoid main() { gl_Position = ftransform(); }\r\n//SPLIT\r\n#version 130\r\n"
         "uniform sampler2D tex0;\r\nout vec4 MyFragColor;\r\nvoid main() { MyFragColor = vec4(1.0); }\r\n";
  std::ofstream(dir / "demo.json") << DEMO;
  if (ok) {
    PluginClass::FactoryC factory;
    Plugins::register_builtin_classes(factory);
    ok = Tools::DescriptionBuilderC::build_to_file(factory, dir / "demo.json", output, {}, error);
  } else {
    error = "could not write the seed pictures";
  }
  fs::remove_all(dir);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const std::vector<std::uint8_t> sample = TestClasses::build_sample_document();
  std::vector<std::uint8_t> magic_only(sample.begin(), sample.begin() + 14);
  std::vector<std::uint8_t> half(sample.begin(), sample.begin() + static_cast<long>(sample.size() / 2));
  if (!write(dir + "/sample.kvd", sample) || !write(dir + "/magic_only.kvd", magic_only) ||
      !write(dir + "/half.kvd", half)) {
    std::perror("make_seeds");
    return 1;
  }
  std::string error;
  if (!write_built_demo(dir + "/demo.kvd", error)) {
    std::fprintf(stderr, "make_seeds: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
