/*
 * Handles the on-disk record, byte layout and draw checks of a mesh part. load_record reads the
 * header fields, then the vertex block and, when VF_INDEXED is set, the index block, and then
 * drops the decoded copies. get_indices decodes the indices on demand into the mutable cache.
 * set_geometry replaces both arrays and clears the placement. has_drawable_geometry checks sizes
 * and index ranges before any draw.
 */
#include "engine/mesh_part.h"

#include <cstring>

namespace DemoEngine {

using FileIO::IO_OK;

namespace {

struct AttributeS {
  std::uint32_t bit;
  std::int32_t bytes;
};
// In the order they lie in the vertex.
constexpr AttributeS ATTRIBUTES[] = {
    {VF_TEXCOORD, 8}, {VF_COLOR, 12}, {VF_NORMAL, 12}, {VF_POSITION, 12}, {VF_TANGENT, 12},
};

}  // namespace

// Absent bits are skipped without adding bytes. For example, with texcoord, normal and position,
// position lies at 8 + 12 = 20; an attribute not in the format never matches, so the result is -1.
std::int32_t MeshPart::attribute_offset(std::uint32_t format, std::uint32_t attribute) {
  std::int32_t offset = 0;
  for (const AttributeS& a : ATTRIBUTES) {
    if (!(format & a.bit)) continue;
    if (a.bit == attribute) return offset;
    offset += a.bytes;
  }
  return -1;
}

// For texcoord, normal and position the stride is 8 + 12 + 12 = 32.
std::int32_t MeshPart::stride(std::uint32_t format) {
  std::int32_t total = 0;
  for (const AttributeS& a : ATTRIBUTES)
    if (format & a.bit) total += a.bytes;
  return total;
}

int MeshPart::load_record(DaFile& file, const std::string& what) {
  file.read_value(material_index_);
  file.read_value(deferred_);
  file.read_value(mesh_flag_);
  file.read_value(vertex_format_);
  file.read_value(vertex_count_);
  int r = file.read_value(vertex_size_);
  if (r != IO_OK) return r;
  material_ = nullptr;
  // The product is taken in 64 bits so that 65536 vertices of 65536 bytes give 2^32, not a wrapped
  // 0.
  const std::uint64_t vertex_bytes = std::uint64_t{vertex_count_} * vertex_size_;
  if (vertex_bytes != 0) {
    if (r = vertices_.read(file, vertex_bytes, what + " vertices"); r != IO_OK) return r;
  } else {
    vertices_.set_data({});
  }
  // The index state is reset first, so a part without VF_INDEXED ends with zero indices and an
  // empty held array.
  index_count_ = 0;
  indices_.clear();
  indices_held_ = true;
  index_block_.set_data({});
  if (vertex_format_ & VF_INDEXED) {
    if (r = file.read_value(index_count_); r != IO_OK) return r;
    // Each index takes two bytes, so 300 indices read 600.
    if (r = index_block_.read(file, std::uint64_t{index_count_} * 2, what + " indices"); r != IO_OK) return r;
    // With nothing held, the next get_indices decodes from index_block_.
    indices_held_ = false;
  }
  // Both arrays decoded (which checked them); they are decoded again when
  // drawn, so a scene's arrays are not all kept decoded from its load on.
  release_arrays();
  return IO_OK;
}

const std::vector<std::uint16_t>& MeshPart::get_indices() const {
  if (indices_held_) return indices_;
  // If decoding fails, the cache stays empty; has_drawable_geometry's size check then fails and
  // the part is not drawn.
  indices_.resize(index_count_);
  if (!index_block_.decode_into({reinterpret_cast<std::uint8_t*>(indices_.data()), std::size_t{index_count_} * 2}))
    indices_.clear();
  indices_held_ = true;
  return indices_;
}

void MeshPart::release_arrays() {
  vertices_.release();
  index_block_.release();
  // The indices are dropped only when the block can decode them again; otherwise the held copy is
  // the only one.
  if (index_block_.keeps_stored_bytes() && indices_held_) {
    std::vector<std::uint16_t>().swap(indices_);
    indices_held_ = false;
  }
}

int MeshPart::save_record(DaFile& file) const {
  file.write_value(material_index_);
  file.write_value(deferred_);
  file.write_value(mesh_flag_);
  file.write_value(vertex_format_);
  file.write_value(vertex_count_);
  int r = file.write_value(vertex_size_);
  // Vertex bytes are written only when the product is nonzero, matching what load_record reads.
  if (std::uint64_t{vertex_count_} * vertex_size_ != 0) r = vertices_.write(file);
  if (vertex_format_ & VF_INDEXED) {
    file.write_value(index_count_);
    r = index_block_.write(file);
  }
  return r;
}

void MeshPart::set_geometry(std::uint32_t format, std::uint32_t vertex_size, std::uint32_t vertex_count,
                            std::vector<std::uint8_t> vertices, std::vector<std::uint16_t> indices) {
  vertex_format_ = format;
  vertex_size_ = vertex_size;
  vertex_count_ = vertex_count;
  vertices_.set_data(std::move(vertices));
  index_count_ = static_cast<std::uint32_t>(indices.size());
  std::vector<std::uint8_t> index_bytes(indices.size() * 2);
  if (!indices.empty()) std::memcpy(index_bytes.data(), indices.data(), index_bytes.size());
  index_block_.set_data(std::move(index_bytes));
  indices_ = std::move(indices);
  indices_held_ = true;
  deferred_ = 0;
  // The next draw places the new arrays.
  forget_placement();
}

bool MeshPart::has_drawable_geometry() const {
  const std::int32_t vertex_stride = stride(vertex_format_);
  // A stride of 32 with a vertex size of 28 fails this check, since the attribute reads would run
  // past each vertex.
  return vertex_count_ > 0 && index_count_ > 0 && vertex_stride > 0 &&
         static_cast<std::uint32_t>(vertex_stride) <= vertex_size_ &&
         vertices_.data().size() == std::uint64_t{vertex_count_} * vertex_size_ &&
         get_indices().size() == index_count_ && indices_in_range();
}

bool MeshPart::indices_in_range() const {
  for (std::uint16_t i : get_indices())
    if (i >= vertex_count_) return false;
  return true;
}

}  // namespace DemoEngine
