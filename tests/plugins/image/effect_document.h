#pragma once
// Small documents for the two-dimensional effects' pixel tests: a 16 x 16
// layout on a known background, PNG pictures made from pixel lists, shader
// sources, and effects added from the top of the layer down. render() saves
// the document and renders one frame with the render tool's own code, in
// this process, at the layout's size, so one layout unit is one pixel; the
// frame is read back from the PNG file it wrote.
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "composition/import/file_list.h"
#include "composition/layer.h"
#include "composition/scene.h"
#include "composition/time_segment.h"
#include "document/document.h"
#include "fileio/save.h"
#include "foundation/plugin_class/factory.h"
#include "plugins/builtin_classes.h"
#include "plugins/png/png_decoder.h"
#include "plugins/png/png_encoder.h"
#include "plugins/png/png_import.h"
#include "plugins/shader/shader_import.h"
#include "tools/render/render_job.h"

namespace EffectTest {

namespace fs = std::filesystem;
using Rgb = std::array<int, 3>;

inline constexpr int SIZE = 16;

// The PNG file of a picture; rows listed top first, `channels` bytes each.
inline std::vector<std::uint8_t> png_bytes(int width, int height, int channels,
                                           const std::vector<std::uint8_t>& pixels) {
  PNGPlugin::PNGEncoderC::SourceS source;
  source.width = width;
  source.height = height;
  source.channels = channels;
  source.pixels = pixels;
  auto result = PNGPlugin::PNGEncoderC::encode(source);
  EXPECT_TRUE(result.ok) << result.error;
  return result.bytes;
}

// A rendered frame, addressed in layout units (x right, y up).
struct FrameS {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // bottom row first
  Rgb at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {-1, -1, -1};
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

class EffectDocumentC {
public:
  explicit EffectDocumentC(PluginClass::FactoryC& factory)
      : document_(std::make_unique<Document::DocumentC>(&factory)), factory_(factory) {
    document_->get_device_context()->add_device(
        static_cast<TivaSystem::DeviceInterfaceI*>(factory.create(PluginClass::CLASS_OPENGL_DEVICE)));
    Composition::SceneC* scene = document_->get_scene();
    scene->set_layout_size(SIZE, SIZE);
    layer_ = new Composition::LayerC(scene);
    layer_->get_time_segment()->add_key(0);
    layer_->get_time_segment()->add_key(1000000);
    scene->add_layer(layer_);
  }

  Document::DocumentC& document() { return *document_; }
  Composition::LayerC& layer() { return *layer_; }
  void set_background(float r, float g, float b) { document_->get_scene()->set_background({r, g, b, 1}); }

  // One picture per frame; every frame width x height with `channels` bytes
  // per pixel, rows top first.
  Import::FileHandleC* add_png(int width, int height, int channels,
                               const std::vector<std::vector<std::uint8_t>>& frames) {
    auto* png = new PNGPlugin::PNGImportC;
    png->set_file_name("picture.png");
    for (const auto& pixels : frames) EXPECT_TRUE(png->add_png_frame(png_bytes(width, height, channels, pixels)));
    return document_->get_file_list()->add_file(png, nullptr);
  }
  Import::FileHandleC* add_png(int width, int height, int channels, const std::vector<std::uint8_t>& pixels) {
    return add_png(width, height, channels, std::vector<std::vector<std::uint8_t>>{pixels});
  }
  Import::FileHandleC* add_shader(const std::string& source) {
    auto* shader = new ShaderPlugin::ShaderImportC;
    shader->set_file_name("effect.shader");
    shader->set_source(source);
    return document_->get_file_list()->add_file(shader, nullptr);
  }
  Import::FileHandleC* add_importable(Import::ImportableI* importable) {
    return document_->get_file_list()->add_file(importable, nullptr);
  }

  // Adds an effect below those added before, on for the whole test.
  template <typename T>
  T* add_below(T* effect) {
    effect->get_time_segment()->add_key(0);
    effect->get_time_segment()->add_key(1000000);
    below_.push_back(effect);
    return effect;
  }

  std::vector<std::uint8_t> save_bytes() {
    settle();
    FileIO::SaveC save;
    EXPECT_EQ(document_->save_document(&save), 0);
    return save.take();
  }

  // Renders the frame at composition time t.
  FrameS render(std::int32_t t) {
    settle();
    const fs::path dir = fs::temp_directory_path() / ("kelvanto_effects_" + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    const std::string doc_path = (dir / "doc.kvd").string();
    FileIO::SaveC save;
    EXPECT_EQ(document_->save_document(&save), 0);
    EXPECT_TRUE(save.save_to_file(doc_path));
    Tools::RenderOptionsS options;
    options.document = doc_path;
    options.time = t;
    options.out = (dir / "frame.png").string();
    options.progress = false;
    FrameS frame;
    EXPECT_EQ(Tools::RenderJobC::run(factory_, options, stderr), 0);
    std::ifstream in(options.out, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const auto decoded = PNGPlugin::PNGDecoderC::decode(bytes);
    EXPECT_TRUE(decoded.ok) << decoded.error;
    fs::remove_all(dir);
    if (!decoded.ok || decoded.image.bpp != 24) return frame;
    frame.width = decoded.image.width;
    frame.height = decoded.image.height;
    for (int y = 0; y < frame.height; ++y) {
      const auto* row = decoded.image.pixels.data() + static_cast<std::size_t>(y) * decoded.image.pitch;
      frame.rgb.insert(frame.rgb.end(), row, row + frame.width * 3);
    }
    return frame;
  }

private:
  // The layer lists the first-added effect on top.
  void settle() {
    for (auto it = below_.rbegin(); it != below_.rend(); ++it) layer_->insert_effect(*it);
    below_.clear();
  }

  std::unique_ptr<Document::DocumentC> document_;
  PluginClass::FactoryC& factory_;
  Composition::LayerC* layer_ = nullptr;
  std::vector<Composition::EffectI*> below_;
};

// Within `tolerance` per channel.
inline ::testing::AssertionResult near_rgb(const Rgb& got, const Rgb& want, int tolerance) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(got[c] - want[c]) > tolerance)
      return ::testing::AssertionFailure() << "got (" << got[0] << ", " << got[1] << ", " << got[2] << "), want ("
                                           << want[0] << ", " << want[1] << ", " << want[2] << ") +-" << tolerance;
  return ::testing::AssertionSuccess();
}

}  // namespace EffectTest
