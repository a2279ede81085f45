// The pictures of 3D models in descriptions: each picture a model's
// materials use becomes a PNG picture file of the document, so a model
// shows its textures without any mapping in the description.
#include <algorithm>
#include <memory>

#include "composition/import/file_handle.h"
#include "composition/import/importable.h"
#include "engine/scene.h"
#include "engine/texture.h"
#include "fileio/file_read.h"
#include "foundation/diagnostics.h"
#include "plugins/engine/rmd_import.h"
#include "plugins/png/png_import.h"
#include "tools/description/description_engine.h"
#include "tools/description/picture_convert.h"
#include "tools/model_import/model_import.h"

namespace Tools {

namespace {

namespace fs = std::filesystem;

struct ReleaseDataBlock {
  void operator()(Edit::DataBlockI* object) const { Edit::release(object); }
};

// A picture file's name in the document: beside the model, as the model
// names it, or after the model for one inside it; ".png" is added to a
// picture stored in another format, which the document holds as PNG.
std::string stored_name(const fs::path& model, const ModelPictureS& picture, int index, bool converted) {
  std::string name;
  if (!picture.file.empty()) {
    name = (model.parent_path() / picture.file.filename()).generic_string();
    if (converted) name += ".png";
  } else {
    name = (model.parent_path() / (model.stem().string() + "_" + std::to_string(index) + ".png")).generic_string();
  }
  return name;
}

}  // namespace

void EngineFilesBuilderC::add_pictures(DemoEngine::Scene& scene, const ModelImportC& model_import,
                                       const std::string& written, const std::set<std::int32_t>& mapped) {
  std::string model = written;
  std::replace(model.begin(), model.end(), '\\', '/');
  const std::vector<ModelPictureS>& pictures = model_import.get_pictures();
  PluginClass::FactoryC* factory = document_.get_factory();
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const auto index = static_cast<std::int32_t>(i);
    if (mapped.count(index) || index >= scene.get_texture_count()) continue;
    const ModelPictureS& picture = pictures[i];
    const auto note = [&](const std::string& text) {
      Foundation::problem_output(written + ": note: the picture \"" + picture.source + "\" " + text +
                                 "; its slots stay empty (\"textures\" maps it to a picture file)");
    };
    std::vector<std::uint8_t> bytes = picture.bytes;
    if (!picture.file.empty()) {
      std::error_code ec;
      if (!fs::is_regular_file(picture.file, ec)) {
        note("is not found at " + picture.file.string());
        continue;
      }
      if (!FileIO::read_whole_file(picture.file.string(), bytes)) {
        note("cannot be read from " + picture.file.string());
        continue;
      }
      picture_paths_.push_back(picture.file.string());
    }
    std::vector<std::uint8_t> png;
    std::string error;
    if (!PictureConvertC::to_png(bytes, png, error)) {
      note("cannot be taken over: " + error);
      continue;
    }
    const bool converted = !PictureConvertC::is_png(bytes);
    Edit::DataBlockI* created = factory->create_if(PluginClass::CLASS_PNG_IMPORT, PluginClass::is_importable_family);
    if (!created) {
      note("has no picture importer to hold it");
      continue;
    }
    std::unique_ptr<PNGPlugin::PNGImportC, ReleaseDataBlock> importer(static_cast<PNGPlugin::PNGImportC*>(created));
    const std::string name = stored_name(fs::path(model), picture, index, converted);
    if (!importer->import_bytes(std::move(png), name.c_str(), document_.get_demo_interface())) {
      note("does not decode");
      continue;
    }
    Import::FileHandleC* handle = document_.get_file_list()->add_file(importer.release(), nullptr);
    scene.get_texture(index)->set_file_handle(handle);
  }
}

}  // namespace Tools
