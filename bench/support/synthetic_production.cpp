/*
 * Builds a synthetic production on disk and reads its stored pictures back. make_production writes
 * PNG pictures in many formats, LZO-stored pictures as importer chunks, shaders, shared buffers
 * and, optionally, glTF knot scenes. It lists all of them and their effects in description.json,
 * then has the description builder turn that file into the document. synthetic_production runs it
 * only when the versioned cache directory has no document yet. stored_pictures walks a loaded
 * document's chunks and collects the PNG bytes and LZO blocks of each PNG import object.
 */
#include "support/synthetic_production.h"

#include <png.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "fileio/chunk_loop.h"
#include "fileio/load.h"
#include "fileio/save.h"
#include "foundation/plugin_class/class_id.h"
#include "foundation/plugin_class/factory.h"
#include "plugins/builtin_classes.h"
#include "plugins/png/png_import.h"
#include "tools/description/description_builder.h"

namespace BenchSupport {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Bump when the document changes, so stale caches are not measured.
constexpr const char* VERSION_NAME = "synthetic-v2";
// The variant with engine scenes is cached in its own directory, so both variants can exist side
// by side.
constexpr const char* ENGINE_VERSION_NAME = "synthetic-engine-v1";

// Four scenes of 15 s each fill the 60 s production.
constexpr int ENGINE_SCENE_COUNT = 4;
// Rings and segments of each knot: 65,536 vertices, two mesh parts.
constexpr int KNOT_RINGS = 512;
// 512 × 128 = 65,536 vertices and 512 × 128 × 6 = 393,216 indices per knot.
constexpr int KNOT_SEGMENTS = 128;

// A small deterministic generator; the pictures must not depend on the
// standard library's implementation.
class NoiseC {
public:
  // Seed 0 starts at state 1 rather than 0, which xorshift would keep at 0 for ever.
  explicit NoiseC(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
  // One xorshift step with shifts 13, 17 and 5, in 32-bit unsigned arithmetic, so every platform
  // gives the same sequence.
  std::uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }

private:
  std::uint32_t state_;
};

// How a picture is stored: colour type, bit depth, a transparency chunk,
// interlacing.
struct FormatS {
  int colour_type;
  int depth;
  bool trns;
  bool interlace;
};

// Every colour type, with the depths and extras a production picks up from
// different painting programs.
constexpr FormatS FORMATS[] = {
    {PNG_COLOR_TYPE_RGB, 8, false, false},        {PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
    {PNG_COLOR_TYPE_PALETTE, 8, false, false},    {PNG_COLOR_TYPE_GRAY, 8, false, false},
    {PNG_COLOR_TYPE_RGB, 8, false, false},        {PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
    {PNG_COLOR_TYPE_PALETTE, 8, true, false},     {PNG_COLOR_TYPE_RGB, 16, false, false},
    {PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},  {PNG_COLOR_TYPE_GRAY, 16, false, false},
    {PNG_COLOR_TYPE_PALETTE, 4, false, false},    {PNG_COLOR_TYPE_GRAY, 8, true, false},
    {PNG_COLOR_TYPE_RGB, 8, false, true},         {PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false},
    {PNG_COLOR_TYPE_GRAY, 4, false, false},       {PNG_COLOR_TYPE_RGB, 8, true, false},
    {PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false}};
// 17 formats; pictures take them in turn by index, so consecutive pictures differ in format.
constexpr int FORMAT_COUNT = static_cast<int>(sizeof FORMATS / sizeof FORMATS[0]);

struct SizeS {
  int width;
  int height;
  // count is how many pictures of this size are made.
  int count;
};
// 87 pictures; most of the bytes sit in the large ones, as in a real
// production.
constexpr SizeS PNG_SIZES[] = {{1920, 1080, 14}, {1280, 720, 14}, {1024, 1024, 12}, {800, 600, 12},
                               {640, 480, 12},   {512, 512, 12},  {256, 256, 11}};
// 11 more pictures, 5 + 4 + 2, kept as LZO-compressed pixels instead of PNG files.
constexpr SizeS LZO_SIZES[] = {{256, 256, 5}, {512, 512, 4}, {512, 256, 2}};

constexpr int SHADER_COUNT = 12;
// Of these 43 effects, indices 10, 24 and 38 become shader passes; the rest are image layers.
constexpr int EFFECT_COUNT = 43;

// Sparse one-step noise on top of smooth shapes (on one sample in eight):
// enough that deflate finds about the ratio a production's pictures give,
// 44 MB for the lot.
constexpr std::uint32_t NOISE_MASK = 7;

// Palette pictures have one channel because their samples are indices; any type not listed counts
// as RGBA.
int channels_of(const FormatS& f) {
  switch (f.colour_type) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    default: return 4;
  }
}

// One 8-bit sample per channel and pixel: smooth waves and blobs plus noise.
std::vector<std::uint8_t> picture_samples(int width, int height, int channels, std::uint32_t seed) {
  NoiseC noise(seed);
  // Precomputes four wave values per column and per row, one for each possible channel, so the
  // pixel loop only adds.
  std::vector<float> wave_x(static_cast<std::size_t>(width) * 4), wave_y(static_cast<std::size_t>(height) * 4);
  // The seed picks one of 7 horizontal and 5 vertical frequencies: seed 10 gives fx = 0.004 + 3 ×
  // 0.003 = 0.013.
  const float fx = 0.004f + static_cast<float>(seed % 7) * 0.003f;
  const float fy = 0.005f + static_cast<float>(seed % 5) * 0.004f;
  for (int x = 0; x < width; ++x)
    for (int c = 0; c < 4; ++c)
      wave_x[static_cast<std::size_t>(x) * 4 + c] =
          60.0f * std::sin(static_cast<float>(x) * fx * (1.0f + 0.3f * c) + c);
  for (int y = 0; y < height; ++y)
    for (int c = 0; c < 4; ++c)
      wave_y[static_cast<std::size_t>(y) * 4 + c] =
          50.0f * std::cos(static_cast<float>(y) * fy * (1.0f + 0.2f * c) + 2.0f * c);
  // One byte per channel and pixel, rows top to bottom: width × height × channels bytes.
  std::vector<std::uint8_t> samples(static_cast<std::size_t>(width) * height * channels);
  std::uint8_t* out = samples.data();
  for (int y = 0; y < height; ++y) {
    const float* wy = &wave_y[static_cast<std::size_t>(y) * 4];
    for (int x = 0; x < width; ++x) {
      const float* wx = &wave_x[static_cast<std::size_t>(x) * 4];
      // Blocks of flat colour, as pictures have regions.
      const int block = static_cast<int>(((x >> 6) * 31 + (y >> 6) * 17 + static_cast<int>(seed)) & 63);
      for (int c = 0; c < channels; ++c) {
        const std::uint32_t r = noise.next();
        // r & 7 is 0 on one draw in eight; bit 8 then picks +1 or -1.
        const int n = (r & NOISE_MASK) == 0 ? ((r >> 8) & 1 ? 1 : -1) : 0;
        // Can reach 128 + 60 + 50 + 63 + 1 = 302, so the clamp is needed at the top.
        const float v = 128.0f + wx[c] + wy[c] + static_cast<float>(block) + static_cast<float>(n);
        *out++ = static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
      }
    }
  }
  // Noise is drawn per sample in row order, so the same seed and size always give the same bytes.
  return samples;
}

void write_bytes(png_structp png, png_bytep data, png_size_t size) {
  // libpng's write callback: the io pointer is the output vector given to png_set_write_fn, and
  // each block is appended to it.
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}
// Output goes to memory, so there is nothing to flush.
void flush_nothing(png_structp) {}

// Encodes the samples in `format`; palette and low-depth pictures take the
// samples' top bits as indices or levels, 16-bit ones widen them.
bool encode_png(const FormatS& format, int width, int height, const std::vector<std::uint8_t>& samples,
                std::vector<std::uint8_t>& out, std::string& error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // info is also null when the writer itself could not be made, so one check covers both cases.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    error = "cannot create a PNG writer";
    return false;
  }
  const int channels = channels_of(format);
  const int bytes_per_sample = format.depth == 16 ? 2 : 1;
  std::vector<std::uint8_t> rows_data(static_cast<std::size_t>(width) * height * channels * bytes_per_sample);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const std::uint8_t s = samples[i];
    if (format.depth == 16) {
      // As an 8-bit picture saved at 16 bits: each byte twice.
      const unsigned wide = s * 257u;
      rows_data[i * 2] = static_cast<std::uint8_t>(wide >> 8);
      rows_data[i * 2 + 1] = static_cast<std::uint8_t>(wide);
    } else if (format.depth < 8) {
      // Keeps the top bits: at depth 4, 200 becomes 12.
      rows_data[i] = static_cast<std::uint8_t>(s >> (8 - format.depth));
    } else {
      rows_data[i] = s;
    }
  }
  // One pointer per row, pitch bytes apart: a 1920-pixel RGB row at 16 bits is 11,520 bytes.
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  const std::size_t pitch = static_cast<std::size_t>(width) * channels * bytes_per_sample;
  // The rows point into rows_data, which has to stay alive until png_write_image returns.
  for (int y = 0; y < height; ++y) rows[static_cast<std::size_t>(y)] = rows_data.data() + pitch * y;

  // libpng reports errors by jumping back here, where the writer is freed and false is returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = "libpng failed to encode a picture";
    return false;
  }
  // Any earlier content of out is dropped, since write_bytes only appends.
  out.clear();
  png_set_write_fn(png, &out, write_bytes, flush_nothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), format.depth,
               format.colour_type, format.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  std::vector<png_byte> alphas;
  if (format.colour_type == PNG_COLOR_TYPE_PALETTE) {
    // 256 entries at depth 8 and 16 at depth 4, so every index the samples give has an entry.
    const int entries = 1 << format.depth;
    for (int i = 0; i < entries; ++i) {
      const int v = i * 255 / (entries - 1);
      palette.push_back({static_cast<png_byte>(v), static_cast<png_byte>(255 - v / 2), static_cast<png_byte>(v / 3)});
      // The first eighth of the entries are fully transparent, and the rest fall from 255 by half
      // the index: 16 entries give 0, 0, 254, 254, 253 and so on.
      alphas.push_back(static_cast<png_byte>(i < entries / 8 ? 0 : 255 - i / 2));
    }
    png_set_PLTE(png, info, palette.data(), entries);
    if (format.trns) png_set_tRNS(png, info, alphas.data(), entries, nullptr);
  } else if (format.trns) {
    png_color_16 key{};
    // A single colour key: gray pictures use the gray value, RGB pictures the three channels.
    key.gray = 40;
    key.red = 40;
    key.green = 60;
    key.blue = 80;
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);
  // Rows hold one level per byte; packing makes libpng pack several levels into each byte of the
  // file.
  if (format.depth < 8) png_set_packing(png);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The stream is checked after the write, so a failed open and a failed write both end here.
  if (!file) {
    error = "cannot write " + path.string();
    return false;
  }
  return true;
}

// A shader like the ones productions carry: a few uniforms, a texture,
// some arithmetic; `n` makes each one a different program.
std::string shader_source(int n) {
  char text[2048];
  // Two programs in one text, split at the //SPLIT line, with CRLF line ends; n = 5 gives amount
  // 2.5, frequencies 12 and 16 and a mix of 0.7.
  std::snprintf(text, sizeof text,
                "// Synthetic program %d\r\n"
                "#version 120\r\n"
                "varying vec2 uv;\r\n"
                "void main() {\r\n"
                "  uv = gl_MultiTexCoord0.xy;\r\n"
                "  gl_Position = ftransform();\r\n"
                "}\r\n"
                "//SPLIT\r\n"
                "#version 120\r\n"
                "uniform sampler2D tex0;\r\n"
                "uniform float time = 0.0;\r\n"
                "uniform float amount = %d.%d;\r\n"
                "uniform vec4 tint = vec4(1.0, 0.9, 0.8, 1.0);\r\n"
                "varying vec2 uv;\r\n"
                "void main() {\r\n"
                "  vec2 tc = uv + vec2(sin(uv.y * %d.0 + time), cos(uv.x * %d.0 + time)) * 0.004 * amount;\r\n"
                "  vec4 c = texture2D(tex0, tc);\r\n"
                "  c.rgb = mix(c.rgb, c.rgb * tint.rgb, 0.%d);\r\n"
                "  gl_FragColor = c;\r\n"
                "}\r\n",
                n, n % 3, n % 10, 7 + n, 11 + n, 2 + n % 7);
  return text;
}

// A (3, 2) torus knot tube as glTF with its buffer beside it, a camera
// looking at it and a point light: what a production's engine scene holds.
bool write_knot_model(const fs::path& dir, int n, std::string& error) {
  const std::string name = "knot" + std::to_string(n);
  std::vector<float> positions, normals, uvs;
  std::vector<std::uint32_t> indices;
  // Each model differs: the tube gets 0.05 thicker per index.
  const float tube = 0.35f + 0.05f * static_cast<float>(n);
  const auto curve = [](float t) {
    const float r = 2.0f + std::cos(3.0f * t);
    return std::array<float, 3>{r * std::cos(2.0f * t), r * std::sin(2.0f * t), std::sin(3.0f * t)};
  };
  float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
  for (int i = 0; i < KNOT_RINGS; ++i) {
    const float t = 6.2831853f * static_cast<float>(i) / KNOT_RINGS;
    // The tangent comes from a finite difference over 0.001 in t.
    const auto c = curve(t), d = curve(t + 0.001f);
    float tangent[3] = {d[0] - c[0], d[1] - c[1], d[2] - c[2]};
    const float tl = std::sqrt(tangent[0] * tangent[0] + tangent[1] * tangent[1] + tangent[2] * tangent[2]);
    for (float& v : tangent) v /= tl;
    // A side vector across the tangent and the z axis, and the third one.
    float side[3] = {tangent[1], -tangent[0], 0.0f};
    // Guards the division when the tangent runs along z and the side vector would vanish.
    const float sl = std::max(1e-6f, std::sqrt(side[0] * side[0] + side[1] * side[1]));
    side[0] /= sl;
    side[1] /= sl;
    // up is tangent × side, so the three vectors form a frame around the curve.
    const float up[3] = {tangent[1] * side[2] - tangent[2] * side[1], tangent[2] * side[0] - tangent[0] * side[2],
                         tangent[0] * side[1] - tangent[1] * side[0]};
    for (int j = 0; j < KNOT_SEGMENTS; ++j) {
      const float a = 6.2831853f * static_cast<float>(j) / KNOT_SEGMENTS;
      float normal[3];
      for (int k = 0; k < 3; ++k) normal[k] = std::cos(a) * side[k] + std::sin(a) * up[k];
      for (int k = 0; k < 3; ++k) {
        const float p = c[static_cast<std::size_t>(k)] + tube * normal[k];
        positions.push_back(p);
        normals.push_back(normal[k]);
        // Bounds of the positions, written as the POSITION accessor's min and max.
        lo[k] = std::min(lo[k], p);
        hi[k] = std::max(hi[k], p);
      }
      uvs.push_back(static_cast<float>(i) / KNOT_RINGS);
      uvs.push_back(static_cast<float>(j) / KNOT_SEGMENTS);
      const auto at = [](int r, int s) {
        // Wraps ring 512 to ring 0 and segment 128 to segment 0, so the tube closes in both
        // directions.
        return static_cast<std::uint32_t>((r % KNOT_RINGS) * KNOT_SEGMENTS + s % KNOT_SEGMENTS);
      };
      // Two triangles for each quad between ring i and ring i + 1.
      indices.insert(indices.end(),
                     {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  }
  std::vector<std::uint8_t> buffer;
  const auto append = [&](const void* data, std::size_t bytes) {
    const auto* b = static_cast<const std::uint8_t*>(data);
    buffer.insert(buffer.end(), b, b + bytes);
  };
  const std::size_t vertex_count = positions.size() / 3;
  append(positions.data(), positions.size() * 4);
  append(normals.data(), normals.size() * 4);
  append(uvs.data(), uvs.size() * 4);
  // Buffer layout: positions, normals, texture coordinates and indices, one after another; the
  // buffer views below use the same offsets.
  append(indices.data(), indices.size() * 4);
  // Per knot: 786,432 bytes each of positions and normals and 524,288 bytes of texture
  // coordinates, then 1,572,864 bytes of indices.
  const std::size_t p_bytes = positions.size() * 4, n_bytes = normals.size() * 4, t_bytes = uvs.size() * 4;
  if (!write_file(dir / (name + ".bin"), buffer, error)) return false;
  // 5126 and 5125 are the GL codes for float and unsigned 32-bit components; the camera moves one
  // unit further back per knot.
  const json model = {
      {"asset", {{"version", "2.0"}}},
      {"scene", 0},
      {"scenes", {{{"nodes", {0, 1, 2}}}}},
      {"nodes",
       {{{"name", "Knot"}, {"mesh", 0}},
        {{"name", "Cam"}, {"camera", 0}, {"translation", {0.0, 0.0, 9.0 + n}}},
        {{"name", "Lamp"}, {"extensions", {{"KHR_lights_punctual", {{"light", 0}}}}}, {"translation", {4, 6, 8}}}}},
      {"extensionsUsed", {"KHR_lights_punctual"}},
      {"extensions",
       {{"KHR_lights_punctual", {{"lights", {{{"type", "point"}, {"color", {1.0, 0.9, 0.8}}, {"intensity", 1.0}}}}}}}},
      {"cameras",
       {{{"type", "perspective"},
         {"perspective", {{"aspectRatio", 1.7777778}, {"yfov", 0.8}, {"znear", 0.5}, {"zfar", 100.0}}}}}},
      {"materials",
       {{{"name", "Knot"},
         {"pbrMetallicRoughness",
          {{"baseColorFactor", {0.3 + 0.15 * n, 0.6, 0.9 - 0.15 * n, 1.0}}, {"metallicFactor", 0.2}}}}}},
      {"meshes",
       {{{"primitives",
          {{{"attributes", {{"POSITION", 0}, {"NORMAL", 1}, {"TEXCOORD_0", 2}}}, {"indices", 3}, {"material", 0}}}}}}},
      {"accessors",
       {{{"bufferView", 0},
         {"componentType", 5126},
         {"count", vertex_count},
         {"type", "VEC3"},
         {"min", {lo[0], lo[1], lo[2]}},
         {"max", {hi[0], hi[1], hi[2]}}},
        {{"bufferView", 1}, {"componentType", 5126}, {"count", vertex_count}, {"type", "VEC3"}},
        {{"bufferView", 2}, {"componentType", 5126}, {"count", vertex_count}, {"type", "VEC2"}},
        {{"bufferView", 3}, {"componentType", 5125}, {"count", indices.size()}, {"type", "SCALAR"}}}},
      {"bufferViews",
       {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", p_bytes}},
        {{"buffer", 0}, {"byteOffset", p_bytes}, {"byteLength", n_bytes}},
        {{"buffer", 0}, {"byteOffset", p_bytes + n_bytes}, {"byteLength", t_bytes}},
        {{"buffer", 0}, {"byteOffset", p_bytes + n_bytes + t_bytes}, {"byteLength", indices.size() * 4}}}},
      {"buffers", {{{"uri", name + ".bin"}, {"byteLength", buffer.size()}}}}};
  const std::string text = model.dump(1);
  return write_file(dir / (name + ".gltf"), std::vector<std::uint8_t>(text.begin(), text.end()), error);
}

// Three linear keys at 0, 20 s and 60 s, matching the 60 s length of the scene.
json linear_keys(const json& a, const json& b, const json& c) {
  return {{"keys",
           {{{"at", 0}, {"value", a}, {"interp", "linear"}},
            {{"at", "20s"}, {"value", b}, {"interp", "linear"}},
            {{"at", "60s"}, {"value", c}, {"interp", "linear"}}}}};
}

// Writes every input file first, then description.json, and builds the document last; any failure
// returns false with error set, and no document is made.
bool make_production(const fs::path& dir, const fs::path& document, bool engine_scenes, std::string& error) {
  fs::create_directories(dir / "pictures");
  fs::create_directories(dir / "shaders");
  fs::create_directories(dir / "stored");
  json files = json::array();
  // Folder entries, which the files' "in" values name.
  for (const char* folder : {"Backgrounds", "Layers", "Overlays", "Masks", "Sprites", "Stored", "Shaders", "Buffers"})
    files.push_back({{"folder", folder}});
  const char* png_folders[] = {"Backgrounds", "Layers", "Overlays", "Masks", "Sprites"};

  std::vector<std::string> picture_ids;
  int n = 0;
  for (const SizeS& size : PNG_SIZES) {
    for (int i = 0; i < size.count; ++i, ++n) {
      // Pictures take the formats in turn and seeds 1 to 87, so each picture is different.
      const FormatS& format = FORMATS[n % FORMAT_COUNT];
      const auto samples =
          picture_samples(size.width, size.height, channels_of(format), static_cast<std::uint32_t>(n + 1));
      std::vector<std::uint8_t> bytes;
      if (!encode_png(format, size.width, size.height, samples, bytes, error)) return false;
      // Names and ids share the running index n, so p12 is pictures/picture12.png.
      const std::string name = "picture" + std::to_string(n) + ".png";
      if (!write_file(dir / "pictures" / name, bytes, error)) return false;
      const std::string id = "p" + std::to_string(n);
      // Pictures cycle through the five PNG folders by index.
      files.push_back({{"class", "PNG Image"}, {"path", "pictures/" + name}, {"id", id}, {"in", png_folders[n % 5]}});
      picture_ids.push_back(id);
    }
  }

  // Pictures stored as LZO-compressed pixels, written as the importer's own
  // chunks.
  int s = 0;
  for (const SizeS& size : LZO_SIZES) {
    for (int i = 0; i < size.count; ++i, ++s) {
      // Channels cycle through 1, 3 and 4; seeds from 1000 up keep these pictures apart from the
      // PNG ones.
      const int channels = s % 3 == 0 ? 1 : s % 3 == 1 ? 3 : 4;
      const auto samples = picture_samples(size.width, size.height, channels, static_cast<std::uint32_t>(1000 + s));
      PNGPlugin::PNGImportC importer;
      importer.set_file_name(("stored" + std::to_string(s) + ".raw").c_str());
      if (!importer.add_raw_frame(size.width, size.height, channels * 8, samples)) {
        error = "cannot make an LZO picture";
        return false;
      }
      FileIO::SaveC save;
      // Each picture is saved alone into its own chunk stream, which is then taken as the file's
      // bytes.
      save.begin(nullptr, 0);
      importer.save(&save);
      const std::string name = "stored" + std::to_string(s) + ".chunks";
      if (!write_file(dir / "stored" / name, save.take(), error)) return false;
      const std::string id = "s" + std::to_string(s);
      files.push_back({{"class", "PNG Image"}, {"data", "stored/" + name}, {"id", id}, {"in", "Stored"}});
      picture_ids.push_back(id);
    }
  }

  for (int i = 0; i < SHADER_COUNT; ++i) {
    const std::string name = "program" + std::to_string(i) + ".shader";
    const std::string text = shader_source(i);
    if (!write_file(dir / "shaders" / name, std::vector<std::uint8_t>(text.begin(), text.end()), error)) return false;
    files.push_back(
        {{"class", "Shader"}, {"path", "shaders/" + name}, {"id", "shader" + std::to_string(i)}, {"in", "Shaders"}});
  }

  for (int i = 0; i < 3; ++i) {
    FileIO::SaveC save;
    save.begin(nullptr, 0);
    // One chunk holding the buffer's name and two 512 values.
    save.begin_chunk(0x1000, 1);
    save.write_name("buffer" + std::to_string(i));
    save.write_value(std::int32_t{512});
    save.write_value(std::int32_t{512});
    save.end_chunk();
    const std::string name = "buffer" + std::to_string(i) + ".chunks";
    if (!write_file(dir / "stored" / name, save.take(), error)) return false;
    // Shared buffers get no id, and no effect refers to them.
    files.push_back({{"class", "Shared Buffer"}, {"data", "stored/" + name}, {"in", "Buffers"}});
  }

  json engine_effects = json::array();
  if (engine_scenes) {
    fs::create_directories(dir / "models");
    // The lit program is copied from the source tree; an empty read counts as a failure.
    const std::string program = KELVANTO_SOURCE_DIR "/assets/sample/shaders/lit.shader";
    std::vector<std::uint8_t> lit = read_file(program);
    if (lit.empty()) {
      error = "cannot read " + program;
      return false;
    }
    if (!write_file(dir / "shaders" / "lit.shader", lit, error)) return false;
    files.push_back({{"folder", "Models"}});
    files.push_back({{"class", "Shader"}, {"path", "shaders/lit.shader"}, {"id", "lit"}, {"in", "Shaders"}});
    for (int m = 0; m < ENGINE_SCENE_COUNT; ++m) {
      if (!write_knot_model(dir / "models", m, error)) return false;
      const std::string id = "knot" + std::to_string(m);
      files.push_back({{"engine", "models/" + id + ".gltf"}, {"id", id}, {"in", "Models"}, {"program", "lit"}});
      // Each scene on screen for 15 s, the first from the start.
      char from[32], to[32];
      // Scene m runs from 15m s to 15m + 15 s: 0–15, 15–30, 30–45 and 45–60.
      std::snprintf(from, sizeof from, "%ds", m * 15);
      std::snprintf(to, sizeof to, "%ds", m * 15 + 15);
      engine_effects.push_back({{"class", "Simple Engine"},
                                {"name", "scene " + std::to_string(m)},
                                {"time", {from, to}},
                                {"Transform/Position", {640, 360}},
                                {"Attributes/Model", id},
                                {"Attributes/Camera", 0}});
    }
  }

  json effects = json::array();
  const char* blends[] = {"Normal", "Add", "Lighten", "Normal", "Mult", "Darken"};
  for (int e = 0; e < EFFECT_COUNT; ++e) {
    // As a production runs: three layers all along, the others in turn,
    // about ten on screen at any time.
    json time = {0, "60s"};
    if (e >= 3) {
      // From index 3 on, layers run 10 s each and start every 1.25 s counting from e = 8: layers 3
      // to 8 start at 0, layer 20 runs from 15.00s to 25.00s, layer 42 from 42.50s to 52.50s.
      const double start = std::max(0.0, (e - 8) * 1.25);
      char from[32], to[32];
      std::snprintf(from, sizeof from, "%.2fs", start);
      std::snprintf(to, sizeof to, "%.2fs", start + 10.0);
      time = {from, to};
    }
    // Indices 10, 24 and 38 become shader passes instead of image layers.
    if (e % 14 == 10) {
      effects.push_back({{"class", "ShaderPost"},
                         {"name", "pass " + std::to_string(e)},
                         {"time", time},
                         {"Attributes/Shader", "shader" + std::to_string(e % SHADER_COUNT)}});
      continue;
    }
    // Spread over x 160–1119 and y 120–599 within the 1280 × 720 layout; the keys then move each
    // layer to mirrored positions.
    const float x = 160.0f + static_cast<float>((e * 97) % 960);
    const float y = 120.0f + static_cast<float>((e * 53) % 480);
    json effect = {{"class", "Image"},
                   {"name", "layer " + std::to_string(e)},
                   {"time", time},
                   {"Transform/Position", linear_keys({x, y}, {1280.0f - x, y}, {x, 720.0f - y})},
                   {"Transform/Rotation", linear_keys(0, 30 * (e % 5), -45)},
                   {"Transform/Scale", linear_keys({2.0, 2.0}, {3.0, 2.5}, {1.5, 1.5})},
                   {"Attributes/Image", picture_ids[static_cast<std::size_t>(e * 2) % picture_ids.size()]},
                   {"Attributes/Opacity", linear_keys(0.4, 0.9, 0.6)},
                   {"Attributes/Blend", blends[e % 6]},
                   {"Attributes/Color", linear_keys({1, 1, 1, 1}, {0.8, 0.9, 1, 1}, {1, 0.7, 0.6, 1})}};
    // Every fourth layer from index 1 on gets a mask, the picture after its image in the list.
    if (e % 4 == 1)
      effect["Attributes/ImageMask"] = picture_ids[static_cast<std::size_t>(e * 2 + 1) % picture_ids.size()];
    // Layers 4, 13, 22, 31 and 40 get a shader.
    if (e % 9 == 4) effect["Attributes/Shader"] = "shader" + std::to_string(e % SHADER_COUNT);
    if (e % 6 == 2) effect["Attributes/Offset"] = linear_keys({0, 0}, {64, 32}, {128, 0});
    effects.push_back(effect);
  }
  // Engine scenes follow the 43 effects in the same layer.
  for (json& e : engine_effects) effects.push_back(std::move(e));

  const json description = {{"format", "kelvanto-description"},
                            {"version", 1},
                            {"devices", {"OpenGL Device Driver", "Audio Spectrum"}},
                            {"files", files},
                            {"scene", {{"name", "Synthetic production"}, {"layout", {1280, 720}}, {"length", "60s"}}},
                            {"layers", {{{"name", "Main"}, {"time", {0, "60s"}}, {"effects", effects}}}}};
  // description.json is the builder's input and stays in the cache beside the document.
  const std::string text = description.dump(1);
  if (!write_file(dir / "description.json", std::vector<std::uint8_t>(text.begin(), text.end()), error)) return false;

  PluginClass::FactoryC factory;
  // The factory is filled with the built-in classes before the builder uses it.
  Plugins::register_builtin_classes(factory);
  return Tools::DescriptionBuilderC::build_to_file(factory, dir / "description.json", document, nullptr, error);
}

}  // namespace

fs::path default_cache_dir() {
  // A non-empty KELVANTO_BENCH_DATA overrides the directory fixed at build time.
  if (const char* dir = std::getenv("KELVANTO_BENCH_DATA"); dir && *dir) return dir;
  return KELVANTO_BENCH_DATA_DIR;
}

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return {};
  // Opened at the end, so tellg gives the size; an empty result stands equally for a missing file,
  // a failed read or an empty file.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.tellg()));
  file.seekg(0);
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file) bytes.clear();
  return bytes;
}

bool synthetic_production(const fs::path& cache_dir, SyntheticProductionS& out, std::string& error,
                          SyntheticVariantE variant) {
  const bool engine_scenes = variant == SyntheticVariantE::WITH_ENGINE_SCENES;
  const fs::path dir = cache_dir / (engine_scenes ? ENGINE_VERSION_NAME : VERSION_NAME);
  out.document = dir / "synthetic.kvd";
  std::error_code ec;
  // Builds only when the document is missing; an existing document is reused as it is, whatever
  // else the directory holds.
  if (!fs::is_regular_file(out.document, ec)) {
    std::fprintf(stderr, "Making the synthetic production in %s (once)...\n", dir.c_str());
    if (!make_production(dir, out.document, engine_scenes, error)) return false;
  }
  // This overwrites the error code from is_regular_file, so only a failure of the size query is
  // reported.
  out.document_bytes = fs::file_size(out.document, ec);
  if (ec) {
    error = "cannot read " + out.document.string();
    return false;
  }
  return true;
}

bool stored_pictures(const std::vector<std::uint8_t>& document, StoredPicturesS& out, std::string& error) {
  using namespace FileIO;
  PluginClass::FactoryC factory;
  LoadMemC load(&factory);
  // The whole document is read from memory; the magic check rejects other files.
  if (load.open_memory(document.data(), static_cast<std::uint32_t>(document.size()), DOCUMENT_MAGIC,
                       DOCUMENT_MAGIC_SIZE) != IO_OK) {
    error = "not a document";
    return false;
  }
  const auto read_importer = [&](std::uint32_t id, std::uint32_t) -> int {
    std::uint32_t count = 0;
    // Chunk 0x4000 holds a count, then each PNG file as a size followed by its bytes.
    if (id == 0x4000) {
      load.read_value(count);
      for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t size = 0;
        load.read_value(size);
        std::vector<std::uint8_t> bytes(size);
        if (int r = load.read(bytes.data(), size); r != IO_OK) return r;
        out.png.push_back(std::move(bytes));
      }
    } else if (id == 0x3000) {
      load.read_value(count);
      for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t width = 0, height = 0, size = 0;
        std::uint8_t bpp = 0;
        load.read_value(width);
        load.read_value(height);
        load.read_value(bpp);
        load.read_value(size);
        StoredPicturesS::LzoS block;
        // Computed in 64 bits: 512 × 512 at 24 bits gives 786,432 decoded bytes.
        block.decoded_size = std::uint64_t{width} * height * bpp / 8;
        block.bits_per_pixel = bpp;
        block.bytes.resize(size);
        if (int r = load.read(block.bytes.data(), size); r != IO_OK) return r;
        out.lzo.push_back(std::move(block));
      }
    }
    return IO_OK;
  };
  const int result = for_each_chunk(load, [&](std::uint32_t id, std::uint32_t) -> int {
    // Only 0x1000 chunks, read here as objects, are looked into.
    if (id != 0x1000) return IO_OK;
    std::uint32_t flags = 0, first = 0, second = 0;
    std::int32_t parent = 0;
    std::string name;
    load.read_value(flags);
    load.read_value(parent);
    // Objects with bit 0 of flags set are not read any further.
    if (flags & 1) return IO_OK;
    load.read_value(first);
    load.read_value(second);
    load.read_string(name);
    // Only objects of the PNG import class have their inner chunks walked.
    if (PluginClass::ClassIdC{first, second} != PluginClass::CLASS_PNG_IMPORT) return IO_OK;
    const int r = for_each_chunk(load, read_importer);
    // The inner walk ends with IO_END; turning that into IO_OK lets the outer walk go on.
    return r == IO_END ? IO_OK : r;
  });
  // A complete walk ends with IO_END; any other result is a read error.
  if (result != IO_END) {
    error = "the document's pictures could not be read";
    return false;
  }
  return true;
}

}  // namespace BenchSupport
