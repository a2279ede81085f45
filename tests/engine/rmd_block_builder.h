#pragma once
// Writes engine scene blocks byte by byte for the tests, independently of
// the engine's own writer, and remembers where interesting fields lie so
// that tests can damage them.
//
// The sample scene, in preorder (flat index: name, object):
//   0 "root" -, 1 "Box01" mesh 0, 2 "Camera01" camera 3, 3 "Omni01" omni 1,
//   4 "Spot01" spot 2, 5 "Target01" -, 6 "Fountain01" particle 4
// Box01 and Omni01 and Target01 are children of the root; Camera01 is
// Box01's child, Spot01 Omni01's, Fountain01 Target01's. The camera looks
// at Target01.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fileio/save.h"

namespace EngineTest {

using Bytes = std::vector<std::uint8_t>;

struct SampleOptions {
  std::uint32_t version = 12;
  // Extra nodes hung below Target01 as a single chain.
  int chain_length = 0;
};

struct SampleBlock {
  Bytes bytes;
  // Offsets into `bytes`.
  std::size_t scene_chunk = 0;  // header of the 0x2000 chunk
  std::map<std::string, std::size_t> marks;

  void patch_u32(const std::string& mark, std::uint32_t value);
  // The block with the scene chunk's content cut to `keep` bytes (its size
  // field adjusted).
  Bytes cut_scene(std::size_t keep) const;
  std::size_t scene_content_size() const;
};

SampleBlock build_sample(const SampleOptions& options = {});

// Vertex bytes of the sample mesh's parts.
Bytes sample_vertices(int part);

}  // namespace EngineTest
