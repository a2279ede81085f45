// Writes the production a build embeds while no authored one is given: a
// document with the OpenGL device and an empty scene of the requested
// length on a coloured background, and the dialog picture. Run by the build
// (cmake/KelvantoEmbed.cmake) and by the player tests for short documents.
//
//   kelvanto-placeholder-production DOCUMENT PICTURE.png SECONDS [TITLE]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "composition/tiva_system/device_interface.h"
#include "document/document.h"
#include "fileio/save.h"
#include "foundation/plugin_class/factory.h"
#include "plugins/builtin_classes.h"
#include "plugins/png/png_encoder.h"

namespace {

constexpr int LAYOUT_WIDTH = 640;
constexpr int LAYOUT_HEIGHT = 360;

bool write_document(const std::string& path, double seconds) {
  PluginClass::FactoryC factory;
  Plugins::register_builtin_classes(factory);
  Document::DocumentC document(&factory);
  Composition::SceneC* scene = document.get_scene();
  scene->set_name("Placeholder");
  scene->set_layout_size(LAYOUT_WIDTH, LAYOUT_HEIGHT);
  scene->set_background({0.08f, 0.16f, 0.32f, 1.0f});
  scene->set_length(static_cast<std::int32_t>(seconds * scene->get_ticks_per_second()));
  auto* device = static_cast<TivaSystem::DeviceInterfaceI*>(factory.create(PluginClass::CLASS_OPENGL_DEVICE));
  if (!device) {
    std::fprintf(stderr, "kelvanto-placeholder-production: the OpenGL device class is not registered\n");
    return false;
  }
  document.get_device_context()->add_device(device);
  FileIO::SaveC save;
  if (document.save_document(&save) != 0 || !save.save_to_file(path)) {
    std::fprintf(stderr, "kelvanto-placeholder-production: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

// Soft rings around the centre in the scene's blue, so the dialog shows
// something of the production's colours.
bool write_picture(const std::string& path) {
  constexpr int w = 512, h = 288;
  std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double dx = (x - w * 0.5) / h, dy = (y - h * 0.5) / h;
      const double r = std::sqrt(dx * dx + dy * dy);
      const double ring = 0.5 + 0.5 * std::cos(r * 40.0);
      const double fade = std::exp(-r * 2.5);
      std::uint8_t* p = &rgb[(std::size_t(y) * w + x) * 3];
      p[0] = static_cast<std::uint8_t>(20 + 60 * ring * fade);
      p[1] = static_cast<std::uint8_t>(40 + 90 * ring * fade);
      p[2] = static_cast<std::uint8_t>(80 + 170 * fade);
    }
  }
  PNGPlugin::PNGEncoderC::SourceS source;
  source.width = w;
  source.height = h;
  source.channels = 3;
  source.pixels = rgb;
  const std::string failure = PNGPlugin::PNGEncoderC::encode_to_file(source, path);
  if (!failure.empty()) std::fprintf(stderr, "kelvanto-placeholder-production: %s\n", failure.c_str());
  return failure.empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s DOCUMENT PICTURE.png SECONDS\n", argv[0]);
    return 2;
  }
  char* end = nullptr;
  const double seconds = std::strtod(argv[3], &end);
  if (!end || *end || !(seconds > 0.0) || seconds > 3600.0) {
    std::fprintf(stderr, "%s: SECONDS must be a number between 0 and 3600\n", argv[0]);
    return 2;
  }
  return write_document(argv[1], seconds) && write_picture(argv[2]) ? 0 : 1;
}
