#pragma once
// A look at a glTF file (JSON or binary, 1.0 or 2.0) before the model
// library reads it, refusing what would crash it or make it allocate
// without end. The library believes the lengths and counts a file states,
// follows node children by recursion and copies a node once for every path
// that reaches it; so here, on the JSON alone and without allocating from
// any stated number:
// - JSON nesting at most MAX_JSON_NESTING levels;
// - a binary file's chunk lengths inside the file;
// - of what the import uses: every buffer's stated length inside the bytes
//   that are really there (embedded, in the binary chunk, or in the file it
//   names), every view inside its buffer, every accessor (and sparse part)
//   inside its view. Entries nothing uses are never read, so not checked;
// - a node hierarchy without cycles, at most MAX_HIERARCHY_DEPTH deep,
//   and at most MAX_NODE_INSTANCES nodes once shared children are copied
//   out as the import does;
// - what the import will decode (arrays as floats, meshes once per node
//   that shows them) at most DECODE_BASE + DECODE_FACTOR x the bytes read.
// Anything else wrong is left to the library, which says what.
//
// Cost: one parse of the JSON and linear walks over its tables.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Tools {

class GltfCheckC {
public:
  static constexpr int MAX_JSON_NESTING = 128;
  static constexpr std::uint64_t MAX_HIERARCHY_DEPTH = 256;
  static constexpr std::uint64_t MAX_NODE_INSTANCES = 100000;
  static constexpr std::uint64_t DECODE_BASE = std::uint64_t{256} << 20;
  static constexpr std::uint64_t DECODE_FACTOR = 8;

  // The size of the file a buffer's URI names (relative to the model, not
  // yet URI-decoded), or nothing when it cannot be read.
  using FileSizeF = std::function<std::optional<std::uint64_t>(const std::string& uri)>;

  // Whether these bytes are a glTF the check applies to: a binary glTF by
  // its magic, or JSON text in a file named .gltf.
  static bool applies(const std::vector<std::uint8_t>& bytes, const std::string& extension);

  // True when the model may be handed to the library; otherwise false with
  // the reason, naming the element (`buffers[2]`, `nodes[17]`). The bytes
  // read are the file's and those of the buffers it names.
  static bool check(const std::vector<std::uint8_t>& bytes, const FileSizeF& file_size, std::string& error);
};

}  // namespace Tools
