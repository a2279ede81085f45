// libFuzzer target: the model import over arbitrary files. The first byte
// says what the rest is: 'g' a glTF's JSON, a NUL, then the bytes of the
// "buffer.bin" it may name; 'b' a binary glTF; 'o' an OBJ's text, a NUL,
// then the "model.mtl" it may name. Whatever the files, reading and
// converting ends in a scene or one message (never an exception, a crash,
// a hang or memory without end). The fuzzer sees the coverage of the
// checks, the dump's load and the conversion; the library's own read runs
// in the child, out of its sight.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/scene.h"
#include "tools/model_import/model_import.h"

namespace {

namespace fs = std::filesystem;

// One folder per fuzzing process, emptied at each input.
const fs::path& folder() {
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "kelvanto-model-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return fs::path(pattern);
  }();
  return dir;
}

void put(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const fs::path& dir = folder();
  for (const char* name : {"model.gltf", "buffer.bin", "model.glb", "model.obj", "model.mtl"})
    ::unlink((dir / name).c_str());
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t split = rest.find('\0');
  const std::string first = rest.substr(0, split);
  const std::string second = split == std::string::npos ? std::string() : rest.substr(split + 1);
  fs::path model;
  switch (data[0] % 3) {
    case 'g' % 3:
      model = dir / "model.gltf";
      put(model, first);
      put(dir / "buffer.bin", second);
      break;
    case 'b' % 3:
      model = dir / "model.glb";
      put(model, rest);
      break;
    default:
      model = dir / "model.obj";
      put(model, first);
      put(dir / "model.mtl", second);
      break;
  }

  Tools::ModelImportC import;
  // As `build` reads: the checks and the conversion here, the library in a
  // child, whose crashes on files it cannot handle are messages, as they
  // are for users. A short budget keeps the fuzzer's own timeout for hangs
  // in this process.
  import.set_isolated(true, 2.0);
  std::string error;
  if (!import.read(model, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  for (int animation = -1; animation < import.get_animation_count() && animation < 2; ++animation) {
    Tools::ModelImportOptionsS options;
    options.animation = animation;
    std::unique_ptr<DemoEngine::Scene> scene = import.convert(options, error);
    if (!scene && error.empty()) std::abort();
  }
  (void)import.get_material_names();
  (void)import.get_texture_paths();
  return 0;
}
