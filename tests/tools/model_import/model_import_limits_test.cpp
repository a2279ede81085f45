// Hostile model files made here, each named by a description that
// `kelvanto build` is given: every build must end by itself with a message
// naming the model and exit status 1, within one second of processor time
// and the document loader's memory budget, with no signal and nothing
// written. And the other side of those limits: the sample models Debian
// ships with the model library still read and convert.
//
// Processor time, not wall time, so that a busy machine does not decide the
// outcome; peak memory is the child's maximum resident set. Under
// AddressSanitizer only the outcomes are checked (its shadow memory and
// checks are no part of the program's own cost).
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/scene.h"
#include "tools/model_import/model_import.h"

#if defined(__SANITIZE_ADDRESS__)
#define KELVANTO_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVANTO_UNDER_ASAN 1
#endif
#endif

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

[[maybe_unused]] constexpr double REJECT_SECONDS = 1.0;
// The loader's allowance for decoded data is 96 MiB plus twice the data
// read; the program itself (libraries, the class list) comes on top.
[[maybe_unused]] constexpr long ALLOWANCE_KIB = 96 * 1024;
[[maybe_unused]] constexpr long PROGRAM_KIB = 64 * 1024;
// Long enough for any refusal on a loaded machine, short enough that a hang
// ends the test instead of the CI run.
constexpr double WALL_LIMIT_SECONDS = 60.0;

struct MeasureS {
  int status = -1;  // exit status, or -1 after a signal or the wall limit
  int signal = 0;
  double cpu_seconds = 0;
  long peak_kib = 0;
  std::string err;
};

// Runs the program with these arguments (no shell), output to files.
MeasureS measure(const std::vector<std::string>& args, const fs::path& err_path) {
  MeasureS m;
  std::fflush(nullptr);  // the child must not write our buffered output again
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::FILE* out = std::freopen("/dev/null", "w", stdout);
    std::FILE* err = std::freopen(err_path.c_str(), "w", stderr);
    (void)out;
    (void)err;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  const auto start = std::chrono::steady_clock::now();
  int raw = 0;
  struct rusage usage {};
  while (::wait4(pid, &raw, WNOHANG, &usage) != pid) {
    if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(WALL_LIMIT_SECONDS)) {
      ::kill(pid, SIGKILL);
      ::wait4(pid, &raw, 0, &usage);
      m.err = "killed after the wall limit";
      return m;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  m.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  m.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
  m.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  m.peak_kib = usage.ru_maxrss;
  m.err = std::string(std::istreambuf_iterator<char>(std::ifstream(err_path).rdbuf()), {});
  return m;
}

// --- the corpus -----------------------------------------------------------

std::string base64(const std::string& bytes) {
  static const char* const DIGITS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const auto at = [&](std::size_t k) { return k < bytes.size() ? static_cast<std::uint8_t>(bytes[k]) : 0u; };
    const std::uint32_t n = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    out += DIGITS[(n >> 18) & 63];
    out += DIGITS[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? DIGITS[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? DIGITS[n & 63] : '=';
  }
  return out;
}

// `vertices` float triangles' corners (a VEC3 each).
std::string corners(std::size_t vertices) {
  std::string bytes(vertices * 12, '\0');
  for (std::size_t v = 0; v < vertices; ++v) {
    const float p[3] = {static_cast<float>(v % 3 == 1), static_cast<float>(v % 3 == 2), static_cast<float>(v / 3)};
    std::memcpy(bytes.data() + v * 12, p, 12);
  }
  return bytes;
}

// A glTF of one triangle mesh shown by node 0, its data embedded: the
// well-formed start that each hostile file bends in one place.
json triangle(std::size_t vertices = 3) {
  const std::string data = corners(vertices);
  return {{"asset", {{"version", "2.0"}}},
          {"scene", 0},
          {"scenes", {{{"nodes", {0}}}}},
          {"nodes", {{{"mesh", 0}}}},
          {"meshes", {{{"primitives", {{{"attributes", {{"POSITION", 0}}}}}}}}},
          {"buffers", {{{"byteLength", data.size()}, {"uri", "data:application/octet-stream;base64," + base64(data)}}}},
          {"bufferViews", {{{"buffer", 0}, {"byteLength", data.size()}}}},
          {"accessors",
           {{{"bufferView", 0},
             {"componentType", 5126},
             {"count", vertices},
             {"type", "VEC3"},
             {"min", {0, 0, 0}},
             {"max", {1, 1, static_cast<double>(vertices / 3)}}}}}};
}

// Nodes where node i has `links` children, all node i + 1: 2^levels copies
// of the last once the import copies each node under every parent.
json doubling(json g, int levels, int links = 2) {
  g["nodes"] = json::array();
  for (int i = 0; i < levels; ++i) g["nodes"].push_back({{"children", json::array()}});
  for (int i = 0; i < levels; ++i)
    for (int k = 0; k < links; ++k) g["nodes"][i]["children"].push_back(i + 1);
  g["nodes"].push_back({{"mesh", 0}});
  return g;
}

std::string glb(const std::string& json_text, std::uint32_t stated_json, const std::string& bin,
                std::uint32_t stated_bin, std::uint32_t stated_total = 0) {
  std::string body = json_text;
  while (body.size() % 4) body += ' ';
  const auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  std::string chunks = u32(stated_json ? stated_json : static_cast<std::uint32_t>(body.size())) + "JSON" + body;
  chunks += u32(stated_bin) + std::string("BIN\0", 4) + bin;
  const auto total = static_cast<std::uint32_t>(12 + chunks.size());
  return "glTF" + u32(2) + u32(stated_total ? stated_total : total) + chunks;
}

void write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
void write(const fs::path& p, const json& g) { write(p, g.dump()); }

struct HostileS {
  const char* name;    // the model file the description names
  const char* expect;  // part of the message
  std::function<void(const fs::path& dir, const fs::path& model)> make;
};

const std::vector<HostileS>& corpus() {
  static const std::vector<HostileS> cases = {
      {"chain.gltf", "deeper than 256 levels",
       [](const fs::path&, const fs::path& m) {
         json g = triangle();
         g["nodes"] = json::array();
         for (int i = 0; i < 100000; ++i) g["nodes"].push_back({{"children", {i + 1}}});
         g["nodes"].push_back({{"mesh", 0}});
         write(m, g);
       }},
      {"dag.gltf", "makes more than 100000 nodes",
       [](const fs::path&, const fs::path& m) { write(m, doubling(triangle(), 40)); }},
      {"cycle.gltf", "has a cycle",
       [](const fs::path&, const fs::path& m) {
         json g = triangle();
         g["nodes"] = {{{"children", {1}}}, {{"children", {2}}}, {{"children", {1}}, {"mesh", 0}}};
         write(m, g);
       }},
      // 2^15 copies of a node are allowed, but each would get its own copy of the mesh.
      {"instanced.gltf", "would decode to",
       [](const fs::path&, const fs::path& m) { write(m, doubling(triangle(30000), 15)); }},
      {"fifo_buffer.gltf", "pipe.bin: not a regular file",
       [](const fs::path& dir, const fs::path& m) {
         json g = triangle();
         g["buffers"][0]["uri"] = "pipe.bin";
         write(m, g);
         ASSERT_EQ(::mkfifo((dir / "pipe.bin").c_str(), 0600), 0);
       }},
      {"folder_buffer.gltf", "sub: not a regular file",
       [](const fs::path& dir, const fs::path& m) {
         json g = triangle();
         g["buffers"][0]["uri"] = "sub";
         write(m, g);
         fs::create_directory(dir / "sub");
       }},
      {"device_buffer.gltf", "/dev/zero: not a regular file",
       [](const fs::path&, const fs::path& m) {
         json g = triangle();
         g["buffers"][0]["uri"] = "/dev/zero";
         write(m, g);
       }},
      // A sparse file: 600 MiB stated, nothing on the disk.
      {"huge_buffer.gltf", "larger than a model may be",
       [](const fs::path& dir, const fs::path& m) {
         json g = triangle();
         g["buffers"][0]["uri"] = "huge.bin";
         write(m, g);
         std::ofstream(dir / "huge.bin").close();
         fs::resize_file(dir / "huge.bin", std::uintmax_t{600} << 20);
       }},
      {"fifo_materials.obj", "pipe.mtl: not a regular file",
       [](const fs::path& dir, const fs::path& m) {
         write(m, std::string("mtllib pipe.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl a\nf 1 2 3\n"));
         ASSERT_EQ(::mkfifo((dir / "pipe.mtl").c_str(), 0600), 0);
       }},
      // Found by the model import's fuzz target: the library's OBJ reader
      // crashes on this pair (it falls back to the material file named as
      // the model when the one named is missing).
      {"fuzzed.obj", "the model reader stopped on this file",
       [](const fs::path& dir, const fs::path& m) {
         write(m, std::string("mtllib model.otl\no Cube\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\n"
                              "vt 1 1\nvn 0 0 1\nusemtl Red\nf 1/1/1 2/2/1 3/3/1 4/1/1\ng Back\nf 3 2 1\n"));
         write(dir / "fuzzed.mtl", std::string("<world>Red\nKd 1 0 0\nKs 0.5 0.5 0.5\nNs 40\nmap_Kd red.png\n"));
       }},
      {"fifo_model.gltf", "file not found",
       [](const fs::path&, const fs::path& m) { ASSERT_EQ(::mkfifo(m.c_str(), 0600), 0); }},
      {"json_chunk.glb", "JSON chunk states 2100000000 bytes",
       [](const fs::path&, const fs::path& m) { write(m, glb(R"({"asset":{"version":"2.0"}})", 2100000000, "", 0)); }},
      {"bin_chunk.glb", "binary chunk states 2000000000 bytes",
       [](const fs::path&, const fs::path& m) {
         json g = triangle();
         g["buffers"][0].erase("uri");
         g["buffers"][0]["byteLength"] = 2000000000;
         write(m, glb(g.dump(), 0, corners(3), 2000000000));
       }},
      {"header.glb", "states 2000001000 bytes, but the file has",
       [](const fs::path&, const fs::path& m) {
         json g = triangle();
         g["buffers"][0].erase("uri");
         write(m, glb(g.dump(), 0, corners(3), 36, 2000001000));
       }},
      {"buffer_length.gltf", "states 2000000000 bytes, but only",
       [](const fs::path&, const fs::path& m) {
         json g = triangle();
         g["buffers"][0]["byteLength"] = 2000000000;
         g["bufferViews"][0]["byteLength"] = 1900000000;
         g["accessors"][0]["count"] = 150000000;
         write(m, g);
       }},
      {"accessor_count.gltf", "30000000 elements (360000000 bytes from 0) do not fit",
       [](const fs::path&, const fs::path& m) {
         json g = triangle();
         g["accessors"][0]["count"] = 30000000;
         write(m, g);
       }},
      {"sparse_count.gltf", "30000000 indices",
       [](const fs::path&, const fs::path& m) {
         json g = triangle();
         g["accessors"].push_back({{"componentType", 5126},
                                   {"count", 30000000},
                                   {"type", "VEC3"},
                                   {"sparse",
                                    {{"count", 30000000},
                                     {"indices", {{"bufferView", 0}, {"componentType", 5125}}},
                                     {"values", {{"bufferView", 0}}}}}});
         g["meshes"][0]["primitives"][0]["attributes"]["NORMAL"] = 1;
         write(m, g);
       }},
      {"sparse_more.gltf", "40 replaced elements of only 30",
       [](const fs::path&, const fs::path& m) {
         json g = triangle();
         g["accessors"].push_back({{"componentType", 5126},
                                   {"count", 30},
                                   {"type", "VEC3"},
                                   {"sparse",
                                    {{"count", 40},
                                     {"indices", {{"bufferView", 0}, {"componentType", 5121}}},
                                     {"values", {{"bufferView", 0}}}}}});
         g["meshes"][0]["primitives"][0]["attributes"]["NORMAL"] = 1;
         write(m, g);
       }},
      // Zeros with one element patched: 30 million 4 x 4 matrices of nothing.
      {"sparse_zeros.gltf", "would decode to",
       [](const fs::path&, const fs::path& m) {
         json g = triangle(6);
         g["accessors"].push_back({{"componentType", 5126},
                                   {"count", 30000000},
                                   {"type", "MAT4"},
                                   {"sparse",
                                    {{"count", 1},
                                     {"indices", {{"bufferView", 0}, {"componentType", 5125}}},
                                     {"values", {{"bufferView", 0}}}}}});
         g["skins"] = {{{"joints", {0}}, {"inverseBindMatrices", 1}}};
         write(m, g);
       }},
      // A format nothing here looks into: the library recurses down the
      // nesting and overflows its stack, in the child that reads for us.
      {"deep.dae", "the model reader",
       [](const fs::path&, const fs::path& m) {
         std::string text =
             "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/"
             "COLLADASchema\" version=\"1.4.1\"><library_visual_scenes><visual_scene id=\"s\">";
         for (int i = 0; i < 100000; ++i) text += "<node id=\"n" + std::to_string(i) + "\">";
         for (int i = 0; i < 100000; ++i) text += "</node>";
         write(m, text +
                      "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#s\"/></scene>"
                      "</COLLADA>");
       }},
      // Shallow enough for the library, too deep for the engine: refused
      // before the scene is dumped or converted.
      {"deep300.dae", "deeper than 256 levels",
       [](const fs::path&, const fs::path& m) {
         std::string text =
             "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/"
             "COLLADASchema\" version=\"1.4.1\"><library_visual_scenes><visual_scene id=\"s\">";
         for (int i = 0; i < 300; ++i) text += "<node id=\"n" + std::to_string(i) + "\">";
         for (int i = 0; i < 300; ++i) text += "</node>";
         write(m, text +
                      "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#s\"/></scene>"
                      "</COLLADA>");
       }},
      {"nested.gltf", "nests more than 128 levels",
       [](const fs::path&, const fs::path& m) {
         std::string text = triangle().dump();
         text.pop_back();
         write(m, text + ",\"extras\":" + std::string(100000, '[') + std::string(100000, ']') + "}");
       }},
  };
  return cases;
}

class ModelImportLimitsTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kelvanto_model_limits_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

std::set<fs::path> listing(const fs::path& dir) {
  std::set<fs::path> names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) names.insert(e.path());
  return names;
}

TEST_F(ModelImportLimitsTest, EveryHostileModelEndsInAMessageQuicklyAndWritesNothing) {
  for (const HostileS& c : corpus()) {
    SCOPED_TRACE(c.name);
    const fs::path work = dir_ / fs::path(c.name).stem();
    fs::create_directories(work);
    const fs::path model = work / c.name;
    c.make(work, model);
    if (HasFatalFailure()) return;
    write(work / "demo.json", json{{"files", {{{"engine", c.name}, {"program", "lit"}}}},
                                   {"scene", {{"layout", {64, 48}}, {"length", "1s"}}},
                                   {"layers", json::array()}});
    const std::set<fs::path> before = listing(work);
    // What is read: the model, never the files it names that are refused.
    [[maybe_unused]] const std::uintmax_t input = fs::is_regular_file(model) ? fs::file_size(model) : 0;

    const fs::path output = work / "demo.kvd";
    const MeasureS m =
        measure({KELVANTO_TOOL, "build", (work / "demo.json").string(), "-o", output.string()}, dir_ / "stderr.txt");
    std::printf("%-20s status %d signal %d  %.2f s  %.1f MiB\n", c.name, m.status, m.signal, m.cpu_seconds,
                static_cast<double>(m.peak_kib) / 1024.0);
    EXPECT_EQ(m.signal, 0) << m.err;
    EXPECT_EQ(m.status, 1) << m.err;
    EXPECT_NE(m.err.find(c.name), std::string::npos) << m.err;
    EXPECT_NE(m.err.find(c.expect), std::string::npos) << m.err;
    EXPECT_EQ(listing(work), before) << "something was written";
#ifndef KELVANTO_UNDER_ASAN
    EXPECT_LE(m.cpu_seconds, REJECT_SECONDS) << m.err;
    EXPECT_LE(m.peak_kib, PROGRAM_KIB + ALLOWANCE_KIB + 2 * static_cast<long>(input / 1024)) << m.err;
#endif
  }
}

// The model library's own sample files: every one it reads must still read
// and become an engine scene. The few it refuses (broken on purpose, or only points and
// lines) must still end in a message.
TEST_F(ModelImportLimitsTest, TheLibrarysSampleModelsStillConvert) {
  const fs::path root = "/usr/share/assimp/models";
  ASSERT_TRUE(fs::is_directory(root)) << "the model library's samples (assimp-testmodels, scripts/install-deps)";
  const std::set<std::string> refused = {
      "glTF/BoxTextured-glTF-Binary/BoxTextured.glb",  // its stated length is past the file's end
      "glTF2/IndexOutOfRange/AllIndicesOutOfRange.gltf",
      "glTF2/MissingBin/BoxTextured.gltf",
      "glTF2/RecursiveNodes/RecursiveNodes.gltf",
      "glTF2/SchemaFailures/sceneWrongType.gltf",
      "glTF2/TestNoRootNode/NoScene.gltf",
      "glTF2/TestNoRootNode/SceneWithoutNodes.gltf",
      "glTF2/issue_3269/texcoord_crash.gltf",
      "glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_00.gltf",  // points
      "glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_01.gltf",  // lines
      "glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_02.gltf",
      "glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_03.gltf",
      "glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_07.gltf",
      "glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_08.gltf",
      "glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_09.gltf",
      "glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_10.gltf",
      "glTF2/wrongTypes/badArray.gltf",
      "glTF2/wrongTypes/badExtension.gltf",
      "glTF2/wrongTypes/badNumber.gltf",
      "glTF2/wrongTypes/badObject.gltf",
      "glTF2/wrongTypes/badString.gltf",
      "glTF2/wrongTypes/badUint.gltf",
      "OBJ/box_UTF16BE.obj",
      "OBJ/point_cloud.obj",
      "OBJ/testline.obj",
      "OBJ/testpoints.obj",
      "invalid/empty.obj",
      "invalid/malformed.obj",
  };
  int converted = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".gltf" && ext != ".glb" && ext != ".obj") continue;
    const std::string rel = fs::relative(entry.path(), root).string();
    SCOPED_TRACE(rel);
    Tools::ModelImportC model;
    std::string error;
    const bool read = model.read(entry.path(), error);
    std::unique_ptr<DemoEngine::Scene> scene = read ? model.convert({}, error) : nullptr;
    if (scene) {
      ++converted;
    } else {
      EXPECT_FALSE(error.empty());
      EXPECT_TRUE(refused.count(rel)) << error;
    }
  }
  // 50 on Debian 12's package; fewer means files went missing, not limits.
  EXPECT_GE(converted, 50);
}

}  // namespace
