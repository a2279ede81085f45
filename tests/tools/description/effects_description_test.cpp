// A description using the image and shader post-process effects: it builds,
// the effects get what it states, and build -> export -> build gives the
// same document byte for byte.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "composition/layer.h"
#include "composition/param_file.h"
#include "composition/param_float.h"
#include "composition/param_int.h"
#include "document/document.h"
#include "fileio/load.h"
#include "plugins/builtin_classes.h"
#include "plugins/image/image_effect.h"
#include "plugins/png/png_encoder.h"
#include "plugins/shaderpost/shader_post_effect.h"
#include "support/test_classes.h"
#include "tools/description/description_builder.h"
#include "tools/description/description_exporter.h"

namespace {

namespace fs = std::filesystem;
using ImagePlugin::ImageEffectC;

// The files array holds a folder first, so its entries sit at positions 0 (pics) to 3 (invert).
// The test below expects the mask to be file 2 of the built document's list, which holds only if
// the folder is counted there too. The Image and ShaderPost effects use plain, keyed, time-ranged
// and offset/rate attribute forms, so each form must survive the round trip.
constexpr const char* DESCRIPTION = R"({
  "devices": ["OpenGL Device Driver"],
  "files": [
    {"folder": "Pictures", "id": "pics"},
    {"class": "PNG Image", "path": "gfx/logo.png", "id": "logo", "in": "pics"},
    {"class": "PNG Image", "path": "gfx/mask.png", "id": "mask", "in": "pics"},
    {"class": "Shader", "path": "fx/invert.shader", "id": "invert"}
  ],
  "scene": {"layout": [64, 48], "length": "4s", "background": [0, 0, 0.25]},
  "layers": [{"name": "Main", "effects": [
    {"class": "Image", "name": "logo",
     "Transform/Position": [32, 24], "Transform/Rotation": 15, "Transform/Pivot": [4, -2],
     "Attributes/Image": "logo", "Attributes/ImageMask": "mask", "Attributes/Blend": "Lighten",
     "Attributes/Wrap": "Repeat", "Attributes/Resample": "Nearest", "Attributes/Offset": [3, 0],
     "Attributes/Opacity": {"keys": [[0, 0], ["2s", 1]]}, "Attributes/Band": 3, "Attributes/Band Amount": 0.5,
     "Attributes/Zoom speed": 0.5, "Attributes/Color": [1, 0.5, 0.25, 1],
     "Attributes/Jitter Amount": {"value": 2, "audio": 1}, "Attributes/Mask": [2]},
    {"class": "ShaderPost", "name": "Invert", "time": ["1s", "3s"], "Attributes/Shader": "invert",
     "gizmos": {"Shader Params": {"flags": 65}}},
    {"class": "Image", "name": "back", "Attributes/Image": {"value": "logo", "offset": "1s", "rate": 2},
     "Attributes/Shader": "invert", "Attributes/Scale": [2, 2]}
  ]}]
})";

// Each test gets a fresh factory and a scratch directory. It holds the two PNGs, the shader and
// demo.json that DESCRIPTION points at.
class EffectsDescriptionTest : public ::testing::Test {
protected:
  void SetUp() override {
    Plugins::register_builtin_classes(factory_);
    // The process id in the name keeps parallel test processes from sharing a directory. The
    // remove_all on the next line clears whatever a crashed earlier run left behind.
    dir_ = fs::temp_directory_path() / ("kelvanto_effects_description_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "gfx");
    fs::create_directories(dir_ / "fx");
    // 4 x 2 pixels with 4 channels need 4 * 2 * 4 = 32 bytes. The mask is 2 x 2 with one channel,
    // so it needs four bytes.
    write_png("gfx/logo.png", 4, 2, 4, std::vector<std::uint8_t>(32, 200));
    write_png("gfx/mask.png", 2, 2, 1, {0, 255, 128, 64});
    // Binary mode keeps the CRLF endings exactly as written. The text is two programs split by a
    // //SPLIT line, and its path matches the invert entry of DESCRIPTION.
    std::ofstream(dir_ / "fx" / "invert.shader", std::ios::binary)
        << "#version 130\r\nvoid main() { gl_Position = ftransform(); }\r\n//SPLIT\r\n#version 130\r\n"
           "uniform sampler2D tex0;\r\nout vec4 MyFragColor;\r\nvoid main() { MyFragColor = vec4(1.0); }\r\n";
    // demo.json sits above gfx and fx, so the relative paths it names reach the files written just
    // above.
    std::ofstream(dir_ / "demo.json") << DESCRIPTION;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // An ASSERT failure here returns only from this helper, so SetUp carries on and the test fails
  // later. The encoder is expected to answer an empty string when it succeeds.
  void write_png(const std::string& name, int w, int h, int channels, const std::vector<std::uint8_t>& pixels) {
    PNGPlugin::PNGEncoderC::SourceS source;
    source.width = w;
    source.height = h;
    source.channels = channels;
    source.pixels = pixels;
    ASSERT_EQ(PNGPlugin::PNGEncoderC::encode_to_file(source, (dir_ / name).string()), "");
  }

  // Filled by SetUp before any document is made; every document in a test takes its address.
  PluginClass::FactoryC factory_;
  fs::path dir_;
};

TEST_F(EffectsDescriptionTest, BuildExportBuildIsByteIdentical) {
  Document::DocumentC first(&factory_);
  Tools::DescriptionBuilderC builder(first);
  // Stops here with the builder's message if the description does not build, since everything
  // below reads the built document.
  ASSERT_TRUE(builder.build_file(dir_ / "demo.json")) << builder.get_error();

  Composition::LayerC* layer = first.get_scene()->get_layer(0);
  ASSERT_EQ(layer->get_effect_count(), 3);
  // The casts rely on the effects keeping the order of the description: Image, ShaderPost, Image.
  auto* logo = static_cast<ImageEffectC*>(layer->get_effect(0));
  // The Blend string "Lighten" must come back as the BLEND_LIGHTEN integer, read at time 0.
  EXPECT_EQ(static_cast<Composition::ParamIntC*>(logo->attributes_gizmo()->get_param_by_id(ImageEffectC::ATTR_BLEND))
                ->get_int(0),
            ImageEffectC::BLEND_LIGHTEN);
  // The "mask" id must resolve to the document's file 2 (see the note on DESCRIPTION).
  EXPECT_EQ(
      static_cast<Composition::ParamFileC*>(logo->attributes_gizmo()->get_param_by_id(ImageEffectC::ATTR_IMAGE_MASK))
          ->get_file_handle(0),
      first.get_file_list()->get_file(2));
  auto* post = static_cast<ShaderPostPlugin::ShaderPostEffectC*>(layer->get_effect(1));
  EXPECT_EQ(post->get_class_id(), PluginClass::CLASS_SHADERPOST_EFFECT);
  // The gizmo flags are taken over unchanged from the effect's "gizmos" entry.
  EXPECT_EQ(post->shader_params_gizmo()->get_flags(), 65u);

  // These bytes are the reference that the rebuilt document must match.
  const std::vector<std::uint8_t> bytes = TestClasses::save_document(first);
  Document::DocumentC loaded(&factory_);
  ASSERT_EQ(loaded.load_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size())), 0);
  // Exporting from the reloaded document rather than from first checks that saving and loading
  // keep everything the export needs.
  Tools::DescriptionExporterC exporter(loaded);
  ASSERT_TRUE(exporter.export_to(dir_ / "out")) << exporter.get_error();

  Document::DocumentC second(&factory_);
  Tools::DescriptionBuilderC again(second);
  // The exporter writes description.json into the target directory. Building it into a fresh
  // document closes the round trip.
  ASSERT_TRUE(again.build_file(dir_ / "out" / "description.json")) << again.get_error();
  EXPECT_EQ(TestClasses::save_document(second), bytes);
  // verify answers an empty string when the exported directory agrees with the document.
  EXPECT_EQ(Tools::DescriptionExporterC(loaded).verify(dir_ / "out"), "");
}

}  // namespace
