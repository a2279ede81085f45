#pragma once
// A point-sprite fountain (type code 5). The block stores only its texture
// index; every other setting is fixed: 1000 particles starting at the
// object's origin with a velocity between (-0.2, 0.8, -0.2) and
// (0.2, 1.0, 0.2) units per update, living 0..100 updates and fading from
// half grey. Updates count draws, not time.
//
// Drawing (particle_render.cpp, first pass) needs a current GL context with
// point parameters and point sprites; without the point-parameter entry
// points the sprites keep the fixed point size. The records are allocated
// on the first draw and kept for the object's life, paid from the scene's
// particle budget; a fountain past it stays undrawn. Random numbers come
// from the process-wide sequence (foundation/random.h).
#include <cstdint>
#include <vector>

#include "engine/object.h"

namespace DemoEngine {

class Texture;

class Particle : public Object {
public:
  static constexpr int PARTICLE_COUNT = 1000;
  // The largest sprite drawn, in pixels.
  static constexpr float MAX_POINT_SIZE = 40.0f;

  struct RecordS {
    bool alive = false;
    std::int32_t age = 0;
    std::int32_t lifetime = 0;
    float position[3] = {0, 0, 0};
    float colour[4] = {0, 0, 0, 0};
    float velocity[3] = {0, 0, 0};
    float colour_change[4] = {0, 0, 0, 0};
  };

  explicit Particle(Scene* scene) : Object(scene, OBJECT_PARTICLE) {}

  void render_first(Node* node) override;
  int load_record(DaFile& file) override;
  int save_record(DaFile& file) override;

  std::int32_t get_texture_index() const { return texture_index_; }
  // The scene's texture at the stored index; null for -1 or an index
  // outside the texture list.
  Texture* get_texture() const;
  std::int32_t get_particle_count() const { return particle_count_; }

  // The simulation without drawing: allocates and spawns every record on
  // the first call (when the scene's budget has room), then moves each by
  // one update.
  void step();
  const std::vector<RecordS>& get_records() const { return records_; }

private:
  void spawn(RecordS& record) const;
  void advance(RecordS& record) const;

  std::int32_t texture_index_ = -1;
  std::int32_t particle_count_ = PARTICLE_COUNT;
  float bounce_ = 0.0f;
  float gravity_[3] = {0, 0, 0};
  float velocity_min_[3] = {-0.2f, 0.8f, -0.2f};
  float velocity_max_[3] = {0.2f, 1.0f, 0.2f};
  float position_min_[3] = {0, 0, 0};
  float position_max_[3] = {0, 0, 0};
  float life_min_ = 0.0f;
  float life_max_ = 100.0f;
  std::vector<RecordS> records_;
  bool out_of_budget_ = false;
};

}  // namespace DemoEngine
