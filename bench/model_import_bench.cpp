// What reading a model costs when the model library first reads it in a
// child process under a budget (the default) against reading it only here:
// the sample production's model, the largest glTF sample Debian ships, and
// a generated grid of 500,000 vertices (28 MB). Processor time counts the
// children's (`cpu_ms`), since the child's read is the cost in question.
#include "engine/scene.h"
#include "tools/model_import/model_import.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

double cpu_seconds_with_children() {
  rusage self{}, children{};
  ::getrusage(RUSAGE_SELF, &self);
  ::getrusage(RUSAGE_CHILDREN, &children);
  const auto seconds = [](const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  return seconds(self) + seconds(children);
}

// A grid of 1000 x 500 vertices with normals and texture coordinates, two
// triangles a cell, 32-bit indices, its buffer in a file beside it.
// Made once a run, removed at its end.
struct GridFolderS {
  fs::path dir = fs::temp_directory_path() / ("kelvanto_model_bench_" + std::to_string(::getpid()));
  ~GridFolderS() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

fs::path grid_model() {
  static const GridFolderS folder;
  const fs::path& dir = folder.dir;
  const fs::path model = dir / "grid.gltf";
  if (fs::exists(model)) return model;
  fs::create_directories(dir);
  const int w = 1000, h = 500;
  std::vector<float> pos, nrm, uv;
  std::vector<std::uint32_t> idx;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      pos.insert(pos.end(), {i * 0.01f, j * 0.01f, static_cast<float>((i * j) % 7) * 0.001f});
      nrm.insert(nrm.end(), {0, 0, 1});
      uv.insert(uv.end(), {static_cast<float>(i) / w, static_cast<float>(j) / h});
    }
  for (int j = 0; j + 1 < h; ++j)
    for (int i = 0; i + 1 < w; ++i) {
      const auto a = static_cast<std::uint32_t>(j * w + i), right = a + 1, up = a + static_cast<std::uint32_t>(w);
      idx.insert(idx.end(), {a, right, up, right, up + 1, up});
    }
  std::ofstream bin(dir / "grid.bin", std::ios::binary);
  std::size_t offset = 0;
  std::string views;
  const auto put = [&](const void* data, std::size_t size) {
    bin.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    views += std::string(views.empty() ? "" : ",") + "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) +
             ",\"byteLength\":" + std::to_string(size) + "}";
    offset += size;
  };
  put(pos.data(), pos.size() * 4);
  put(nrm.data(), nrm.size() * 4);
  put(uv.data(), uv.size() * 4);
  put(idx.data(), idx.size() * 4);
  const std::string n = std::to_string(w * h);
  std::ofstream(model) << R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)"
                       << R"("nodes":[{"mesh":0,"name":"Grid"}],"meshes":[{"primitives":[{"attributes":)"
                       << R"({"POSITION":0,"NORMAL":1,"TEXCOORD_0":2},"indices":3}]}],)"
                       << R"("buffers":[{"byteLength":)" << offset << R"(,"uri":"grid.bin"}],"bufferViews":[)" << views
                       << R"(],"accessors":[)"
                       << R"({"bufferView":0,"componentType":5126,"count":)" << n
                       << R"(,"type":"VEC3","min":[0,0,0],"max":[10,5,0.006]},)"
                       << R"({"bufferView":1,"componentType":5126,"count":)" << n << R"(,"type":"VEC3"},)"
                       << R"({"bufferView":2,"componentType":5126,"count":)" << n << R"(,"type":"VEC2"},)"
                       << R"({"bufferView":3,"componentType":5125,"count":)" << idx.size() << R"(,"type":"SCALAR"}]})";
  return model;
}

fs::path model_path(int which) {
  switch (which) {
    // The sample's music and models sit side by side in the source tree.
    case 0: return fs::path(KELVANTO_SAMPLE_MUSIC_PATH).parent_path().parent_path() / "models/flight.gltf";
    case 1: return "/usr/share/assimp/models/glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb";
    default: return grid_model();
  }
}

// Arguments: the model (0 the sample's, 1 the engine sample, 2 the grid),
// and 1 to read in a child first, 0 to read only here.
void BM_ReadAndConvert(benchmark::State& state) {
  const fs::path path = model_path(static_cast<int>(state.range(0)));
  if (!fs::exists(path)) {
    state.SkipWithError(("missing " + path.string()).c_str());
    return;
  }
  const double cpu_start = cpu_seconds_with_children();
  for (auto _ : state) {
    Tools::ModelImportC model;
    model.set_isolated(state.range(1) != 0);
    std::string error;
    if (!model.read(path, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    auto scene = model.convert({}, error);
    benchmark::DoNotOptimize(scene);
  }
  state.counters["cpu_ms"] =
      (cpu_seconds_with_children() - cpu_start) * 1000.0 / static_cast<double>(state.iterations());
  state.SetLabel(path.filename().string() + (state.range(1) ? " child first" : " here only"));
}
BENCHMARK(BM_ReadAndConvert)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

}  // namespace
