/*
 * Simulates a particle fountain on the CPU. step() claims the scene's budget once and fills
 * records_ with spawn(). Each later call moves every record by one update through advance(), which
 * also respawns dead records. Only the texture index is read from or written to a block.
 */
#include "engine/particle.h"

#include <algorithm>
#include <cmath>

#include "engine/scene.h"
#include "foundation/random.h"

namespace DemoEngine {

int Particle::load_record(DaFile& file) { return file.read_value(texture_index_); }

int Particle::save_record(DaFile& file) { return file.write_value(texture_index_); }

Texture* Particle::get_texture() const { return get_scene() ? get_scene()->get_texture(texture_index_) : nullptr; }

void Particle::spawn(RecordS& r) const {
  r.alive = true;
  r.age = 0;
  // The lifetime is truncated from a random point between life_min_ and life_max_; with the
  // defaults and a fraction of 0.5 it is 50 updates.
  r.lifetime =
      static_cast<std::int32_t>(std::trunc(life_min_ + (life_max_ - life_min_) * Foundation::RandomC::fraction()));
  for (int a = 0; a < 3; ++a)
    r.position[a] = position_min_[a] + Foundation::RandomC::fraction() * (position_max_[a] - position_min_[a]);
  for (float& c : r.colour) c = 0.5f;
  for (int a = 0; a < 3; ++a)
    r.velocity[a] = velocity_min_[a] + Foundation::RandomC::fraction() * (velocity_max_[a] - velocity_min_[a]);
  // A particle without life dies on its first update, before it changes.
  const float change = r.lifetime > 0 ? -0.5f / static_cast<float>(r.lifetime) : 0.0f;
  // Every channel, alpha included, falls by half over the lifetime: 50 updates give -0.01 each, so
  // 0.5 reaches 0 on the last one.
  for (float& c : r.colour_change) c = change;
}

void Particle::advance(RecordS& r) const {
  if (!r.alive) {
    spawn(r);
    return;
  }
  // Age counts updates, so a lifetime of 50 is moved 50 times, the 51st call marks it dead, and
  // the call after that respawns it.
  if (++r.age > r.lifetime) {
    r.alive = false;
    return;
  }
  for (int a = 0; a < 3; ++a) r.position[a] += r.velocity[a];
  for (int c = 0; c < 4; ++c) r.colour[c] += r.colour_change[c];
  // Below the ground plane the record is mirrored back up and its whole velocity is scaled by
  // bounce_, which at 0 stops it.
  if (r.position[1] < 0.0f) {
    r.position[1] = -r.position[1];
    r.velocity[1] = -r.velocity[1];
    for (float& v : r.velocity) v *= bounce_;
  }
  for (int a = 0; a < 3; ++a) r.velocity[a] -= gravity_[a];
  for (float& c : r.colour) c = std::clamp(c, 0.0f, 1.0f);
}

void Particle::step() {
  if (records_.empty()) {
    if (out_of_budget_) return;
    Scene* scene = get_scene();
    // The fountain slot is claimed before the records, and out_of_budget_ keeps a refused fountain
    // from asking the scene again.
    if (!scene || !scene->claim_fountain() || !scene->claim_particle_records(particle_count_)) {
      out_of_budget_ = true;
      if (scene) scene->report_problem_once(Scene::PROBLEM_PARTICLES, "too many particles in the scene; some stay off");
      return;
    }
    records_.resize(static_cast<std::size_t>(particle_count_));
    for (RecordS& r : records_) spawn(r);
  }
  for (RecordS& r : records_) advance(r);
}

}  // namespace DemoEngine
