/*
 * Screens a glTF file (text JSON or binary GLB, version 1.0 or 2.0) before the model library reads
 * it, so that broken references, out-of-range byte ranges, cycles, excess depth and outsize
 * decoded data end in a message. check() splits a GLB into its JSON text and binary chunk size,
 * bounds the JSON's nesting, parses it and hands the document to CheckerC. CheckerC::run() walks
 * meshes and the node hierarchy first, then animations, skins and images. Buffers, views and
 * accessors are checked on first reference and their sizes memoized in vectors parallel to the
 * TableS entries, while every size sum saturates and the final decoded total is weighed against an
 * allowance that grows with the bytes of the files read.
 */
#include "tools/model_import/gltf_check.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "foundation/json_nesting.h"

namespace Tools {

namespace {

using json = nlohmann::json;

constexpr std::uint32_t GLB_MAGIC = 0x46546C67;  // "glTF"
// Chunk type words, compared against the little-endian word after each chunk's length.
constexpr std::uint32_t CHUNK_JSON = 0x4E4F534A;
constexpr std::uint32_t CHUNK_BIN = 0x004E4942;
// No array of a real model has a trillion elements; past this the products
// below could overflow.
constexpr std::uint64_t MAX_COUNT = std::uint64_t{1} << 40;
// All bits set: add() and mul() stop here instead of wrapping, so a huge sum still exceeds any
// limit it is compared with.
constexpr std::uint64_t SATURATED = ~std::uint64_t{0};

// Little-endian read of four bytes at `at`; the caller must already know that at + 3 lies inside
// `b`.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}

// Saturating sum: a + b when it fits, else SATURATED, so add(SATURATED - 1, 5) gives SATURATED.
std::uint64_t add(std::uint64_t a, std::uint64_t b) { return a > SATURATED - b ? SATURATED : a + b; }
// Saturating product; the b != 0 test keeps the division defined, and anything times 0 is 0.
std::uint64_t mul(std::uint64_t a, std::uint64_t b) { return b != 0 && a > SATURATED / b ? SATURATED : a * b; }

// Rounds up to whole mebibytes: 1 byte shows as "1 MiB", 1048577 bytes as "2 MiB".
std::string mib(std::uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB"; }

// A key of the file as a message may show it: short, printable.
std::string shown(const std::string& key) {
  std::string out;
  // Keeps the first 40 bytes and turns each byte outside printable ASCII, UTF-8 bytes included,
  // into '?'.
  for (char c : key.substr(0, 40)) out += (c >= 0x20 && c < 0x7F) ? c : '?';
  // A 41-byte key shows as its first 40 plus "...", so a cut is visible in the message.
  return key.size() > 40 ? out + "..." : out;
}

// One of the file's tables: an array (glTF 2.0) or an object by id (1.0).
struct TableS {
  // Entries keep document order in both forms, so a position here is the array index of a 2.0
  // table and the key's place in iteration order of a 1.0 one.
  std::vector<std::pair<std::string, const json*>> items;  // label for messages, entry
  // Filled only for an object-form table: id to position in `items`.
  std::map<std::string, std::size_t> ids;
  bool by_id = false;

  // Resolves a reference by the table's form: an unsigned integer below the size for an array, an
  // existing key for an object. A float such as 1.0, a negative number, or a string against an
  // array table all give nullopt.
  std::optional<std::size_t> find(const json& ref) const {
    if (!by_id && ref.is_number_unsigned() && ref.get<std::uint64_t>() < items.size())
      return static_cast<std::size_t>(ref.get<std::uint64_t>());
    if (by_id && ref.is_string()) {
      const auto it = ids.find(ref.get_ref<const std::string&>());
      if (it != ids.end()) return it->second;
    }
    return std::nullopt;
  }
};

// An absent table, or one that is neither array nor object, comes back empty in array form, so no
// reference into it resolves.
TableS table(const json& doc, const char* name) {
  TableS t;
  const auto it = doc.find(name);
  if (it == doc.end()) return t;
  if (it->is_array()) {
    for (std::size_t i = 0; i < it->size(); ++i)
      t.items.emplace_back(std::string(name) + "[" + std::to_string(i) + "]", &(*it)[i]);
  } else if (it->is_object()) {
    t.by_id = true;
    for (auto e = it->begin(); e != it->end(); ++e) {
      // The id maps to the position the entry takes on the next line.
      t.ids.emplace(e.key(), t.items.size());
      t.items.emplace_back(std::string(name) + "[\"" + shown(e.key()) + "\"]", &e.value());
    }
  }
  return t;
}

// Null counts as absent, and a non-object gives null, so callers can look up members of entries of
// any JSON type without checking first.
const json* member(const json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(name);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

// One pass over a parsed document: the memos and totals fill as it goes, so an instance is meant
// to run once.
class CheckerC {
public:
  CheckerC(const json& doc, std::optional<std::uint64_t> binary_size, const GltfCheckC::FileSizeF& file_size,
           std::uint64_t file_bytes);

  bool run(std::string& error);

private:
  // A whole number of at least 0 in `object.name`, `fallback` when absent.
  bool whole(const json& object, const char* name, const std::string& label, std::uint64_t fallback,
             std::uint64_t& out);
  // The import reads a buffer, view or accessor only when something it
  // imports refers to it, so each is checked on first use (a file with a
  // broken table entry nothing uses still reads, as it always did).
  bool use_buffer(std::size_t index, std::uint64_t& size);
  bool use_view(const json& ref, const std::string& label, std::uint64_t& size);
  bool use_accessor(const json& ref, const std::string& label, std::uint64_t& decoded);
  bool check_accessor(std::size_t index, std::uint64_t& decoded);
  bool check_sparse(const json& sparse, const std::string& label, std::uint64_t count, std::uint64_t element);
  bool fits(const json& view_ref, std::uint64_t offset, std::uint64_t size, const std::string& label,
            const std::string& what);
  bool mesh_bytes(const json& mesh, const std::string& label, std::uint64_t& bytes);
  bool check_other_uses();
  bool check_nodes();

  // doc_ and file_size_ are references: both must outlive the checker, as they do inside check().
  const json& doc_;
  std::optional<std::uint64_t> binary_size_;
  const GltfCheckC::FileSizeF& file_size_;
  // Bytes of the files the model is read from: the main file plus each distinct external buffer
  // file; it scales the decode allowance.
  std::uint64_t read_;
  // The message of the first failure; run() copies it out.
  std::string error_;

  TableS buffers_, views_, accessors_, meshes_;
  // Parallel to the items of buffers_, views_ and accessors_: empty until an entry is first used,
  // then its byte length (for decoded_, the size after widening to 4-byte components).
  std::vector<std::optional<std::uint64_t>> buffer_size_, view_size_, decoded_;
  // Decoded bytes per mesh in meshes_ order; check_nodes() fills it before any node looks a mesh
  // up.
  std::vector<std::uint64_t> mesh_bytes_;
  // External paths already added to read_, so two buffers naming one file count it once.
  std::set<std::string> sized_;
  std::uint64_t decoded_total_ = 0;
};

CheckerC::CheckerC(const json& doc, std::optional<std::uint64_t> binary_size, const GltfCheckC::FileSizeF& file_size,
                   std::uint64_t file_bytes)
    : doc_(doc), binary_size_(binary_size), file_size_(file_size), read_(file_bytes) {
  buffers_ = table(doc_, "buffers");
  views_ = table(doc_, "bufferViews");
  accessors_ = table(doc_, "accessors");
  meshes_ = table(doc_, "meshes");
  // Sized to their tables, so any position TableS::find returns is a valid memo slot.
  buffer_size_.resize(buffers_.items.size());
  view_size_.resize(views_.items.size());
  decoded_.resize(accessors_.items.size());
}

bool CheckerC::whole(const json& object, const char* name, const std::string& label, std::uint64_t fallback,
                     std::uint64_t& out) {
  const json* v = member(object, name);
  // Absent or null gives the fallback and succeeds.
  out = fallback;
  if (!v) return true;
  // Non-negative integers parse as unsigned; a negative integer is neither unsigned nor float, so
  // it falls through to the error.
  if (v->is_number_unsigned()) {
    out = v->get<std::uint64_t>();
    return true;
  }
  if (v->is_number_float()) {
    const double d = v->get<double>();
    // Integral floats such as 12.0 pass; the bound keeps the cast inside uint64_t, whose range
    // ends just above 1.8e19.
    if (d >= 0 && d < 1.8e19 && std::floor(d) == d) {
      out = static_cast<std::uint64_t>(d);
      return true;
    }
  }
  error_ = label + "." + name + ": expected a whole number of at least 0";
  return false;
}

bool CheckerC::use_buffer(std::size_t i, std::uint64_t& size) {
  if (buffer_size_[i]) {
    size = *buffer_size_[i];
    return true;
  }
  const auto& [label, buffer] = buffers_.items[i];
  const json* uri = member(*buffer, "uri");
  std::uint64_t there = 0;
  if (!uri || !uri->is_string()) {
    // The binary chunk: buffer 0 of a 2.0 file, "binary_glTF" of a 1.0 one.
    const auto id = buffers_.ids.find("binary_glTF");
    // A 1.0 buffer is the binary chunk only under the key "binary_glTF", a 2.0 one only at index
    // 0; any other buffer without a string uri, or a binary one in a file without a binary chunk,
    // has 0 bytes there, so a stated length above 0 fails.
    const bool binary = buffers_.by_id ? id != buffers_.ids.end() && id->second == i : i == 0;
    if (binary && binary_size_) there = *binary_size_;
  } else {
    const std::string& text = uri->get_ref<const std::string&>();
    if (text.rfind("data:", 0) == 0) {
      const std::size_t comma = text.find(',');
      // The payload is everything after the first comma; 8 base64 characters allow at most 8 / 4 *
      // 3 + 3 = 9 bytes, 8 plain ones 8.
      const std::size_t payload = comma == std::string::npos ? 0 : text.size() - comma - 1;
      const bool base64 = comma != std::string::npos && text.rfind(";base64", comma) != std::string::npos;
      // At most this much: padding and escapes only make it less.
      there = base64 ? payload / 4 * 3 + 3 : payload;
    } else {
      // The caller's lookup; nullopt fails the check with the shortened path.
      const std::optional<std::uint64_t> file = file_size_(text);
      if (!file) {
        error_ = label + ".uri: cannot read \"" + shown(text) + "\"";
        return false;
      }
      there = *file;
      // insert().second is true only for a path not seen before.
      if (sized_.insert(text).second) read_ = add(read_, *file);
    }
  }
  std::uint64_t stated = 0;
  // An absent byteLength takes the size found there, so it always passes the comparison below.
  if (!whole(*buffer, "byteLength", label, there, stated)) return false;
  if (stated > there) {
    error_ = label + " states " + std::to_string(stated) + " bytes, but only " + std::to_string(there) + " are there";
    return false;
  }
  // Only a buffer that passed is memoized; a failure ends the whole check.
  buffer_size_[i] = size = stated;
  return true;
}

bool CheckerC::use_view(const json& ref, const std::string& label, std::uint64_t& size) {
  const std::optional<std::size_t> v = views_.find(ref);
  if (!v) {
    error_ = label + ": no such buffer view";
    return false;
  }
  if (view_size_[*v]) {
    size = *view_size_[*v];
    return true;
  }
  const auto& [view_label, view] = views_.items[*v];
  const json* buffer_ref = member(*view, "buffer");
  // A view without a buffer member fails the same way as one naming no buffer.
  const std::optional<std::size_t> buffer = buffer_ref ? buffers_.find(*buffer_ref) : std::nullopt;
  if (!buffer) {
    error_ = view_label + ".buffer: no such buffer";
    return false;
  }
  std::uint64_t offset = 0, length = 0, buffer_size = 0;
  if (!whole(*view, "byteOffset", view_label, 0, offset) || !whole(*view, "byteLength", view_label, 0, length) ||
      !use_buffer(*buffer, buffer_size))
    return false;
  // Two comparisons, so offset + length can never overflow: offset 10 and length 20 in a 25-byte
  // buffer fail because 20 > 25 - 10.
  if (offset > buffer_size || length > buffer_size - offset) {
    error_ = view_label + " reaches past the end of its buffer (" + std::to_string(offset) + " + " +
             std::to_string(length) + " > " + std::to_string(buffer_size) + " bytes)";
    return false;
  }
  // The memo holds the view's own length, which later ranges are checked against.
  view_size_[*v] = size = length;
  return true;
}

// True when `size` bytes from `offset` lie inside the view `view_ref` names, after resolving and
// checking that view and its buffer.
bool CheckerC::fits(const json& view_ref, std::uint64_t offset, std::uint64_t size, const std::string& label,
                    const std::string& what) {
  std::uint64_t view_size = 0;
  if (!use_view(view_ref, label, view_size)) return false;
  if (offset > view_size || size > view_size - offset) {
    error_ = label + ": " + what + " (" + std::to_string(size) + " bytes from " + std::to_string(offset) +
             ") do not fit in " + views_.items[*views_.find(view_ref)].first + " (" + std::to_string(view_size) +
             " bytes)";
    return false;
  }
  return true;
}

// Bytes per component for the six component type codes listed; any other code, a non-number or
// absence fails.
bool component_size(const json* type, std::uint64_t& size) {
  if (!type || !type->is_number_unsigned()) return false;
  switch (type->get<std::uint64_t>()) {
    case 5120:
    case 5121: size = 1; return true;
    case 5122:
    case 5123: size = 2; return true;
    case 5125:
    case 5126: size = 4; return true;
    default: return false;
  }
}

// Components per element by type name; a MAT3 of 4-byte components has 9 * 4 = 36-byte elements.
bool component_count(const json* type, std::uint64_t& count) {
  if (!type || !type->is_string()) return false;
  static const std::map<std::string, std::uint64_t> COUNTS = {{"SCALAR", 1}, {"VEC2", 2}, {"VEC3", 3}, {"VEC4", 4},
                                                              {"MAT2", 4},   {"MAT3", 9}, {"MAT4", 16}};
  const auto it = COUNTS.find(type->get_ref<const std::string&>());
  if (it == COUNTS.end()) return false;
  count = it->second;
  return true;
}

bool CheckerC::use_accessor(const json& ref, const std::string& label, std::uint64_t& decoded) {
  const std::optional<std::size_t> a = accessors_.find(ref);
  if (!a) {
    error_ = label + ": no such accessor";
    return false;
  }
  // check_accessor() sets decoded_[*a] on success, so the read below is set on either path.
  if (!decoded_[*a] && !check_accessor(*a, decoded)) return false;
  decoded = *decoded_[*a];
  return true;
}

bool CheckerC::check_accessor(std::size_t index, std::uint64_t& decoded) {
  const auto& [label, accessor] = accessors_.items[index];
  std::uint64_t count = 0, size = 0, components = 0, offset = 0, stride = 0;
  if (!whole(*accessor, "count", label, 0, count) || !whole(*accessor, "byteOffset", label, 0, offset)) return false;
  // With count at most 2^40, stride at most 1024 and at most 16 components of 4 bytes, every
  // product below stays far under 2^64.
  if (count > MAX_COUNT) {
    error_ = label + ".count: " + std::to_string(count) + " elements are more than any model has";
    return false;
  }
  if (!component_size(member(*accessor, "componentType"), size)) {
    error_ = label + ".componentType: not a type of glTF";
    return false;
  }
  if (!component_count(member(*accessor, "type"), components)) {
    error_ = label + ".type: not a type of glTF";
    return false;
  }
  const std::uint64_t element = size * components;
  // Without a bufferView no byte range is checked for the accessor itself.
  if (const json* view = member(*accessor, "bufferView")) {
    // A 1.0 accessor states its own stride; a 2.0 one takes its view's.
    if (!whole(*accessor, "byteStride", label, 0, stride)) return false;
    if (stride == 0) {
      const std::optional<std::size_t> v = views_.find(*view);
      // A view that does not resolve leaves stride 0 here; fits() below then reports the missing
      // view.
      if (v && !whole(*views_.items[*v].second, "byteStride", views_.items[*v].first, 0, stride)) return false;
    }
    // Tightly packed by default: a 4-byte VEC3 gets a stride of 12.
    if (stride == 0) stride = element;
    if (stride > 1024) {
      error_ = label + ": a stride of " + std::to_string(stride) + " bytes is more than any element needs";
      return false;
    }
    // The last element needs only `element` bytes, not a full stride: 100 elements of 12 bytes at
    // stride 16 need 16 * 99 + 12 = 1596 bytes from the offset. An accessor of 0 elements checks
    // no range, not even its view.
    if (count > 0 && !fits(*view, offset, stride * (count - 1) + element, label + ".bufferView",
                           std::to_string(count) + " elements"))
      return false;
  }
  if (const json* sparse = member(*accessor, "sparse"))
    if (!check_sparse(*sparse, label + ".sparse", count, element)) return false;
  // The import hands every component over as a float or a 32-bit index.
  decoded_[index] = decoded = count * components * 4;
  return true;
}

bool CheckerC::check_sparse(const json& sparse, const std::string& label, std::uint64_t count, std::uint64_t element) {
  std::uint64_t replaced = 0;
  if (!whole(sparse, "count", label, 0, replaced)) return false;
  // A sparse accessor replaces at most as many elements as it has, which also keeps the sizes
  // below under the same cap.
  if (replaced > count) {
    error_ = label + ".count: " + std::to_string(replaced) + " replaced elements of only " + std::to_string(count);
    return false;
  }
  const json* indices = member(sparse, "indices");
  const json* values = member(sparse, "values");
  if (!indices || !values || !member(*indices, "bufferView") || !member(*values, "bufferView")) {
    error_ = label + ": expected indices and values, each with a bufferView";
    return false;
  }
  std::uint64_t index_size = 0, index_offset = 0, value_offset = 0;
  if (!component_size(member(*indices, "componentType"), index_size)) {
    error_ = label + ".indices.componentType: not a type of glTF";
    return false;
  }
  if (!whole(*indices, "byteOffset", label + ".indices", 0, index_offset) ||
      !whole(*values, "byteOffset", label + ".values", 0, value_offset))
    return false;
  const std::string n = std::to_string(replaced);
  // Both arrays are tightly packed: 10 replaced 2-byte indices need 20 bytes, 10 values of a
  // 12-byte element 120.
  return fits(*member(*indices, "bufferView"), index_offset, replaced * index_size, label + ".indices.bufferView",
              n + " indices") &&
         fits(*member(*values, "bufferView"), value_offset, replaced * element, label + ".values.bufferView",
              n + " values");
}

// What the import decodes for one mesh: every accessor a primitive uses,
// once for each primitive that uses it.
bool CheckerC::mesh_bytes(const json& mesh, const std::string& label, std::uint64_t& bytes) {
  // Accessors shared between primitives are validated once but counted at each use.
  bytes = 0;
  const auto take = [&](const json& ref, const std::string& where) {
    std::uint64_t decoded = 0;
    if (!use_accessor(ref, where, decoded)) return false;
    bytes = add(bytes, decoded);
    return true;
  };
  const auto take_all = [&](const json* refs, const std::string& where) {
    if (refs && refs->is_object())
      for (auto it = refs->begin(); it != refs->end(); ++it)
        if (!take(it.value(), where + "." + shown(it.key()))) return false;
    return true;
  };
  // A mesh without a primitives array decodes nothing and is not an error.
  const json* primitives = member(mesh, "primitives");
  if (!primitives || !primitives->is_array()) return true;
  for (std::size_t p = 0; p < primitives->size(); ++p) {
    const json& primitive = (*primitives)[p];
    const std::string where = label + ".primitives[" + std::to_string(p) + "]";
    if (!take_all(member(primitive, "attributes"), where + ".attributes")) return false;
    if (const json* indices = member(primitive, "indices"); indices && !take(*indices, where + ".indices"))
      return false;
    // Each morph target is an object of accessor references, read like attributes.
    if (const json* targets = member(primitive, "targets"); targets && targets->is_array())
      for (std::size_t t = 0; t < targets->size(); ++t)
        if (!take_all(&(*targets)[t], where + ".targets[" + std::to_string(t) + "]")) return false;
  }
  return true;
}

// Accessors and views the import reads besides meshes: animation keys,
// skins' matrices, pictures inside the file.
bool CheckerC::check_other_uses() {
  std::uint64_t decoded = 0;
  const TableS animations = table(doc_, "animations");
  for (const auto& [label, animation] : animations.items) {
    const json* samplers = member(*animation, "samplers");
    // 1.0 names its key arrays in "parameters", 2.0 in each sampler.
    if (const json* parameters = member(*animation, "parameters"); parameters && parameters->is_object()) {
      for (auto it = parameters->begin(); it != parameters->end(); ++it) {
        if (!use_accessor(it.value(), label + ".parameters." + shown(it.key()), decoded)) return false;
        // Each reference adds the accessor's decoded size again, even when an earlier one used the
        // same accessor.
        decoded_total_ = add(decoded_total_, decoded);
      }
    } else if (samplers && samplers->is_array()) {
      for (std::size_t s = 0; s < samplers->size(); ++s) {
        for (const char* key : {"input", "output"}) {
          const json* ref = member((*samplers)[s], key);
          if (!ref) continue;
          if (!use_accessor(*ref, label + ".samplers[" + std::to_string(s) + "]." + key, decoded)) return false;
          decoded_total_ = add(decoded_total_, decoded);
        }
      }
    }
  }
  for (const auto& [label, skin] : table(doc_, "skins").items) {
    if (const json* ref = member(*skin, "inverseBindMatrices")) {
      if (!use_accessor(*ref, label + ".inverseBindMatrices", decoded)) return false;
      decoded_total_ = add(decoded_total_, decoded);
    }
  }
  for (const auto& [label, image] : table(doc_, "images").items) {
    std::uint64_t size = 0;
    if (const json* ref = member(*image, "bufferView")) {
      if (!use_view(*ref, label + ".bufferView", size)) return false;
      // An image adds its view's raw byte length, not a decoded size.
      decoded_total_ = add(decoded_total_, size);
    }
  }
  return true;
}

bool CheckerC::check_nodes() {
  // Meshes are sized first, so node lookups below can index mesh_bytes_ by mesh position.
  for (const auto& [label, mesh] : meshes_.items) {
    std::uint64_t bytes = 0;
    if (!mesh_bytes(*mesh, label, bytes)) return false;
    mesh_bytes_.push_back(bytes);
    decoded_total_ = add(decoded_total_, bytes);
  }

  const TableS nodes = table(doc_, "nodes");
  const std::size_t n = nodes.items.size();
  std::vector<std::vector<std::size_t>> children(n);
  // Per node: parent references, copies the import makes, depth in levels (a root is 1), and
  // decoded bytes of the meshes it shows.
  std::vector<std::uint64_t> parents(n, 0), instances(n, 0), depth(n, 1), shown_mesh(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const json& node = *nodes.items[i].second;
    if (const json* list = member(node, "children"); list && list->is_array()) {
      for (const json& ref : *list) {
        const std::optional<std::size_t> child = nodes.find(ref);
        if (!child) {
          // An unresolvable child fails outright, while an unresolvable mesh reference below is
          // just skipped.
          error_ = nodes.items[i].first + ".children: names no node";
          return false;
        }
        children[i].push_back(*child);
        // A node listing the same child twice counts as two parents, so the child gets two copies.
        ++parents[*child];
      }
    }
    // A 2.0 node shows one mesh, a 1.0 node a list of them.
    if (const json* mesh = member(node, "mesh"))
      if (const std::optional<std::size_t> m = meshes_.find(*mesh)) shown_mesh[i] = mesh_bytes_[*m];
    if (const json* list = member(node, "meshes"); list && list->is_array())
      for (const json& ref : *list)
        if (const std::optional<std::size_t> m = meshes_.find(ref)) shown_mesh[i] = add(shown_mesh[i], mesh_bytes_[*m]);
  }
  // Each time a scene lists a node, the import makes its branch again.
  const TableS scenes = table(doc_, "scenes");
  // A node listed by two scenes, or twice by one, starts with two copies.
  for (const auto& entry : scenes.items)
    if (const json* list = member(*entry.second, "nodes"); list && list->is_array())
      for (const json& ref : *list)
        if (const std::optional<std::size_t> node = nodes.find(ref)) instances[*node] = add(instances[*node], 1);

  // Parents before children (a cycle never comes free), counting the
  // copies and depth each node gets on the way.
  std::vector<std::size_t> ready;
  // A node becomes ready once every parent reference to it has been processed.
  std::vector<std::uint64_t> waiting = parents;
  for (std::size_t i = 0; i < n; ++i) {
    if (waiting[i] == 0) {
      // A root no scene lists still makes one copy.
      instances[i] = std::max<std::uint64_t>(instances[i], 1);
      ready.push_back(i);
    }
  }
  std::size_t done = 0;
  std::uint64_t total = 0;
  // `ready` works as a stack; the order among ready nodes does not matter, because a child is
  // pushed only after all its parents have added their copies.
  while (!ready.empty()) {
    const std::size_t i = ready.back();
    ready.pop_back();
    ++done;
    total = add(total, instances[i]);
    // Checked as each node is taken, so the sum stops at the first node past the limit.
    if (total > GltfCheckC::MAX_NODE_INSTANCES) {
      error_ = "the node hierarchy makes more than " + std::to_string(GltfCheckC::MAX_NODE_INSTANCES) +
               " nodes (a node with several parents is copied under each)";
      return false;
    }
    // The engine scene gets its own copy of a mesh for every node showing it.
    decoded_total_ = add(decoded_total_, mul(instances[i], shown_mesh[i]));
    for (const std::size_t c : children[i]) {
      // Copies add down the hierarchy: with A over B and C, both over D, and A listed once, D gets
      // 1 + 1 = 2 copies and everything below D doubles.
      instances[c] = add(instances[c], instances[i]);
      // Depth is the longest path from a root; D above is at depth 3.
      depth[c] = std::max(depth[c], depth[i] + 1);
      if (depth[c] > GltfCheckC::MAX_HIERARCHY_DEPTH) {
        error_ = "the node hierarchy is deeper than " + std::to_string(GltfCheckC::MAX_HIERARCHY_DEPTH) +
                 " levels (at " + nodes.items[c].first + ")";
        return false;
      }
      // Pushed when its last parent reference is processed, so instances[c] is final when it is
      // popped.
      if (--waiting[c] == 0) ready.push_back(c);
    }
  }
  // Nodes on a cycle, and any below one, never reach zero waiting parents and are never taken.
  if (done < n) {
    for (std::size_t i = 0; i < n; ++i) {
      if (waiting[i] == 0) continue;
      // Names the first node, in table order, still waiting.
      error_ = "the node hierarchy has a cycle (through " + nodes.items[i].first + ")";
      return false;
    }
  }
  return true;
}

bool CheckerC::run(std::string& error) {
  // check_nodes() runs first and fills mesh_bytes_; both add to decoded_total_ and stop at their
  // first error.
  const bool ok = check_nodes() && check_other_uses();
  if (!ok) {
    error = error_;
    return false;
  }
  // read_ counts the main file and each external buffer file once; data: URIs and the binary chunk
  // lie inside the main file's bytes.
  const std::uint64_t allowance = add(GltfCheckC::DECODE_BASE, mul(GltfCheckC::DECODE_FACTOR, read_));
  if (decoded_total_ > allowance) {
    error = "the model would decode to " + mib(decoded_total_) + ", more than the " + mib(allowance) +
            " its files allow (meshes count once for every node that shows them)";
    return false;
  }
  return true;
}

}  // namespace

// True for a GLB header, a .gltf extension, or content whose first non-blank character, after an
// optional UTF-8 byte order mark, is '{'.
bool GltfCheckC::applies(const std::vector<std::uint8_t>& bytes, const std::string& extension) {
  if (bytes.size() >= 4 && le32(bytes, 0) == GLB_MAGIC) return true;
  if (extension == ".gltf") return true;
  // The library also tries its glTF reader on JSON it cannot place by name.
  std::size_t i = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) ++i;
  // An empty file, or one of only whitespace, is not taken.
  return i < bytes.size() && bytes[i] == '{';
}

// Finds the JSON text and the binary chunk size, then runs CheckerC; `error` is set only when
// false comes back.
bool GltfCheckC::check(const std::vector<std::uint8_t>& bytes, const FileSizeF& file_size, std::string& error) {
  const char* text = reinterpret_cast<const char*>(bytes.data());
  std::size_t text_size = bytes.size();
  std::optional<std::uint64_t> binary_size;
  if (bytes.size() >= 4 && le32(bytes, 0) == GLB_MAGIC) {
    // 20 bytes hold the 12-byte file header and the two words after it; the JSON text starts at
    // byte 20 in both versions.
    if (bytes.size() < 20) {
      error = "the binary glTF is cut short";
      return false;
    }
    const std::uint32_t version = le32(bytes, 4);
    const std::uint64_t length = le32(bytes, 8);
    // The stated length must cover the 20 bytes and not pass the bytes present; bytes after it are
    // not looked at.
    if (length > bytes.size() || length < 20) {
      error = "the binary glTF states " + std::to_string(length) + " bytes, but the file has " +
              std::to_string(bytes.size());
      return false;
    }
    const std::uint64_t content = le32(bytes, 12);
    // length - 20 cannot underflow, since length is at least 20 here.
    if (content > length - 20) {
      error = "the binary glTF's JSON chunk states " + std::to_string(content) + " bytes, past the file's end";
      return false;
    }
    text = reinterpret_cast<const char*>(bytes.data()) + 20;
    text_size = content;
    if (version == 1) {
      // In version 1 everything after the JSON text up to `length` is the binary body.
      binary_size = length - 20 - content;
    } else if (version == 2) {
      if (le32(bytes, 16) != CHUNK_JSON) {
        error = "the binary glTF does not start with its JSON chunk";
        return false;
      }
      // Chunks start on 4-byte boundaries.
      const std::uint64_t next = 20 + (content + 3) / 4 * 4;
      // 5 bytes of JSON pad to 8, so the next chunk header is at 28; it counts only if its 8-byte
      // header lies within `length` and its type is binary, otherwise the file has no binary
      // chunk.
      if (next + 8 <= length && le32(bytes, static_cast<std::size_t>(next) + 4) == CHUNK_BIN) {
        const std::uint64_t stated = le32(bytes, static_cast<std::size_t>(next));
        // Compared against the room after that header, so no sum of header fields can overflow.
        if (stated > length - next - 8) {
          error = "the binary glTF's binary chunk states " + std::to_string(stated) + " bytes, but the file has " +
                  std::to_string(length - next - 8) + " after it";
          return false;
        }
        binary_size = stated;
      }
    } else {
      error = "binary glTF version " + std::to_string(version) + " is not one the model reader knows";
      return false;
    }
  }
  // Nesting is bounded on the raw text before parse() builds the tree.
  if (Foundation::json_too_deep({text, text_size}, MAX_JSON_NESTING)) {
    error = "the glTF's JSON nests more than " + std::to_string(MAX_JSON_NESTING) + " levels deep";
    return false;
  }
  // With exceptions off, a syntax error gives a discarded value instead of throwing.
  const json doc = json::parse(text, text + text_size, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    error = "the glTF is not a JSON object";
    return false;
  }
  // bytes.size() seeds read_; for a GLB it counts the whole file, bytes past `length` included.
  CheckerC checker(doc, binary_size, file_size, bytes.size());
  return checker.run(error);
}

}  // namespace Tools
