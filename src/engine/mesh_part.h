#pragma once
// One drawable piece of a mesh: interleaved vertices and 16-bit triangle
// indices with one material.
//
// A part read from a scene keeps its arrays as stored (compressed, in the
// document's block where it outlives the scene) and decodes them when they
// are first asked for: a part drawn from buffers frees them again once
// they are placed (release_arrays), and after a lost context places them
// again from the stored bytes; a part that is morphed keeps them, since
// morphing reads them every frame. A part given geometry in code keeps it.
//
// Owns its arrays; the material and the gizmo belong to the scene and the
// mesh. Single-threaded: the getters decode in place although const.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/compressed_block.h"
#include "engine/da_file.h"

namespace Composition {
class AutoGizmoC;
}

namespace DemoEngine {

class Shader;

// Bits of the vertex format. Attributes lie in the vertex in the order
// texture coordinate, colour, normal, position, tangent.
enum VertexFormatE : std::uint32_t {
  VF_NORMAL = 0x01,
  VF_POSITION = 0x02,
  VF_TEXCOORD = 0x04,
  VF_COLOR = 0x10,
  VF_TANGENT = 0x20,
  VF_INDEXED = 0x80000000u,
};

class MeshPart {
public:
  // Reads the part record; `what` names the part in messages.
  int load_record(DaFile& file, const std::string& what);
  int save_record(DaFile& file) const;

  // Byte offset of an attribute bit inside the vertex, -1 when the format
  // lacks it; the stride is the sum of the present attributes' sizes.
  static std::int32_t attribute_offset(std::uint32_t format, std::uint32_t attribute);
  static std::int32_t stride(std::uint32_t format);

  std::int32_t get_material_index() const { return material_index_; }
  void set_material_index(std::int32_t index) {
    material_index_ = index;
    material_ = nullptr;
  }
  Shader* get_material() const { return material_; }
  void set_material(Shader* material) { material_ = material; }
  bool is_deferred() const { return deferred_ != 0; }
  // A converter's new part is drawn; only a part read from a block keeps
  // the flag it was stored with.
  void set_deferred(bool deferred) { deferred_ = deferred ? 1 : 0; }
  std::uint8_t get_mesh_flag() const { return mesh_flag_; }
  std::uint32_t get_vertex_format() const { return vertex_format_; }
  std::uint32_t get_vertex_count() const { return vertex_count_; }
  std::uint32_t get_vertex_size() const { return vertex_size_; }
  // The arrays, decoded first if released (a pass over each).
  const std::vector<std::uint8_t>& get_vertices() const { return vertices_.data(); }
  std::uint32_t get_index_count() const { return index_count_; }
  const std::vector<std::uint16_t>& get_indices() const;
  // Frees the decoded arrays where the stored bytes can give them again.
  void release_arrays();
  // Whether a decoded copy of either array is in memory now.
  bool holds_decoded_arrays() const { return vertices_.is_decoded() || (indices_held_ && !indices_.empty()); }
  // Replaces the geometry; the next save compresses the new arrays. A part
  // given geometry in code is meant to be drawn, so this also clears the
  // deferred flag (set until a record is read).
  void set_geometry(std::uint32_t format, std::uint32_t vertex_size, std::uint32_t vertex_count,
                    std::vector<std::uint8_t> vertices, std::vector<std::uint16_t> indices);
  // Whether every index names a vertex; drawing trusts nothing else.
  bool indices_in_range() const;

  Composition::AutoGizmoC* get_gizmo() const { return gizmo_; }
  void set_gizmo(Composition::AutoGizmoC* gizmo) { gizmo_ = gizmo; }

  // Where the arrays went in the scene's buffer pools. `placed` is set by
  // the first draw from buffers, whether or not the part could be placed;
  // `drawable` only when its geometry is sound and both arrays were placed.
  struct PlacementS {
    bool placed = false;
    bool drawable = false;
    std::uint32_t index_buffer = 0;
    std::uint32_t vertex_buffer = 0;
    std::int64_t index_offset = 0;
    std::int64_t vertex_offset = 0;
  };
  const PlacementS& get_placement() const { return placement_; }
  void set_placement(const PlacementS& placement) { placement_ = placement; }
  // The buffers are gone (or the geometry changed): place again on the
  // next draw.
  void forget_placement() { placement_ = PlacementS(); }
  // Whether the arrays can be drawn as indexed triangles without reading
  // outside them: indices and vertices present, every index names a vertex,
  // and the format's attributes fit in the stored vertex size.
  bool has_drawable_geometry() const;

private:
  std::uint8_t mesh_flag_ = 0;
  std::uint8_t deferred_ = 1;
  std::int32_t material_index_ = -1;
  Shader* material_ = nullptr;
  std::uint32_t vertex_format_ = 0;
  std::uint32_t vertex_count_ = 0;
  std::uint32_t vertex_size_ = 0;
  CompressedBlock vertices_;
  std::uint32_t index_count_ = 0;
  // Decoded from index_block_ while not `indices_held_`.
  mutable std::vector<std::uint16_t> indices_;
  mutable bool indices_held_ = true;
  CompressedBlock index_block_;
  Composition::AutoGizmoC* gizmo_ = nullptr;
  PlacementS placement_;
};

}  // namespace DemoEngine
