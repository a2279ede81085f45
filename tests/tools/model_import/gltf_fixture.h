/*
 * Builds small glTF 2.0 documents in memory for the model tests. Each adding method of GltfFileC
 * appends one entry to a JSON table and returns its index, and later calls pass that index into
 * other entries: accessors into meshes and samplers, materials into meshes, cameras and lights
 * into nodes, nodes into add_child and animation channels. The bytes of every array go into one
 * shared buffer through add_view. text() attaches that buffer as a single base64 data uri at
 * output time, so it always reflects the calls made so far. flight_scene assembles the scene most
 * tests share.
 */
#pragma once
// Small glTF 2.0 files for the model tests, written the way the format
// lays them out: one buffer (embedded as base64), one view and accessor per
// array, nodes, meshes, materials, a camera, punctual lights and
// animations. Only what the tests need.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace TestGltf {

class GltfFileC {
public:
  // Scene 0 starts with an empty node list, so node(..., true) always has a list to append to.
  GltfFileC() {
    doc_ = {{"asset", {{"version", "2.0"}}}, {"scene", 0}, {"scenes", {{{"nodes", nlohmann::json::array()}}}}};
  }

  // Index of a new accessor over floats (`type` "SCALAR", "VEC2", ...).
  int floats(const std::vector<float>& values, const char* type, int components) {
    // The count is the number of whole elements. For example, 8 floats as VEC3 give a count of 2,
    // although the view holds all 32 bytes.
    const int view = add_view(values.data(), values.size() * sizeof(float));
    nlohmann::json a = {{"bufferView", view},
                        {"componentType", 5126},
                        {"count", values.size() / static_cast<std::size_t>(components)},
                        {"type", type}};
    // Only single-component data and VEC3 get bounds. That covers animation times and positions;
    // VEC2 and VEC4 get none.
    if (components == 1 && !values.empty()) {
      float lo = values[0], hi = values[0];
      for (float v : values) lo = std::min(lo, v), hi = std::max(hi, v);
      a["min"] = {lo};
      a["max"] = {hi};
    }
    if (std::string(type) == "VEC3") {
      // The starting values of ±1e30 give way to any real value, and bounds are tracked per
      // component through i % 3. Empty values leave ±1e30 in place.
      float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
      for (std::size_t i = 0; i < values.size(); ++i)
        lo[i % 3] = std::min(lo[i % 3], values[i]), hi[i % 3] = std::max(hi[i % 3], values[i]);
      a["min"] = {lo[0], lo[1], lo[2]};
      a["max"] = {hi[0], hi[1], hi[2]};
    }
    doc_["accessors"].push_back(a);
    return static_cast<int>(doc_["accessors"].size()) - 1;
  }
  int indices(const std::vector<std::uint16_t>& values) {
    // Two bytes per index. Six indices make 12 bytes; three would make 6, and add_view would pad
    // the next view by 2.
    const int view = add_view(values.data(), values.size() * 2);
    doc_["accessors"].push_back(
        {{"bufferView", view}, {"componentType", 5123}, {"count", values.size()}, {"type", "SCALAR"}});
    return static_cast<int>(doc_["accessors"].size()) - 1;
  }
  int material(const std::string& name, const std::vector<float>& base_colour, float roughness, float metallic) {
    doc_["materials"].push_back(
        {{"name", name},
         {"pbrMetallicRoughness",
          {{"baseColorFactor", base_colour}, {"roughnessFactor", roughness}, {"metallicFactor", metallic}}}});
    return static_cast<int>(doc_["materials"].size()) - 1;
  }
  // A triangle mesh with normals and texture coordinates.
  int mesh(const std::vector<float>& positions, const std::vector<float>& normals, const std::vector<float>& uvs,
           const std::vector<std::uint16_t>& index_list, int material_index) {
    // A braced list is evaluated left to right, so the accessors follow this order. In
    // flight_scene they become POSITION 0, NORMAL 1, TEXCOORD_0 2 and indices 3.
    nlohmann::json primitive = {{"attributes",
                                 {{"POSITION", floats(positions, "VEC3", 3)},
                                  {"NORMAL", floats(normals, "VEC3", 3)},
                                  {"TEXCOORD_0", floats(uvs, "VEC2", 2)}}},
                                {"indices", indices(index_list)},
                                {"material", material_index}};
    doc_["meshes"].push_back({{"primitives", {primitive}}});
    return static_cast<int>(doc_["meshes"].size()) - 1;
  }
  int camera(float yfov, float aspect, float znear, float zfar) {
    doc_["cameras"].push_back(
        {{"type", "perspective"},
         {"perspective", {{"yfov", yfov}, {"aspectRatio", aspect}, {"znear", znear}, {"zfar", zfar}}}});
    return static_cast<int>(doc_["cameras"].size()) - 1;
  }
  int point_light(const std::vector<float>& colour, float intensity) {
    // Each light rewrites the same one-entry extensionsUsed list. The returned index is what node
    // takes as `light`.
    doc_["extensionsUsed"] = {"KHR_lights_punctual"};
    doc_["extensions"]["KHR_lights_punctual"]["lights"].push_back(
        {{"type", "point"}, {"color", colour}, {"intensity", intensity}});
    return static_cast<int>(doc_["extensions"]["KHR_lights_punctual"]["lights"].size()) - 1;
  }
  // A node; `fields` may hold mesh, camera, translation, rotation, scale,
  // children. Top-level nodes go into the scene.
  int node(const std::string& name, nlohmann::json fields, bool top_level, int light = -1) {
    // The name given here overwrites any name already in `fields`. A light of -1 leaves the node
    // without one.
    fields["name"] = name;
    if (light >= 0) fields["extensions"]["KHR_lights_punctual"]["light"] = light;
    doc_["nodes"].push_back(fields);
    const int index = static_cast<int>(doc_["nodes"].size()) - 1;
    // Only top-level nodes enter the scene's list; the others are reached only through add_child.
    if (top_level) doc_["scenes"][0]["nodes"].push_back(index);
    return index;
  }
  void add_child(int parent, int child) {
    // operator[] creates the children list on the first call for a parent.
    doc_["nodes"][static_cast<std::size_t>(parent)]["children"].push_back(child);
  }
  // One animation with one channel per (node, path, times, values).
  struct ChannelS {
    int node;
    const char* path;  // "translation", "rotation", "scale"
    std::vector<float> times;
    // A flat list of keyframe values: 3 floats per key for translation and scale, 4 for rotation.
    std::vector<float> values;
  };
  void animation(const std::string& name, const std::vector<ChannelS>& channels) {
    nlohmann::json a = {{"name", name}, {"channels", nlohmann::json::array()}, {"samplers", nlohmann::json::array()}};
    for (const ChannelS& c : channels) {
      const bool rotation = std::string(c.path) == "rotation";
      const int input = floats(c.times, "SCALAR", 1);
      const int output = floats(c.values, rotation ? "VEC4" : "VEC3", rotation ? 4 : 3);
      // Each channel gets its own sampler, and size() - 1 is the sampler just pushed.
      a["samplers"].push_back({{"input", input}, {"output", output}, {"interpolation", "LINEAR"}});
      a["channels"].push_back(
          {{"sampler", a["samplers"].size() - 1}, {"target", {{"node", c.node}, {"path", c.path}}}});
    }
    doc_["animations"].push_back(a);
  }

  std::string text() const {
    // The document is copied so that doc_ never holds a buffers table and later calls can still
    // grow buffer_.
    nlohmann::json out = doc_;
    out["buffers"] = {
        {{"byteLength", buffer_.size()}, {"uri", "data:application/octet-stream;base64," + base64(buffer_)}}};
    return out.dump();
  }
  void write(const std::string& path) const { std::ofstream(path, std::ios::binary) << text(); }

private:
  // Pads the buffer with zeros so that every view starts at a multiple of 4. For example, 48 bytes
  // followed by 6 bytes of indices leave 54, and the next view starts at 56.
  int add_view(const void* data, std::size_t size) {
    while (buffer_.size() % 4) buffer_.push_back(0);
    const std::size_t offset = buffer_.size();
    buffer_.resize(offset + size);
    std::memcpy(buffer_.data() + offset, data, size);
    doc_["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", size}});
    return static_cast<int>(doc_["bufferViews"].size()) - 1;
  }
  static std::string base64(const std::vector<std::uint8_t>& bytes) {
    static const char* const DIGITS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Every three bytes become four digits. Bytes past the end read as 0, and their digits become
    // '='. Two bytes therefore give three digits and one '='.
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
      const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                              (i + 2 < bytes.size() ? bytes[i + 2] : 0);
      out += DIGITS[(n >> 18) & 63];
      out += DIGITS[(n >> 12) & 63];
      out += i + 1 < bytes.size() ? DIGITS[(n >> 6) & 63] : '=';
      out += i + 2 < bytes.size() ? DIGITS[n & 63] : '=';
    }
    return out;
  }

  // The document without its buffers table, which text() adds.
  nlohmann::json doc_;
  // The bytes of every view in order, including the padding.
  std::vector<std::uint8_t> buffer_;
};

// The scene most tests use: a ship (a quad, one material) with a scaled
// child fin, a camera flying along three keys and looking at a target
// node, and a point light named for a glow.
inline GltfFileC flight_scene() {
  GltfFileC g;
  const int hull = g.material("Hull", {0.8f, 0.2f, 0.1f, 1.0f}, 0.3f, 0.0f);
  // Four corners of a unit quad in the z = 0 plane, each with a +z normal, drawn as two triangles
  // (0, 1, 2) and (0, 2, 3).
  const int quad = g.mesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1},
                          {0, 0, 1, 0, 1, 0.25f, 0, 1}, {0, 1, 2, 0, 2, 3}, hull);
  const int ship = g.node("Ship", {{"mesh", quad}, {"translation", {1, 2, 3}}}, true);
  // The inner call runs first, making Fin node 1, which is then attached under Ship (node 0).
  g.add_child(ship, g.node("Fin", {{"scale", {2, 2, 2}}}, false));
  // The camera (index 0) is made before its node, so Cam becomes node 2, followed by Cam.Target at
  // 3 and glowLamp at 4.
  const int cam = g.node("Cam", {{"camera", g.camera(0.8f, 1.5f, 0.5f, 500.0f)}, {"translation", {0, 0, 10}}}, true);
  g.node("Cam.Target", nlohmann::json::object(), true);
  g.node("glowLamp", {{"translation", {5, 5, 5}}}, true, g.point_light({1.0f, 0.5f, 0.25f}, 2.0f));
  // Three translation keys take 9 values and two rotation keys take 8. The times and values
  // accessors follow the mesh's, at indices 4 to 7.
  g.animation("fly", {{cam, "translation", {0.0f, 1.0f, 2.5f}, {0, 0, 10, 10, 0, 10, 10, 5, 10}},
                      {ship, "rotation", {0.0f, 2.5f}, {0, 0, 0, 1, 0, 0.7071068f, 0, 0.7071068f}}});
  return g;
}

}  // namespace TestGltf
