/*
 * Builds the sample scene block through a Writer that wraps a SaveC and records in
 * SampleBlock.marks the offset of each field a test may damage. build_sample writes a 0x1000 chunk
 * with the source file name, then a 0x2000 scene chunk whose version decides which optional fields
 * appear: the node tree in preorder, timing, textures, materials, objects with LZO-compressed
 * vertex and index arrays, and gizmo records. The finished bytes are then changed in place by
 * patch_u32 or shortened by cut_scene, both relying on the stored offsets and the 12-byte chunk
 * header.
 */
#include "engine/rmd_block_builder.h"

#include <cstring>
#include <span>

#include "composition/param_color.h"
#include "composition/param_file.h"
#include "composition/param_float.h"
#include "composition/param_int.h"
#include "composition/param_quat.h"
#include "composition/param_vector2.h"
#include "composition/param_vector3.h"
#include "fileio/lzo_codec.h"

namespace EngineTest {

using namespace Composition;

namespace {

// Every write goes through save_; mark stores the saved data's current size, so a mark names the
// offset of the next field written, and a repeated name keeps the later offset.
class Writer {
public:
  explicit Writer(SampleBlock& block) : block_(block) { save_.begin("", 0); }

  void u32(std::uint32_t v) { save_.write_value(v); }
  void i32(std::int32_t v) { save_.write_value(v); }
  void f32(float v) { save_.write_value(v); }
  void u8(std::uint8_t v) { save_.write_value(v); }
  void floats(std::initializer_list<float> values) {
    for (float v : values) f32(v);
  }
  void name(const std::string& text) {
    u32(static_cast<std::uint32_t>(text.size()));
    save_.write(text.data(), static_cast<std::uint32_t>(text.size()));
  }
  void mark(const std::string& what) { block_.marks[what] = save_.data().size(); }
  // Layout is compressed size, uncompressed size, packed bytes; the blockN mark sits on the first,
  // so offsets 0, 4 and 8 from it hit those two sizes and the stream's start.
  void compressed(const Bytes& data) {
    const auto packed = *FileIO::LzoCodecC::compress(data);
    mark("block" + std::to_string(blocks_++));
    u32(static_cast<std::uint32_t>(packed.size()));
    u32(static_cast<std::uint32_t>(data.size()));
    save_.write(packed.data(), static_cast<std::uint32_t>(packed.size()));
  }
  // A gizmo record with the given parameters, each stored by its own save.
  void gizmo(const std::string& gizmo_name, std::uint32_t flags, const std::vector<ParamI*>& params) {
    // The 0x4000 chunk holds name, flags and parameter count, then per parameter its type, id and
    // name and a sub-chunk numbered upward from 0x4001 holding the parameter's own save.
    save_.begin_chunk(0x4000, 12);
    save_.write_string(gizmo_name);
    u32(flags);
    u32(static_cast<std::uint32_t>(params.size()));
    std::uint32_t id = 0x4001;
    for (ParamI* p : params) {
      mark(gizmo_name + "/" + p->get_name() + "/type");
      u32(p->get_type());
      i32(p->get_id());
      name(p->get_name());
      save_.begin_chunk(id++, 12);
      p->save(&save_);
      save_.end_chunk();
      // Each parameter is released after saving, so callers pass parameters made just for this
      // call.
      Edit::release(p);
    }
    save_.end_chunk();
  }

  FileIO::SaveC save_;

private:
  SampleBlock& block_;
  int blocks_ = 0;
};

// An object of −1 means no object and no type field; children are indexes into the same vector.
struct NodeLayout {
  std::string name;
  std::int32_t object = -1;
  std::uint32_t type = 0;
  std::vector<int> children;
};

}  // namespace

Bytes sample_vertices(int part) {
  // Part 0 is 3 vertices of 32 bytes (96) and part 1 two of 20 (40), matching the counts and
  // strides written for the mesh parts.
  const std::size_t size = part == 0 ? 3 * 32 : 2 * 20;
  Bytes v(size);
  // Byte i is i × 7 + part cut to 8 bits, e.g. part 0 byte 95 is 665 mod 256 = 153.
  for (std::size_t i = 0; i < size; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + static_cast<std::size_t>(part));
  return v;
}

void SampleBlock::patch_u32(const std::string& mark, std::uint32_t value) {
  // Writes four bytes in host order at the mark's offset; marks.at throws for an unknown name.
  std::memcpy(bytes.data() + marks.at(mark), &value, 4);
}

std::size_t SampleBlock::scene_content_size() const { return bytes.size() - scene_chunk - 12; }

Bytes SampleBlock::cut_scene(std::size_t keep) const {
  // The chunk header is 12 bytes with the size at offset 8; the size is rewritten to keep + 12 to
  // match the shortened content, and anything after the chunk is dropped.
  Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(scene_chunk + 12 + keep));
  const auto size = static_cast<std::uint32_t>(keep + 12);
  std::memcpy(cut.data() + scene_chunk + 8, &size, 4);
  return cut;
}

SampleBlock build_sample(const SampleOptions& o) {
  SampleBlock block;
  Writer w(block);
  const std::uint32_t v = o.version;
  auto& s = w.save_;

  s.begin_chunk(0x1000, 12);
  s.write_string("C:\\scenes\\sample.3ds");
  s.end_chunk();

  block.scene_chunk = s.data().size();
  // The scene chunk carries the format version where other chunks pass 12, and that version gates
  // the optional fields below.
  s.begin_chunk(0x2000, v);

  std::vector<NodeLayout> nodes = {
      {"root", -1, 0, {1, 3, 5}}, {"Box01", 0, 1, {2}},     {"Camera01", 3, 4, {}},   {"Omni01", 1, 2, {4}},
      {"Spot01", 2, 3, {}},       {"Target01", -1, 0, {6}}, {"Fountain01", 4, 5, {}},
  };
  // Each link is appended as a child of the node appended before it, starting at Fountain01, so
  // the chain is one straight line.
  for (int i = 0; i < o.chain_length; ++i) {
    nodes.back().children.push_back(static_cast<int>(nodes.size()));
    nodes.push_back({"Chain" + std::to_string(i), -1, 0, {}});
  }

  // Records are nested: children come between the child count and the
  // node's own tracks.
  auto write_node = [&](auto& self, int index) -> void {
    const NodeLayout& n = nodes[static_cast<std::size_t>(index)];
    w.mark("node" + std::to_string(index));
    w.name(n.name);
    w.mark("node" + std::to_string(index) + "/object");
    w.i32(n.object);
    if (n.object >= 0) w.u32(n.type);
    w.mark("node" + std::to_string(index) + "/children");
    w.u32(static_cast<std::uint32_t>(n.children.size()));
    for (int c : n.children) self(self, c);
    const bool box = n.name == "Box01";
    w.mark("node" + std::to_string(index) + "/position keys");
    // Only Box01 gets keys: two position keys at times 0 and 64; every other node's track counts
    // are 0.
    if (box) {
      w.u32(2);
      w.i32(0);
      w.floats({0, 0, 0});
      w.i32(64);
      w.floats({10, 20, 30});
    } else {
      w.u32(0);
    }
    w.u32(box ? 1 : 0);  // rotation
    if (box) {
      w.i32(0);
      w.floats({0, 0, 0.7071068f, 0.7071068f});
    }
    w.u32(0);  // scale
    w.u32(0);  // roll
    // Versions above 9 add one track and 12 and above another; the reader test reads them as morph
    // and visibility.
    if (v > 9) {
      w.u32(box ? 1 : 0);
      if (box) {
        w.i32(0);
        w.i32(0);
      }
    }
    if (v >= 12) {
      w.u32(box ? 1 : 0);
      if (box) {
        w.i32(0);
        w.f32(1.0f);
      }
    }
    // Values derived from the index let tests tell nodes apart, e.g. Box01 (index 1) has position
    // (1, 2, 3) and roll 10.
    const float f = static_cast<float>(index);
    w.floats({f, f + 1, f + 2});  // position
    w.floats({0, 0, 0, 1});       // rotation
    w.floats({1, 1, 1});          // scale
    w.f32(f * 10);                // roll
    w.floats({0.5f, 0, 0});       // pivot position
    w.floats({0, 0, 0, 1});       // pivot rotation
    w.floats({2, 2, 2});          // pivot scale
  };
  write_node(write_node, 0);

  w.u32(1);   // ticks per frame
  w.u32(64);  // frames per second
  w.u32(7);   // reserved
  w.u32(9);
  if (v > 7) w.floats({0, 1, 0});

  w.mark("texture count");
  w.u32(2);
  // Two texture records with stored identifiers 4 and −1.
  w.i32(4);
  w.i32(-1);

  w.mark("material count");
  w.u32(1);
  w.floats({0.1f, 0.2f, 0.3f});
  w.mark("material maps");
  // Slot 0 names texture 0 and slot 4 texture 1; the rest are −1.
  for (std::int32_t map : {0, -1, -1, -1, 1, -1}) w.i32(map);
  if (v >= 9) {
    w.floats({0.5f, 0.7f});
    w.floats({0.4f, 0.5f, 0.6f});
    w.floats({0.7f, 0.8f, 0.9f});
  }
  w.i32(3);  // program file

  w.mark("object count");
  w.u32(5);
  w.mark("object0 type");
  w.u32(1);
  w.mark("part count");
  w.u32(2);
  w.mark("part0 material");
  w.i32(0);
  w.u8(0);
  w.u8(0);
  // Bit 31 set means an index list follows the vertices; part 1's format 0x06 lacks it and gets
  // none.
  w.u32(0x8000000F);
  w.mark("part0 vertex count");
  w.u32(3);
  w.u32(32);
  w.compressed(sample_vertices(0));  // block0
  w.u32(3);
  // Six bytes, read back as the 16-bit indexes 0, 1, 2.
  w.compressed({0, 0, 1, 0, 2, 0});  // block1
  w.i32(-1);
  w.u8(1);
  w.u8(1);
  w.u32(0x06);
  w.u32(2);
  w.u32(20);
  w.compressed(sample_vertices(1));  // block2

  w.u32(2);  // omni
  w.floats({1, 0.5f, 0.25f, 1, 2});
  w.u32(3);  // spot
  w.floats({0.5f, 0.5f, 0.5f, 1, 3});
  w.u32(0xDEADBEEF);
  w.u32(4);  // camera
  w.floats({70, 1, 10000});
  w.mark("camera target");
  // The camera's target, 5, is Target01's flat index.
  w.i32(5);
  w.u32(5);  // particle
  w.i32(0);

  if (v >= 11) {
    w.mark("root gizmo count");
    w.u32(1);
    w.gizmo("Scene Parameters", 0x40,
            {ParamIntC::make(nullptr, {.name = "FramesPerSecond", .id = 0, .value = 64}),
             ParamIntC::make(nullptr, {.name = "TicksPerFrame", .id = 1, .value = 1})});
  }
  // Every node's transform gizmo has Position and Visible plus any extras, with flags 0x41 where
  // the other gizmos use 0x40.
  auto xform = [&](const std::string& node, std::vector<ParamI*> extra) {
    std::vector<ParamI*> params = {
        ParamVector3C::make(nullptr, {.name = "Position", .id = 0, .value = {1, 2, 3}, .increment = 0.1f}),
        ParamFloatC::make(nullptr, {.name = "Visible", .id = 4, .value = 1.0f})};
    params.insert(params.end(), extra.begin(), extra.end());
    w.gizmo(node + "_XForm", 0x41, params);
  };
  xform("Box01", {ParamQuatC::make(nullptr, {.name = "Rotate", .id = 1, .value = {0, 0, 0, 1}, .increment = 0.1f})});
  // Gizmo records follow node preorder, with each mesh's part gizmos and each object's attributes
  // gizmo right after its node's transform gizmo.
  w.mark("part gizmo count");
  w.u32(1);
  w.gizmo("Box01_part_0", 0x40,
          {ParamFileC::make(nullptr, {.name = "KorShaderProgramz", .id = 0, .family = {0x792F02CB, 0x02000001}}),
           ParamFloatC::make(nullptr, {.name = "Shine", .id = 1, .value = 50.0f})});
  xform("Camera01", {ParamFloatC::make(nullptr, {.name = "Roll", .id = 3, .value = 5.0f})});
  w.gizmo("Camera01_Attribs", 0x40, {ParamFloatC::make(nullptr, {.name = "Fov", .id = 0, .value = 70.0f})});
  xform("Omni01", {});
  w.gizmo("Omni01_Attribs", 0x40,
          {ParamColorC::make(nullptr, {.name = "Color", .id = 0, .value = {1, 0.5f, 0.25f, 1}}),
           ParamVector2C::make(nullptr, {.name = "Offset", .id = 9, .value = {3, 4}, .increment = 0.1f})});
  xform("Spot01", {});
  w.gizmo("Spot01_Attribs", 0x40, {});
  xform("Target01", {});
  xform("Fountain01", {});
  for (int i = 0; i < o.chain_length; ++i) xform("Chain" + std::to_string(i), {});

  s.end_chunk();
  block.bytes = s.take();
  return block;
}

}  // namespace EngineTest
