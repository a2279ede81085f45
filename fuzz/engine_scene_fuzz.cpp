// libFuzzer target: arbitrary bytes as the data of a 3D scene file. A block
// that loads must write back, load again, write back the same bytes, and
// attach and evaluate without trouble; one whose scene is refused must
// write back bytes that load the same way again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/scene.h"
#include "fileio/load.h"
#include "fileio/save.h"
#include "foundation/message_box.h"
#include "plugins/engine/rmd_import.h"

namespace {

std::vector<std::uint8_t> wrapped(const std::uint8_t* data, std::size_t size) {
  FileIO::SaveC save;
  save.begin("", 0);
  save.begin_chunk(0x1000, 1);
  save.write(data, static_cast<std::uint32_t>(size));
  save.end_chunk();
  return save.take();
}

int load(EnginePlugin::RMDImportC& importer, const std::vector<std::uint8_t>& bytes) {
  FileIO::LoadMemC reader(nullptr);
  if (reader.open_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), "", 0) != FileIO::IO_OK) return -1;
  if (reader.open_chunk() != FileIO::IO_OK) return -1;
  return importer.load(&reader);
}

std::vector<std::uint8_t> saved(EnginePlugin::RMDImportC& importer) {
  FileIO::SaveC save;
  save.begin("", 0);
  importer.save(&save);
  return save.take();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    Foundation::set_message_handler([](const std::string&, const std::string&, Foundation::MessageKindE) {});
    return true;
  }();
  (void)quiet;
  if (size > 0xFFFF0000u) return 0;
  EnginePlugin::RMDImportC first;
  const int result = load(first, wrapped(data, size));
  if (result != FileIO::IO_OK && result != FileIO::IO_END) return 0;
  if (!first.get_scene()) {
    const std::vector<std::uint8_t> kept = saved(first);
    EnginePlugin::RMDImportC again;
    const int reloaded = load(again, wrapped(kept.data(), kept.size()));
    if ((reloaded != FileIO::IO_OK && reloaded != FileIO::IO_END) || again.get_scene() || saved(again) != kept)
      std::abort();
    return 0;
  }

  const std::vector<std::uint8_t> once = saved(first);
  EnginePlugin::RMDImportC second;
  const int again = load(second, wrapped(once.data(), once.size()));
  if ((again != FileIO::IO_OK && again != FileIO::IO_END) || !second.get_scene()) std::abort();
  if (saved(second) != once) std::abort();

  DemoEngine::Scene* scene = second.get_scene();
  scene->set_debug_output({});
  scene->set_composition_ticks_per_second(2048.0f);
  scene->attach_gizmos();
  scene->update(1000);
  scene->get_root()->render_first();
  scene->advance_render_time();
  return 0;
}
