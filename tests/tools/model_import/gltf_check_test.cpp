// The look at a glTF before the model library reads it: what a real model
// may do must pass (the sample models are in model_import_limits_test), and
// a refusal names the element at fault. The hostile files themselves, and
// what they cost without the check, are model_import_limits_test's.
#include "tools/model_import/gltf_check.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using Tools::GltfCheckC;

// One triangle in "tri.bin" (36 bytes), shown by node 0.
json triangle() {
  // The baseline each case edits. Three VEC3 float positions of 12 bytes each make 36 bytes, which
  // exactly fills the view and the stated buffer. That matches the 36 bytes the resolver in check
  // reports for "tri.bin", so the unedited triangle passes.
  return {{"asset", {{"version", "2.0"}}},
          {"scene", 0},
          {"scenes", {{{"nodes", {0}}}}},
          {"nodes", {{{"mesh", 0}}}},
          {"meshes", {{{"primitives", {{{"attributes", {{"POSITION", 0}}}}}}}}},
          {"buffers", {{{"byteLength", 36}, {"uri", "tri.bin"}}}},
          {"bufferViews", {{{"buffer", 0}, {"byteLength", 36}}}},
          {"accessors", {{{"bufferView", 0}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}}}}};
}

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Lays out a binary glTF: a 12-byte header ("glTF", version 2, total length), a JSON chunk, then a
// binary chunk of bin_size zero bytes. Each u32 appends the four bytes of v as the machine stores
// them.
std::vector<std::uint8_t> glb(const json& g, std::uint32_t bin_size) {
  std::string text = g.dump();
  while (text.size() % 4) text += ' ';
  std::string out = "glTF";
  const auto u32 = [&](std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
  u32(2);
  // The total counts the header (12), two chunk headers (8 each), the padded JSON and the binary
  // data. For example, 200 bytes of JSON with bin_size 36 give 12 + 8 + 200 + 8 + 36 = 264.
  u32(static_cast<std::uint32_t>(12 + 8 + text.size() + 8 + bin_size));
  u32(static_cast<std::uint32_t>(text.size()));
  out += "JSON" + text;
  u32(bin_size);
  // The explicit length of 4 keeps the NUL; a plain literal would stop at it and append only three
  // bytes.
  out += std::string("BIN\0", 4) + std::string(bin_size, '\0');
  return bytes(out);
}

// The resolver knows only "tri.bin", at 36 bytes, and returns nullopt for any other uri. It
// reports a size, not contents, so the check can work on stated lengths alone.
bool check(const std::vector<std::uint8_t>& file, std::string& error) {
  const std::map<std::string, std::uint64_t> files = {{"tri.bin", 36}};
  return GltfCheckC::check(
      file,
      [&](const std::string& uri) -> std::optional<std::uint64_t> {
        const auto it = files.find(uri);
        if (it == files.end()) return std::nullopt;
        return it->second;
      },
      error);
}

TEST(GltfCheckTest, WhatRealModelsDoPasses) {
  struct CaseS {
    const char* what;
    std::vector<std::uint8_t> file;
  };
  json padded = triangle();
  // The buffer states 30 bytes against a 36-byte file. The view shrinks to 24 bytes, and 2 VEC3
  // elements fill exactly those 24 bytes.
  padded["buffers"][0]["byteLength"] = 30;  // less than the file holds
  padded["bufferViews"][0]["byteLength"] = 24;
  padded["accessors"][0]["count"] = 2;
  json unused = triangle();
  // Entries nothing shows are never read, broken or not.
  unused["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", 30}, {"byteLength", 1000}});
  unused["accessors"].push_back({{"bufferView", 1}, {"componentType", 5126}, {"count", 30000000}, {"type", "MAT4"}});
  json shared = triangle();
  // A node under two parents is copied under each, as the library does.
  shared["nodes"] = {{{"children", {2}}}, {{"children", {2}}}, {{"mesh", 0}}};
  shared["scenes"][0]["nodes"] = {0, 1};
  json deep = triangle();
  deep["nodes"] = json::array();
  // Nodes 0 to 254 each have node i + 1 as their child, and node 255 holds the mesh: a chain of
  // 256 levels that must pass.
  for (int i = 0; i < 255; ++i) deep["nodes"].push_back({{"children", {i + 1}}});
  deep["nodes"].push_back({{"mesh", 0}});
  json strided = triangle();
  // Two elements 16 bytes apart: 28 of the view's 36 bytes.
  strided["bufferViews"][0]["byteStride"] = 16;
  strided["accessors"][0]["count"] = 2;
  json sparse = triangle();
  // There is no bufferView, so the base data is 1000 zero elements. Two replacement values, 24
  // bytes read from offset 12 of view 0, end exactly at byte 36.
  sparse["accessors"].push_back({{"componentType", 5126},
                                 {"count", 1000},
                                 {"type", "VEC3"},
                                 {"sparse",
                                  {{"count", 2},
                                   {"indices", {{"bufferView", 0}, {"componentType", 5123}}},
                                   {"values", {{"bufferView", 0}, {"byteOffset", 12}}}}}});
  // Naming it as NORMAL makes the sparse accessor reachable, so it is actually checked, unlike the
  // unused entries above.
  sparse["meshes"][0]["primitives"][0]["attributes"]["NORMAL"] = 1;
  json embedded = triangle();
  // The bytes travel inside the uri itself, so the resolver's table of files plays no part.
  embedded["buffers"][0]["uri"] =
      "data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA";
  json binary = triangle();
  // With no uri, the buffer takes the binary chunk; glb supplies exactly its 36 bytes.
  binary["buffers"][0].erase("uri");
  // Tables are objects keyed by id, and references are strings; the node lists its meshes and the
  // accessor carries byteStride.
  const json version1 = {
      {"asset", {{"version", "1.0"}}},
      {"scene", "s"},
      {"scenes", {{"s", {{"nodes", {"a"}}}}}},
      {"nodes", {{"a", {{"children", {"b"}}}}, {"b", {{"meshes", {"m"}}}}}},
      {"meshes", {{"m", {{"primitives", {{{"attributes", {{"POSITION", "p"}}}}}}}}}},
      {"buffers", {{"b0", {{"byteLength", 36}, {"uri", "tri.bin"}}}}},
      {"bufferViews", {{"v", {{"buffer", "b0"}, {"byteLength", 36}}}}},
      {"accessors",
       {{"p", {{"bufferView", "v"}, {"byteStride", 12}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}}}}}};
  const std::vector<CaseS> cases = {
      {"a buffer stating less than its file", bytes(padded.dump())},
      {"a broken view and accessor nothing uses", bytes(unused.dump())},
      {"a node under two parents", bytes(shared.dump())},
      {"a hierarchy 256 deep", bytes(deep.dump())},
      {"interleaved elements", bytes(strided.dump())},
      {"a sparse accessor over zeros", bytes(sparse.dump())},
      {"an embedded buffer", bytes(embedded.dump())},
      {"a binary glTF", glb(binary, 36)},
      {"a glTF 1.0 with tables by id", bytes(version1.dump())},
      {"JSON with a byte order mark", bytes("\xEF\xBB\xBF" + triangle().dump())},
  };
  // Every case must pass, and a failure reports the case name together with the check's own
  // message.
  for (const CaseS& c : cases) {
    std::string error;
    EXPECT_TRUE(check(c.file, error)) << c.what << ": " << error;
  }
}

TEST(GltfCheckTest, ARefusalNamesTheElementAtFault) {
  struct CaseS {
    const char* what;
    json edit;  // merged into the triangle
    const char* message;
  };
  // Each message is matched as a substring. In the skin case, one MAT4 of floats is 16 × 4 = 64
  // bytes against a view of 36. Accessor 0 is repeated because the patch replaces the whole array,
  // and inverseBindMatrices makes accessor 1 reachable. In the image case, view 1 runs to 30 + 10
  // = 40 bytes of 36.
  const std::vector<CaseS> cases = {
      {"a view past its buffer",
       {{"bufferViews", {{{"buffer", 0}, {"byteOffset", 8}, {"byteLength", 36}}}}},
       "bufferViews[0] reaches past the end of its buffer (8 + 36 > 36 bytes)"},
      {"a buffer naming no file",
       {{"buffers", {{{"byteLength", 36}, {"uri", "gone.bin"}}}}},
       "buffers[0].uri: cannot read \"gone.bin\""},
      {"a view of no buffer",
       {{"bufferViews", {{{"buffer", 3}, {"byteLength", 36}}}}},
       "bufferViews[0].buffer: no such buffer"},
      {"an unknown component type",
       {{"accessors", {{{"bufferView", 0}, {"componentType", 5130}, {"count", 3}, {"type", "VEC3"}}}}},
       "accessors[0].componentType: not a type of glTF"},
      {"a negative count",
       {{"accessors", {{{"bufferView", 0}, {"componentType", 5126}, {"count", -3}, {"type", "VEC3"}}}}},
       "accessors[0].count: expected a whole number of at least 0"},
      {"a primitive of no accessor",
       {{"meshes", {{{"primitives", {{{"attributes", {{"POSITION", 7}}}}}}}}}},
       "meshes[0].primitives[0].attributes.POSITION: no such accessor"},
      {"a child that is no node", {{"nodes", {{{"children", {9}}}}}}, "nodes[0].children: names no node"},
      {"a skin's matrices past their view",
       {{"skins", {{{"joints", {0}}, {"inverseBindMatrices", 1}}}},
        {"accessors",
         {{{"bufferView", 0}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}},
          {{"bufferView", 0}, {"componentType", 5126}, {"count", 1}, {"type", "MAT4"}}}}},
       "accessors[1].bufferView: 1 elements (64 bytes from 0) do not fit in bufferViews[0] (36 bytes)"},
      {"a picture's view past its buffer",
       {{"images", {{{"bufferView", 1}, {"mimeType", "image/png"}}}},
        {"bufferViews",
         {{{"buffer", 0}, {"byteLength", 36}}, {{"buffer", 0}, {"byteOffset", 30}, {"byteLength", 10}}}}},
       "bufferViews[1] reaches past the end of its buffer"},
  };
  for (const CaseS& c : cases) {
    json g = triangle();
    // merge_patch replaces arrays as a whole and merges objects key by key, so each edit swaps out
    // entire tables of the triangle.
    g.merge_patch(c.edit);
    std::string error;
    EXPECT_FALSE(check(bytes(g.dump()), error)) << c.what;
    // Matching a fragment rather than the full text ties each case to the element it names, not to
    // the exact wording.
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }
}

}  // namespace
