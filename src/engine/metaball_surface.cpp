/*
 * Runs the ball simulation behind a metaball surface and hands the result to the shared lattice.
 * update() places the balls on its first call, advances them one step, evaluates the lattice at
 * the new centres and appends the polygonised surface to the caller's vector.
 */
#include "engine/metaball_surface.h"

namespace DemoEngine {

using TivaTypes::Vector3C;

namespace {

float length_squared(const Vector3C& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

}  // namespace

void MetaballSurface::reset() {
  static const Vector3C START[BALL_COUNT] = {{-70, 10, 0}, {70, 0, 10}, {10, 80, 50}, {-10, -80, 100}};
  for (int i = 0; i < BALL_COUNT; ++i) {
    balls_[static_cast<std::size_t>(i)] = {START[i], {0, 0, 0}};
    centres_[static_cast<std::size_t>(i)] = START[i];
  }
  initialised_ = true;
}

void MetaballSurface::step(float dt) {
  std::array<Vector3C, BALL_COUNT> before;
  // Positions are copied first so that every ball's pulls use the pre-step positions, whatever
  // order the balls are updated in.
  for (std::size_t i = 0; i < BALL_COUNT; ++i) before[i] = balls_[i].position;
  for (std::size_t i = 0; i < BALL_COUNT; ++i) {
    Vector3C& v = balls_[i].velocity;
    const Vector3C& p = before[i];
    // SOFTENING keeps the divisor at least 10000, so the pull stays finite near the origin and is
    // zero at it.
    v = v + p * (-ORIGIN_PULL * dt / (length_squared(p) + SOFTENING));
    for (std::size_t j = 0; j < BALL_COUNT; ++j) {
      if (j == i) continue;
      const Vector3C d = before[j] - p;
      v = v + d * (MUTUAL_PULL * dt / (length_squared(d) + SOFTENING));
    }
  }
  for (std::size_t i = 0; i < BALL_COUNT; ++i) {
    balls_[i].position = balls_[i].position + balls_[i].velocity * dt;
    centres_[i] = balls_[i].position;
  }
}

void MetaballSurface::update(float dt, MetaballLattice& lattice, std::vector<MetaballLattice::VertexS>& out) {
  if (!initialised_) reset();
  step(dt);
  lattice.evaluate(centres_);
  lattice.polygonise(LEVEL, DRAW_SCALE, out);
}

}  // namespace DemoEngine
