#pragma once
// The animated metaball surface a "meta" mesh draws: four balls pulled
// towards the origin and towards each other, whose summed field is
// polygonised on the shared lattice at level 1 and drawn at twice its size.
//
// State is per surface (ball positions and velocities); the lattice is
// borrowed. The balls start at fixed places on the first update and advance
// once per update by the time step, so a pause in drawing pauses them.
#include <array>
#include <vector>

#include "engine/metaball_lattice.h"
#include "foundation/tiva_types/math_types.h"

namespace DemoEngine {

class MetaballSurface {
public:
  static constexpr int BALL_COUNT = 4;
  static constexpr float LEVEL = 1.0f;
  static constexpr float DRAW_SCALE = 2.0f;
  static constexpr float ORIGIN_PULL = 40000.0f;
  static constexpr float MUTUAL_PULL = 20000.0f;
  static constexpr float SOFTENING = 10000.0f;

  struct BallS {
    TivaTypes::Vector3C position;
    TivaTypes::Vector3C velocity;
  };

  // Puts the balls at their starting places at rest.
  void reset();
  // One simulation step of dt seconds: every velocity changes by the pulls
  // computed from the positions before the step, then every position moves
  // by dt times its new velocity. The field centres follow.
  void step(float dt);
  // What a draw does: reset on the first call, step, evaluate the lattice
  // at the field centres and append the surface's triangles to `out`.
  void update(float dt, MetaballLattice& lattice, std::vector<MetaballLattice::VertexS>& out);

  bool is_initialised() const { return initialised_; }
  const BallS& get_ball(int index) const { return balls_[static_cast<std::size_t>(index)]; }
  const std::array<TivaTypes::Vector3C, BALL_COUNT>& get_centres() const { return centres_; }

private:
  bool initialised_ = false;
  std::array<TivaTypes::Vector3C, BALL_COUNT> centres_{};
  std::array<BallS, BALL_COUNT> balls_{};
};

}  // namespace DemoEngine
