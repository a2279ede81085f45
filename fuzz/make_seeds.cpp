// Writes the fuzz targets' seed corpora from what this project writes: for
// documents, the test classes' document and a small built demo with the
// real importers and effects (pictures, a shader, image and post-process
// effects, audio-driven keys, a scene file that shows itself and a scene
// rendered into a picture), so the fuzzer starts from every chunk kind the
// loader knows; PNG files of every colour type and depth; LZO blocks; a
// packed payload; descriptions; engine scene blocks; model files (glTF,
// binary glTF, OBJ) and small forms of the hostile ones; the start of the
// sample's music.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <png.h>

#include "engine/mesh.h"
#include "engine/mesh_part.h"
#include "engine/node.h"
#include "engine/particle.h"
#include "engine/rmd_block_builder.h"
#include "engine/scene.h"
#include "fileio/file_read.h"
#include "fileio/load.h"
#include "fileio/lzo_codec.h"
#include "player/payload.h"
#include "plugins/builtin_classes.h"
#include "plugins/engine/rmd_import.h"
#include "plugins/png/png_encoder.h"
#include "plugins/png/png_test_writer.h"
#include "support/test_classes.h"
#include "tools/description/description_builder.h"
#include "tools/model_import/gltf_fixture.h"

namespace {

namespace fs = std::filesystem;

// Read three ways below: built into the demo document, stored as a description seed, and
// compressed as the LZO text seed. It names logo.png, mask.png and invert.shader, which
// write_built_demo writes beside it before building; the "inset" scene file holds a Scene Effect
// that shows "inset" itself, and "inset picture" renders that scene into a picture.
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

// True only when every byte was written and the close succeeded; the file is closed even after a
// short write, and an empty vector gives an empty file.
bool write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// The pixels are moved into the encoder's source; an empty string back from encode_to_file counts
// as success.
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
  // The process id in the folder name keeps two runs at the same time from writing into one
  // scratch folder.
  const fs::path dir = fs::temp_directory_path() / ("kelvanto_seeds_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The logo is 4 x 2 with four channels (32 bytes, all 200); the mask is 2 x 2 with one channel,
  // so it takes exactly four bytes.
  bool ok = write_png(dir / "logo.png", 4, 2, 4, std::vector<std::uint8_t>(32, 200)) &&
            write_png(dir / "mask.png", 2, 2, 1, {0, 255, 128, 64});
  // Two sources split by a //SPLIT line, with CRLF line ends: the first sets gl_Position, the
  // second writes the fragment colour from a sampler uniform.
  std::ofstream(dir / "invert.shader", std::ios::binary)
      << "#version 130\r\nvoid main() { gl_Position = ftransform(); }\r\n//SPLIT\r\n#version 130\r\n"
         "uniform sampler2D tex0;\r\nout vec4 MyFragColor;\r\nvoid main() { MyFragColor = vec4(1.0); }\r\n";
  // Each stream is a temporary, so it is flushed and closed at the end of its statement, before
  // the builder reads the folder.
  std::ofstream(dir / "demo.json") << DEMO;
  if (ok) {
    PluginClass::FactoryC factory;
    Plugins::register_builtin_classes(factory);
    // The builder gets only the built-in classes, reads demo.json from the scratch folder and
    // writes the document to `output`; `error` carries its message on failure.
    ok = Tools::DescriptionBuilderC::build_to_file(factory, dir / "demo.json", output, {}, error);
  } else {
    error = "could not write the seed pictures";
  }
  // Removed on success and failure alike; the built document lies at `output`, outside this
  // folder, so it survives.
  fs::remove_all(dir);
  return ok;
}

// PNG files of every colour type, depth and interlacing the decoder meets.
std::vector<std::vector<std::uint8_t>> png_seeds() {
  std::vector<std::vector<std::uint8_t>> seeds;
  const auto add = [&](int type, int depth, bool interlaced, int w, int h, std::vector<std::uint8_t> palette = {},
                       std::vector<std::uint8_t> alphas = {}) {
    PngTestSpecS spec;
    spec.width = w;
    spec.height = h;
    spec.colour_type = type;
    spec.bit_depth = depth;
    spec.interlaced = interlaced;
    spec.palette = std::move(palette);
    spec.alphas = std::move(alphas);
    // Grey and palette pictures have one sample per pixel, grey with alpha two, RGB three, RGBA
    // four.
    int channels = 1;
    if (type == PNG_COLOR_TYPE_RGB) channels = 3;
    if (type == PNG_COLOR_TYPE_GRAY_ALPHA) channels = 2;
    if (type == PNG_COLOR_TYPE_RGB_ALPHA) channels = 4;
    // Bytes per row rounded up to whole bytes: grey at depth 1 and width 5 gives (5 * 1 + 7) / 8 =
    // 1; RGB at depth 16 and width 2 gives (2 * 48 + 7) / 8 = 12.
    const std::size_t row_bytes = (static_cast<std::size_t>(w) * static_cast<std::size_t>(channels * depth) + 7) / 8;
    for (int y = 0; y < h; ++y) {
      std::vector<std::uint8_t> row(row_bytes);
      for (std::size_t x = 0; x < row_bytes; ++x)
        row[x] = static_cast<std::uint8_t>(x * 37 + static_cast<std::size_t>(y) * 11);
      if (type == PNG_COLOR_TYPE_PALETTE)
        for (auto& b : row) b = depth == 8 ? b % 4 : (depth == 1 ? b : b & 0x55);
      spec.rows.push_back(row);
    }
    seeds.push_back(write_test_png(spec));
  };
  // Grey at all five PNG grey depths, each 5 x 3 and not interlaced.
  for (int depth : {1, 2, 4, 8, 16}) add(PNG_COLOR_TYPE_GRAY, depth, false, 5, 3);
  add(PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, 3, 2);
  // The one interlaced true-colour picture; 9 x 9 leaves each interlace pass some pixels.
  add(PNG_COLOR_TYPE_RGB, 8, true, 9, 9);
  add(PNG_COLOR_TYPE_RGB, 16, false, 2, 2);
  add(PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 4, 4);
  // Four RGB entries (12 bytes) with transparency for the first three: 255, 128 and 0.
  add(PNG_COLOR_TYPE_PALETTE, 8, false, 4, 3, {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}, {255, 128, 0});
  // A black and white palette at depth 1, interlaced, so packed sub-byte rows meet the interlace
  // passes.
  add(PNG_COLOR_TYPE_PALETTE, 1, true, 8, 8, {0, 0, 0, 255, 255, 255});
  return seeds;
}

// Laid out as lzo_fuzz reads its input: two bytes of stated size in host byte order, then the
// compressed block. The size keeps only the low 16 bits of the length, and when compress gives
// nothing the seed is the two size bytes alone.
std::vector<std::uint8_t> lzo_seed(std::vector<std::uint8_t> plain) {
  std::vector<std::uint8_t> seed(2);
  const auto size = static_cast<std::uint16_t>(plain.size());
  std::memcpy(seed.data(), &size, 2);
  const auto packed = FileIO::LzoCodecC::compress(plain);
  if (packed) seed.insert(seed.end(), packed->begin(), packed->end());
  return seed;
}

// Empty when the file cannot be read; a longer file is cut to its first `max_bytes` bytes.
std::vector<std::uint8_t> read_file(const fs::path& path, std::size_t max_bytes) {
  std::vector<std::uint8_t> bytes;
  if (!FileIO::read_whole_file(path.string(), bytes)) return {};
  if (bytes.size() > max_bytes) bytes.resize(max_bytes);
  return bytes;
}

// Engine blocks of the shapes that once crashed or blew up: many particle
// fountains, many "meta" nodes each with a metaball mesh, one mesh named by
// two nodes, a file parameter on a camera. Made from the sample block with
// the engine's own classes, and written by its writer.
std::vector<std::uint8_t> changed_engine_block(const std::function<void(DemoEngine::Scene&)>& change) {
  // The block is wrapped in a 0x1000 chunk of version 1, the same framing engine_scene_fuzz puts
  // round its input, so the importer reads it as the fuzzer will.
  const std::vector<std::uint8_t> block = EngineTest::build_sample().bytes;
  FileIO::SaveC wrap;
  wrap.begin("", 0);
  wrap.begin_chunk(0x1000, 1);
  wrap.write(block.data(), static_cast<std::uint32_t>(block.size()));
  wrap.end_chunk();
  const std::vector<std::uint8_t> wrapped = wrap.take();
  FileIO::LoadMemC reader(nullptr);
  EnginePlugin::RMDImportC importer;
  if (reader.open_memory(wrapped.data(), static_cast<std::uint32_t>(wrapped.size()), "", 0) != FileIO::IO_OK ||
      reader.open_chunk() != FileIO::IO_OK)
    return {};
  // The load result is not checked here; only a scene that came out of it lets the change run,
  // otherwise the seed is empty.
  importer.load(&reader);
  if (!importer.get_scene()) return {};
  change(*importer.get_scene());
  // The importer's own save is the seed, unwrapped, as engine_scene_fuzz takes it (it wraps what
  // it is given).
  FileIO::SaveC save;
  save.begin("", 0);
  importer.save(&save);
  return save.take();
}

// Each fountain is a particle object with its own node under the root; link_objects runs once,
// after all of them are added.
void add_fountains(DemoEngine::Scene& scene, int count) {
  for (int i = 0; i < count; ++i) {
    DemoEngine::Object* fountain = scene.add_object(std::make_unique<DemoEngine::Particle>(&scene));
    if (DemoEngine::Node* node = scene.add_node(scene.get_root(), "fountain" + std::to_string(i)))
      node->set_object_reference(fountain->get_index(), DemoEngine::OBJECT_PARTICLE);
  }
  scene.link_objects();
}

// Each mesh has a single part with material 0 and geometry set from the constant and the count 24
// given here; every mesh gets its own node named "meta" with its number.
void add_meta_nodes(DemoEngine::Scene& scene, int count) {
  for (int i = 0; i < count; ++i) {
    auto mesh = std::make_unique<DemoEngine::Mesh>(&scene);
    DemoEngine::MeshPart* part = mesh->add_part();
    part->set_material_index(0);
    part->set_geometry(0x80000003u, 24, 0, {}, {});
    DemoEngine::Object* object = scene.add_object(std::move(mesh));
    if (DemoEngine::Node* node = scene.add_node(scene.get_root(), "meta" + std::to_string(i)))
      node->set_object_reference(object->get_index(), DemoEngine::OBJECT_MESH);
  }
  scene.link_objects();
}

// Only the first node holding a mesh is twinned: the new "twin" node names the same object index,
// so two nodes share one mesh. With no mesh node, nothing is added before linking.
void share_first_mesh(DemoEngine::Scene& scene) {
  for (int n = 0; n < scene.get_node_count(); ++n) {
    DemoEngine::Node* node = scene.get_node(n);
    if (!node->get_object() || node->get_object()->get_type() != DemoEngine::OBJECT_MESH) continue;
    if (DemoEngine::Node* twin = scene.add_node(scene.get_root(), "twin"))
      twin->set_object_reference(node->get_object_index(), DemoEngine::OBJECT_MESH);
    break;
  }
  scene.link_objects();
}

// Descriptions of the same shapes: an engine effect inside two scene files
// and a scene picture, pictures of sizes no driver makes, many layers.
constexpr const char* NESTED_ENGINE = R"({
  "devices": ["OpenGL Device Driver"],
  "files": [
    {"engine": "ship.gltf", "id": "ship"},
    {"class": "Scene", "id": "a", "scene": {"layout": [160, 120], "length": "1s"},
     "layers": [{"effects": [{"class": "Simple Engine", "Attributes/Model": "ship", "Attributes/skybox": "ship"}]}]},
    {"class": "Scene", "id": "b", "scene": {"layout": [160, 120], "length": "1s"},
     "layers": [{"effects": [{"class": "Simple Engine", "Attributes/Model": "ship"},
                             {"class": "Scene Effect", "Attributes/Scene": "a"}]}]},
    {"class": "Scene to Image", "name": "pic", "scene": "a"}
  ],
  "layers": [{"time": [0, "1s"], "effects": [{"class": "Scene Effect", "Attributes/Scene": "a"}]},
             {"time": ["1s", "2s"], "effects": [{"class": "Scene Effect", "Attributes/Scene": "b"},
                                                {"class": "Image", "Attributes/Image": "pic"}]}]
})";
// The scene is 2147483647 pixels wide and 1 high, and both pictures render it; the second is sent
// to the "tall" shared buffer.
constexpr const char* HUGE_PICTURES = R"({
  "devices": ["OpenGL Device Driver"],
  "files": [
    {"class": "Scene", "id": "wide", "scene": {"layout": [2147483647, 1], "length": "1s"}, "layers": []},
    {"class": "Scene to Image", "name": "wide picture", "scene": "wide"},
    {"class": "Shared Buffer", "data": "tall.chunks", "id": "tall"},
    {"class": "Scene to Image", "name": "tall picture", "scene": "wide", "target": "tall"}
  ],
  "layers": [{"effects": [{"class": "Image", "Attributes/Image": "wide picture"},
                          {"class": "Image", "Attributes/Image": "tall picture"}]}]
})";

// Count 2 gives {"devices": [...], "layers": [{"name": "l0"},{"name": "l1"}]}; every layer but the
// first takes a leading comma.
std::string many_layers(int count) {
  std::string layers;
  for (int i = 0; i < count; ++i) layers += std::string(i ? "," : "") + R"({"name": "l)" + std::to_string(i) + "\"}";
  return R"({"devices": ["OpenGL Device Driver"], "layers": [)" + layers + "]}";
}

}  // namespace

// fuzz_make_seeds DIRECTORY [SOURCE_ROOT]: one folder of seeds per target
// Model seeds: a kind byte, then the model and the one file it may name
// (model_import_fuzz.cpp says how they are laid out).
std::vector<std::pair<std::string, std::string>> model_seeds() {
  using nlohmann::json;
  // 36 bytes: three corners of three 32-bit floats in host byte order, (0,0,0), (1,0,0) and
  // (0,1,0).
  std::string corners(36, '\0');
  const float p[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  std::memcpy(corners.data(), p, sizeof p);
  // The smallest glTF these seeds start from: one node with one mesh whose POSITION is accessor 0,
  // three float VEC3 values over a 36-byte buffer read from buffer.bin.
  json triangle = {{"asset", {{"version", "2.0"}}},
                   {"scene", 0},
                   {"scenes", {{{"nodes", {0}}}}},
                   {"nodes", {{{"mesh", 0}, {"name", "Tri"}}}},
                   {"meshes", {{{"primitives", {{{"attributes", {{"POSITION", 0}}}}}}}}},
                   {"buffers", {{{"byteLength", 36}, {"uri", "buffer.bin"}}}},
                   {"bufferViews", {{{"buffer", 0}, {"byteLength", 36}}}},
                   {"accessors",
                    {{{"bufferView", 0},
                      {"componentType", 5126},
                      {"count", 3},
                      {"type", "VEC3"},
                      {"min", {0, 0, 0}},
                      {"max", {1, 1, 0}}}}}};
  // Builds a binary glTF: JSON padded with spaces to a multiple of 4, a BIN chunk whose stated
  // length is `stated_bin` whatever `bin` holds, and a 12-byte header whose total is 12 plus both
  // chunks.
  const auto glb = [](const json& g, const std::string& bin, std::uint32_t stated_bin) {
    std::string text = g.dump();
    while (text.size() % 4) text += ' ';
    const auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    const std::string chunks =
        u32(static_cast<std::uint32_t>(text.size())) + "JSON" + text + u32(stated_bin) + std::string("BIN\0", 4) + bin;
    return "glTF" + u32(2) + u32(static_cast<std::uint32_t>(12 + chunks.size())) + chunks;
  };
  std::vector<std::pair<std::string, std::string>> seeds;
  // Each model seed is a kind byte ('g' for glTF text), the model, a NUL, then the single file it
  // names; here the flight scene names none.
  seeds.emplace_back("flight", "g" + TestGltf::flight_scene().text() + std::string(1, '\0'));
  seeds.emplace_back("triangle", "g" + triangle.dump() + std::string(1, '\0') + corners);
  json binary = triangle;
  // Without a uri the buffer must come from the BIN chunk.
  binary["buffers"][0].erase("uri");
  seeds.emplace_back("triangle-glb", "b" + glb(binary, corners, 36));
  // The BIN chunk claims 2,000,000,000 bytes while 36 follow.
  seeds.emplace_back("lying-glb", "b" + glb(binary, corners, 2000000000));
  json chain = triangle;
  chain["nodes"] = json::array();
  // 301 nodes: node i has node i + 1 as its only child and the last holds the mesh, so the chain
  // is 301 levels deep.
  for (int i = 0; i < 300; ++i) chain["nodes"].push_back({{"children", {i + 1}}});
  chain["nodes"].push_back({{"mesh", 0}});
  seeds.emplace_back("chain", "g" + chain.dump() + std::string(1, '\0') + corners);
  json dag = triangle;
  dag["nodes"] = json::array();
  // Each of the 20 nodes names the next one twice, so the number of paths doubles per level: 2^20
  // paths reach the mesh node.
  for (int i = 0; i < 20; ++i) dag["nodes"].push_back({{"children", {i + 1, i + 1}}});
  dag["nodes"].push_back({{"mesh", 0}});
  seeds.emplace_back("dag", "g" + dag.dump() + std::string(1, '\0') + corners);
  json sparse = triangle;
  // A sparse accessor of 3,000,000 VEC3 values with one sparse entry, its indices and values both
  // read from bufferView 0; it is then named as the primitive's NORMAL.
  sparse["accessors"].push_back(
      {{"componentType", 5126},
       {"count", 3000000},
       {"type", "VEC3"},
       {"sparse",
        {{"count", 1}, {"indices", {{"bufferView", 0}, {"componentType", 5125}}}, {"values", {{"bufferView", 0}}}}}});
  sparse["meshes"][0]["primitives"][0]["attributes"]["NORMAL"] = 1;
  seeds.emplace_back("sparse", "g" + sparse.dump() + std::string(1, '\0') + corners);
  // Kind 'o': an OBJ with a quad face of position, texture and normal indexes and a triangle in
  // group "Back", then after the NUL the material file it names.
  seeds.emplace_back("cube-obj", std::string("omtllib model.mtl\no Cube\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                             "vt 0 0\nvt 1 0\nvt 1 1\nvn 0 0 1\nusemtl Red\n"
                                             "f 1/1/1 2/2/1 3/3/1 4/1/1\ng Back\nf 3 2 1\n") +
                                     std::string(1, '\0') +
                                     "newmtl Red\nKd 1 0 0\nKs 0.5 0.5 0.5\nNs 40\nmap_Kd red.png\n");
  return seeds;
}

// (DIRECTORY/TARGET, named as the fuzz programs without "_fuzz"); with the
// source root, the sample production's description and the start of its
// music join them.
int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s DIRECTORY [SOURCE_ROOT]\n", argv[0]);
    return 2;
  }
  const fs::path dir = argv[1];
  const fs::path source = argc == 3 ? fs::path(argv[2]) : fs::path();
  // One folder per fuzz target, so each target's corpus is a folder of its own.
  for (const char* target : {"document", "chunk_reader", "png_decode", "lzo", "payload", "description", "mp3",
                             "engine_scene", "model_import"})
    fs::create_directories(dir / target);
  bool ok = true;
  // `write` runs before `&& ok`, so every seed is written even after an earlier one failed; `ok`
  // only remembers that one did.
  const auto put = [&](const char* target, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    ok = write((dir / target / name).string(), bytes) && ok;
  };

  const std::vector<std::uint8_t> sample = TestClasses::build_sample_document();
  // The whole sample, its first 14 bytes and its first half, so damaged framing starts in the
  // corpus.
  std::vector<std::vector<std::uint8_t>> documents = {
      sample, std::vector<std::uint8_t>(sample.begin(), sample.begin() + 14),
      std::vector<std::uint8_t>(sample.begin(), sample.begin() + static_cast<long>(sample.size() / 2))};
  std::string error;
  const fs::path demo = dir / "document" / "demo.kvd";
  if (!write_built_demo(demo.string(), error)) {
    std::fprintf(stderr, "make_seeds: %s\n", error.c_str());
    return 1;
  }
  // The demo was written straight into the document corpus; read back, it also becomes a
  // chunk-walk seed below.
  documents.push_back(read_file(demo, 1u << 30));
  for (std::size_t i = 0; i < documents.size(); ++i) {
    put("document", "seed" + std::to_string(i) + ".kvd", documents[i]);
    // The chunk walk's two steering bytes, then the stream with its magic.
    // Reserved first: GCC 12 at -O3 takes the insert into a two-byte
    // vector for a write past its end.
    std::vector<std::uint8_t> steered;
    steered.reserve(2 + documents[i].size());
    // The first byte seeds the walk's steering; it wraps at 256, so the fourth document (i = 3)
    // gets 231.
    steered.push_back(static_cast<std::uint8_t>(i * 77));
    // Bit 0 set: the chunk reader fuzzer opens the stream with the document magic.
    steered.push_back(1);
    steered.insert(steered.end(), documents[i].begin(), documents[i].end());
    put("chunk_reader", "seed" + std::to_string(i), steered);
  }

  const auto pngs = png_seeds();
  for (std::size_t i = 0; i < pngs.size(); ++i) put("png_decode", "seed" + std::to_string(i) + ".png", pngs[i]);

  put("lzo", "text", lzo_seed(std::vector<std::uint8_t>(DEMO, DEMO + std::strlen(DEMO))));
  put("lzo", "zeros", lzo_seed(std::vector<std::uint8_t>(4000, 0)));
  // The last PNG seed, the 1-bit palette picture, as plain bytes.
  put("lzo", "pixels", lzo_seed(pngs.back()));
  put("lzo", "empty", lzo_seed({}));

  Player::PayloadS payload;
  payload.document = sample;
  payload.music = {0xFF, 0xFB, 0x90, 0x64};
  payload.title = "Seed";
  // The payload is appended after 64 zero bytes, so it does not sit at the start of the file.
  std::vector<std::uint8_t> packed(64, 0);
  Player::PayloadC::append(payload, packed);
  put("payload", "packed", packed);

  put("description", "demo.json", std::vector<std::uint8_t>(DEMO, DEMO + std::strlen(DEMO)));
  put("engine_scene", "sample.rmd", EngineTest::build_sample().bytes);
  EngineTest::SampleOptions chain;
  chain.chain_length = 3;
  put("engine_scene", "chain.rmd", EngineTest::build_sample(chain).bytes);
  // 40 fountains and 20 meta nodes, each added to the sample block and written by the engine's own
  // writer.
  put("engine_scene", "fountains.rmd", changed_engine_block([](DemoEngine::Scene& s) { add_fountains(s, 40); }));
  put("engine_scene", "meta_nodes.rmd", changed_engine_block([](DemoEngine::Scene& s) { add_meta_nodes(s, 20); }));
  put("engine_scene", "shared_mesh.rmd", changed_engine_block(share_first_mesh));
  // 2000 layers make the long description.
  for (const auto& [name, text] :
       {std::pair{"nested_engine.json", std::string(NESTED_ENGINE)},
        std::pair{"huge_pictures.json", std::string(HUGE_PICTURES)}, std::pair{"many_layers.json", many_layers(2000)}})
    put("description", name, std::vector<std::uint8_t>(text.begin(), text.end()));

  for (const auto& [name, bytes] : model_seeds())
    put("model_import", name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));

  // Only with a source root: a missing file reads as empty and gives empty seeds.
  if (!source.empty()) {
    put("description", "sample.json", read_file(source / "assets/sample/sample.json", 1u << 20));
    const auto music = read_file(source / "assets/sample/music/sample.mp3", 1u << 30);
    // The first frames are enough to start from; the fuzzer finds the rest.
    for (std::size_t size : {std::size_t{2048}, std::size_t{16384}})
      put("mp3", "sample-" + std::to_string(size) + ".mp3",
          std::vector<std::uint8_t>(music.begin(), music.begin() + static_cast<long>(std::min(size, music.size()))));
  }
  // Any failed write ends the run with status 1, though every seed was still tried.
  if (!ok) {
    std::perror("make_seeds");
    return 1;
  }
  return 0;
}
