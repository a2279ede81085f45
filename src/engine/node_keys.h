#pragma once
// Key records of a node's tracks, in scene ticks (ticks per second of the
// scene = ticks per frame × frames per second). They are what the scene
// file stores; the transform gizmo's parameters are built from them.
#include <cstdint>

#include "foundation/tiva_types/math_types.h"

namespace DemoEngine {

class Object;

struct NodeVectorKey {
  std::int32_t time = 0;
  TivaTypes::Vector3C value;
};

struct NodeQuatKey {
  std::int32_t time = 0;
  TivaTypes::QuatC value;
};

struct NodeFloatKey {
  std::int32_t time = 0;
  float value = 0.0f;
};

// A mesh to morph towards. The object is looked up from the index when the
// key is first used; previous/next are indices into the same track (the
// first key's previous and the last key's next are the key itself).
struct NodeMorphKey {
  std::int32_t time = 0;
  std::int32_t object_index = -1;
  Object* object = nullptr;
  std::int32_t previous = 0;
  std::int32_t next = 0;
};

}  // namespace DemoEngine
