#pragma once
// A point-sprite fountain (type code 5). The block stores only its texture
// index; every other setting is fixed. The simulation and drawing belong to
// the OpenGL renderer.
#include <cstdint>

#include "engine/object.h"

namespace DemoEngine {

class Texture;

class Particle : public Object {
public:
  explicit Particle(Scene* scene) : Object(scene, OBJECT_PARTICLE) {}

  int load_record(DaFile& file) override;
  int save_record(DaFile& file) override;

  std::int32_t get_texture_index() const { return texture_index_; }
  // The scene's texture at the stored index; null for -1 or an index
  // outside the texture list.
  Texture* get_texture() const;
  std::int32_t get_particle_count() const { return particle_count_; }

private:
  std::int32_t texture_index_ = -1;
  // The fountain's fixed settings join when it is drawn.
  std::int32_t particle_count_ = 1000;
};

}  // namespace DemoEngine
