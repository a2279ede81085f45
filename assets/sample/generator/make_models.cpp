// Writes the sample production's 3D model:
//
//   kelvanto_make_models OUTPUT_DIRECTORY
//
// One glTF 2.0 file, models/flight.gltf, with everything in it computed
// here (no randomness, so every run writes the same bytes):
// - "Knot": a (2, 3) torus knot, a gold metal, turning about a tilted axis;
// - "metaBlob": a small stand-in mesh; the engine draws a node whose name
//   starts with "meta" as its animated metaball surface instead;
// - "glowSun": a warm point light circling above, drawn as a glow;
// - "partiFountain": a cool point light that spews particles;
// - "Cam": a camera flying a descending arc around the scene, looking at
//   "Cam.Target" (the engine's camera target convention).
// The animation "flight" lasts 8 seconds. Units are the engine's: the
// particles and glows are sized for a scene about 200 units across.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

constexpr double PI = 3.14159265358979323846;
constexpr float SECONDS = 8.0f;

struct Vec3 {
  double x = 0, y = 0, z = 0;
};
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec3 normalised(Vec3 a) {
  const double l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
  return l > 0 ? a * (1.0 / l) : a;
}

// One buffer of little-endian arrays with a view and an accessor each.
class GltfC {
public:
  GltfC() {
    doc_["asset"] = {{"version", "2.0"}, {"generator", "kelvanto_make_models"}};
    doc_["scene"] = 0;
    doc_["scenes"] = ordered_json::array({{{"nodes", ordered_json::array()}}});
  }

  int accessor(const std::vector<float>& values, const char* type, int components, bool bounds) {
    ordered_json a = {{"bufferView", view(values.data(), values.size() * 4)},
                      {"componentType", 5126},
                      {"count", values.size() / static_cast<std::size_t>(components)},
                      {"type", type}};
    if (bounds) {
      std::vector<float> lo(values.begin(), values.begin() + components), hi = lo;
      for (std::size_t i = 0; i < values.size(); ++i) {
        const std::size_t c = i % static_cast<std::size_t>(components);
        lo[c] = std::min(lo[c], values[i]);
        hi[c] = std::max(hi[c], values[i]);
      }
      a["min"] = lo;
      a["max"] = hi;
    }
    return push("accessors", a);
  }
  int indices(const std::vector<std::uint16_t>& values) {
    return push("accessors", {{"bufferView", view(values.data(), values.size() * 2)},
                              {"componentType", 5123},
                              {"count", values.size()},
                              {"type", "SCALAR"}});
  }
  int material(const char* name, std::vector<float> colour, float roughness, float metallic) {
    return push("materials",
                {{"name", name},
                 {"pbrMetallicRoughness",
                  {{"baseColorFactor", colour}, {"metallicFactor", metallic}, {"roughnessFactor", roughness}}}});
  }
  int mesh(const std::vector<float>& positions, const std::vector<float>& normals, const std::vector<float>& uvs,
           const std::vector<std::uint16_t>& list, int material) {
    ordered_json primitive = {{"attributes",
                               {{"POSITION", accessor(positions, "VEC3", 3, true)},
                                {"NORMAL", accessor(normals, "VEC3", 3, false)},
                                {"TEXCOORD_0", accessor(uvs, "VEC2", 2, false)}}},
                              {"indices", indices(list)},
                              {"material", material}};
    return push("meshes", {{"primitives", {primitive}}});
  }
  int light(std::vector<float> colour, float intensity) {
    doc_["extensionsUsed"] = {"KHR_lights_punctual"};
    ordered_json& lights = doc_["extensions"]["KHR_lights_punctual"]["lights"];
    lights.push_back({{"type", "point"}, {"color", colour}, {"intensity", intensity}});
    return static_cast<int>(lights.size()) - 1;
  }
  int node(ordered_json fields) {
    const int n = push("nodes", fields);
    doc_["scenes"][0]["nodes"].push_back(n);
    return n;
  }
  int camera(float yfov, float aspect, float znear, float zfar) {
    return push("cameras",
                {{"type", "perspective"},
                 {"perspective", {{"aspectRatio", aspect}, {"yfov", yfov}, {"zfar", zfar}, {"znear", znear}}}});
  }
  // Linear channels of the one animation, sampled at `times`.
  void channel(int node, const char* path, const std::vector<float>& times, const std::vector<float>& values) {
    if (!doc_.contains("animations"))
      doc_["animations"] = ordered_json::array(
          {{{"name", "flight"}, {"channels", ordered_json::array()}, {"samplers", ordered_json::array()}}});
    ordered_json& a = doc_["animations"][0];
    const bool rotation = std::strcmp(path, "rotation") == 0;
    a["samplers"].push_back({{"input", accessor(times, "SCALAR", 1, true)},
                             {"interpolation", "LINEAR"},
                             {"output", accessor(values, rotation ? "VEC4" : "VEC3", rotation ? 4 : 3, false)}});
    a["channels"].push_back({{"sampler", a["samplers"].size() - 1}, {"target", {{"node", node}, {"path", path}}}});
  }

  bool write(const fs::path& path) const {
    ordered_json out = doc_;
    out["buffers"] = {{{"byteLength", buffer_.size()}, {"uri", "data:application/octet-stream;base64," + base64()}}};
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << out.dump(1) << "\n";
    return static_cast<bool>(file);
  }

private:
  int push(const char* list, ordered_json item) {
    doc_[list].push_back(std::move(item));
    return static_cast<int>(doc_[list].size()) - 1;
  }
  int view(const void* data, std::size_t size) {
    while (buffer_.size() % 4) buffer_.push_back(0);
    const std::size_t offset = buffer_.size();
    buffer_.resize(offset + size);
    std::memcpy(buffer_.data() + offset, data, size);
    return push("bufferViews", {{"buffer", 0}, {"byteLength", size}, {"byteOffset", offset}});
  }
  std::string base64() const {
    static const char* const DIGITS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    const std::size_t n = buffer_.size();
    for (std::size_t i = 0; i < n; i += 3) {
      const std::uint32_t v =
          (std::uint32_t{buffer_[i]} << 16) | (i + 1 < n ? buffer_[i + 1] << 8 : 0) | (i + 2 < n ? buffer_[i + 2] : 0);
      out += DIGITS[(v >> 18) & 63];
      out += DIGITS[(v >> 12) & 63];
      out += i + 1 < n ? DIGITS[(v >> 6) & 63] : '=';
      out += i + 2 < n ? DIGITS[v & 63] : '=';
    }
    return out;
  }

  ordered_json doc_;
  std::vector<std::uint8_t> buffer_;
};

struct MeshDataS {
  std::vector<float> positions, normals, uvs;
  std::vector<std::uint16_t> indices;
  void vertex(Vec3 p, Vec3 n, double u, double v) {
    positions.insert(positions.end(), {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
    normals.insert(normals.end(), {static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z)});
    uvs.insert(uvs.end(), {static_cast<float>(u), static_cast<float>(v)});
  }
};

// A tube around the (p, q) torus knot curve, with a frame that follows the
// curve (tangent, and the curve's own offset from its centre line).
MeshDataS torus_knot(int p, int q, double radius, double tube, int segments, int sides) {
  const auto curve = [&](double t) {
    const double r = radius * (2.0 + std::cos(q * t)) / 3.0;
    return Vec3{r * std::cos(p * t), radius * std::sin(q * t) / 3.0, r * std::sin(p * t)};
  };
  MeshDataS m;
  for (int i = 0; i <= segments; ++i) {
    const double t = 2.0 * PI * i / segments;
    const Vec3 c = curve(t);
    const Vec3 tangent = normalised(curve(t + 1e-3) - curve(t - 1e-3));
    const Vec3 side = normalised(cross(tangent, curve(t + 1e-3) + curve(t - 1e-3) - c * 2.0));
    const Vec3 up = cross(side, tangent);
    for (int j = 0; j <= sides; ++j) {
      const double a = 2.0 * PI * j / sides;
      const Vec3 n = side * std::cos(a) + up * std::sin(a);
      m.vertex(c + n * tube, n, static_cast<double>(i) / segments * 8.0, static_cast<double>(j) / sides);
    }
  }
  for (int i = 0; i < segments; ++i)
    for (int j = 0; j < sides; ++j) {
      const auto at = [&](int a, int b) { return static_cast<std::uint16_t>(a * (sides + 1) + b); };
      // Counter-clockwise seen from outside: the front faces the player keeps.
      m.indices.insert(m.indices.end(),
                       {at(i, j), at(i + 1, j), at(i, j + 1), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  return m;
}

// The metaball node's stored geometry is never drawn; an octahedron gives
// it a part to carry the material and program.
MeshDataS octahedron(double r) {
  MeshDataS m;
  const Vec3 corners[6] = {{r, 0, 0}, {-r, 0, 0}, {0, r, 0}, {0, -r, 0}, {0, 0, r}, {0, 0, -r}};
  for (const Vec3& c : corners) m.vertex(c, normalised(c), 0.5, 0.5);
  m.indices = {0, 2, 4, 4, 2, 1, 1, 2, 5, 5, 2, 0, 4, 3, 0, 1, 3, 4, 5, 3, 1, 0, 3, 5};
  return m;
}

std::vector<float> key_times(int count) {
  std::vector<float> t;
  for (int i = 0; i < count; ++i) t.push_back(SECONDS * static_cast<float>(i) / static_cast<float>(count - 1));
  return t;
}

template <typename F>
std::vector<float> sample(int count, F at) {
  std::vector<float> values;
  for (int i = 0; i < count; ++i) {
    const double s = static_cast<double>(i) / (count - 1);
    for (double v : at(s)) values.push_back(static_cast<float>(v));
  }
  return values;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kelvanto_make_models OUTPUT_DIRECTORY\n");
    return 2;
  }
  const fs::path out = fs::path(argv[1]) / "models";
  std::error_code ec;
  fs::create_directories(out, ec);

  GltfC g;
  const int gold = g.material("Gold", {1.0f, 0.72f, 0.28f, 1.0f}, 0.3f, 1.0f);
  const int blob = g.material("Blob", {0.25f, 0.65f, 1.0f, 1.0f}, 0.2f, 0.0f);

  const MeshDataS knot = torus_knot(2, 3, 34.0, 7.0, 240, 20);
  const int knot_node =
      g.node({{"name", "Knot"}, {"mesh", g.mesh(knot.positions, knot.normals, knot.uvs, knot.indices, gold)}});
  const MeshDataS stand_in = octahedron(1.0);
  // The metaball surface spans some ±240 units of its own; a tenth of that
  // sits beside the knot.
  g.node({{"name", "metaBlob"},
          {"mesh", g.mesh(stand_in.positions, stand_in.normals, stand_in.uvs, stand_in.indices, blob)},
          {"translation", {70, 0, -10}},
          {"scale", {0.1, 0.1, 0.1}}});
  const int sun = g.node(
      {{"name", "glowSun"}, {"extensions", {{"KHR_lights_punctual", {{"light", g.light({1.0f, 0.9f, 0.7f}, 1.3f)}}}}}});
  g.node({{"name", "partiFountain"},
          {"translation", {-70, -15, 0}},
          {"extensions", {{"KHR_lights_punctual", {{"light", g.light({0.35f, 0.55f, 1.0f}, 0.7f)}}}}}});
  const int cam = g.node({{"name", "Cam"}, {"camera", g.camera(0.72f, 16.0f / 9.0f, 1.0f, 2000.0f)}});
  g.node({{"name", "Cam.Target"}, {"translation", {0, 0, 0}}});

  // The knot turns once about a tilted axis.
  constexpr int TURN_KEYS = 9;
  const Vec3 axis = normalised({0.3, 1.0, 0.2});
  g.channel(knot_node, "rotation", key_times(TURN_KEYS), sample(TURN_KEYS, [&](double s) {
              const double half = PI * s;  // a full turn over the animation
              return std::vector<double>{axis.x * std::sin(half), axis.y * std::sin(half), axis.z * std::sin(half),
                                         std::cos(half)};
            }));
  // The sun circles above the scene twice.
  constexpr int ORBIT_KEYS = 33;
  g.channel(sun, "translation", key_times(ORBIT_KEYS), sample(ORBIT_KEYS, [](double s) {
              const double a = 4.0 * PI * s;
              return std::vector<double>{55.0 * std::cos(a), 45.0, 55.0 * std::sin(a)};
            }));
  // The camera sweeps half way round while it comes down and closer.
  constexpr int FLIGHT_KEYS = 17;
  g.channel(cam, "translation", key_times(FLIGHT_KEYS), sample(FLIGHT_KEYS, [](double s) {
              const double a = PI * (0.15 + 0.55 * s);
              const double r = 190.0 - 40.0 * s;
              return std::vector<double>{r * std::cos(a), 80.0 - 65.0 * s, r * std::sin(a)};
            }));

  if (!g.write(out / "flight.gltf")) {
    std::fprintf(stderr, "kelvanto_make_models: cannot write %s\n", (out / "flight.gltf").string().c_str());
    return 1;
  }
  return 0;
}
