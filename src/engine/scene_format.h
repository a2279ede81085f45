#pragma once
// Layout facts of the scene chunk shared by its reader and writer: which
// chunk versions carry which fields, and the least number of bytes each
// kind of record occupies (used to refuse impossible counts before
// allocating).
#include <cstdint>

namespace DemoEngine {

struct SceneFormat {
  static constexpr std::uint32_t CHUNK_SOURCE_NAME = 0x1000;
  static constexpr std::uint32_t CHUNK_SCENE = 0x2000;
  // What this program writes.
  static constexpr std::uint32_t VERSION = 12;
  // Scene chunks of this version or older predate the format and must be
  // converted again.
  static constexpr std::uint32_t LAST_OLD_VERSION = 6;

  static constexpr bool has_up_vector(std::uint32_t v) { return v > 7; }
  static constexpr bool has_full_material(std::uint32_t v) { return v >= 9; }
  static constexpr bool has_morph_track(std::uint32_t v) { return v > 9; }
  static constexpr bool has_root_gizmos(std::uint32_t v) { return v >= 11; }
  static constexpr bool has_visibility_track(std::uint32_t v) { return v >= 12; }

  static constexpr std::uint64_t VECTOR_KEY_BYTES = 4 + 12;
  static constexpr std::uint64_t QUAT_KEY_BYTES = 4 + 16;
  static constexpr std::uint64_t FLOAT_KEY_BYTES = 4 + 4;
  static constexpr std::uint64_t MORPH_KEY_BYTES = 4 + 4;
  // Type code and the shortest object record (a particle's or an empty
  // mesh's four bytes).
  static constexpr std::uint64_t MIN_OBJECT_BYTES = 4 + 4;
  // Chunk header, empty name, flags, parameter count.
  static constexpr std::uint64_t MIN_GIZMO_BYTES = 12 + 2 + 4 + 4;

  static constexpr std::uint64_t material_bytes(std::uint32_t v) {
    return 12 + 6 * 4 + (has_full_material(v) ? 4 + 4 + 12 + 12 : 0);
  }
  // Empty name, no object, no children, empty tracks, current and pivot
  // transforms.
  static constexpr std::uint64_t min_node_bytes(std::uint32_t v) {
    const std::uint64_t tracks = 4 + (has_morph_track(v) ? 1 : 0) + (has_visibility_track(v) ? 1 : 0);
    return 4 + 4 + 4 + tracks * 4 + (3 + 4 + 3 + 1) * 4 + (3 + 4 + 3) * 4;
  }
};

}  // namespace DemoEngine
