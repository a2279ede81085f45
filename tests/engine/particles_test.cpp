// The engine's random sequence, light particle streams, the light modes
// and flash keys, and the particle fountain's simulation, without a
// context.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "composition/param_float.h"
#include "composition/param_int.h"
#include "engine/engine_test_scenes.h"
#include "engine/light.h"
#include "engine/particle.h"
#include "engine/scene.h"
#include "foundation/random.h"

namespace {

using namespace DemoEngine;
using namespace Composition;

// Pins the first four values after a reset and ties fraction to next divided by 32767; the
// particle tests below compute their expected lives, velocities and colours from these same
// numbers.
TEST(EngineRandom, SequenceFromStateOne) {
  Foundation::RandomC::reset();
  EXPECT_EQ(Foundation::RandomC::next(), 41);
  EXPECT_EQ(Foundation::RandomC::next(), 18467);
  EXPECT_EQ(Foundation::RandomC::next(), 6334);
  EXPECT_EQ(Foundation::RandomC::next(), 26500);
  Foundation::RandomC::reset();
  EXPECT_FLOAT_EQ(Foundation::RandomC::fraction(), 41.0f / 32767.0f);
  // Every value stays in 0..32767 and fractions in [0, 1].
  int largest = 0;
  // Only the top of the range is checked: after a hundred thousand draws the largest value must be
  // exactly 32767, so a narrower or wider range fails.
  for (int i = 0; i < 100000; ++i) largest = std::max(largest, Foundation::RandomC::next());
  EXPECT_EQ(largest, 32767);
}

// Scene and composition both run at 100 ticks per second, which is why a frame 50 ticks after the
// last takes 50 life units and 50 velocities in the tests below.
struct StreamFixture {
  Scene scene;
  Node* node = nullptr;
  Light* light = nullptr;
  explicit StreamFixture(const std::string& name = "parti01") {
    scene.set_time_base(1, 100);
    scene.set_composition_ticks_per_second(100);
    scene.set_debug_output({});
    // The default name "parti01" makes the omni a particle-emitting light; its position (5, 6, 7)
    // is where new particles are checked to appear.
    node = EngineTest::add_omni(scene, name, {5, 6, 7}, {1, 1, 1, 1});
    scene.link_objects();
    // set() reaches parameters through the light's attributes gizmo, so the fixture links objects
    // and attaches gizmos before any test calls it.
    scene.attach_gizmos();
    light = static_cast<Light*>(node->get_object());
  }
  template <typename P, typename V>
  void set(std::int32_t id, V value) {
    // The cast is static, so P must be the parameter's real class for that id; the value goes in
    // at time 0.
    static_cast<P*>(light->get_attributes_gizmo()->get_param_by_id(id))->set_value(0, value);
  }
  // One frame at composition time t: the render's time step, then the
  // evaluation that moves the particles by it.
  void frame(std::int32_t t) {
    scene.set_current_time(t);
    // The step update applies is the gap since the previous frame: 0 to 50 moves particles by 50,
    // while 50 to 500 exceeds a second and moves nothing.
    scene.advance_render_time();
    scene.update(t);
  }
};

TEST(LightParticles, SpawnAtTheNodeAndMoveByTheTimeStep) {
  StreamFixture f;
  f.set<ParamIntC>(LIGHT_PARTICLE_COUNT, 100);
  f.set<ParamIntC>(LIGHT_PARTICLE_MIN_AGE, 50);
  f.set<ParamIntC>(LIGHT_PARTICLE_MAX_AGE, 200);
  f.set<ParamFloatC>(LIGHT_SPEW_SPEED, 0.5f);
  // Resetting right before the first frame makes particle 0 draw exactly the values pinned by
  // EngineRandom.
  Foundation::RandomC::reset();
  f.frame(0);
  ASSERT_EQ(f.light->get_active_particle_count(), 100);
  const auto& particles = f.light->get_particles();
  ASSERT_EQ(particles.size(), 5000u) << "all records at once, the first time the light emits";

  // The first particle takes the sequence's first fractions: life, then
  // velocity x, y, z, then the three colour factors.
  const float fractions[7] = {41, 18467, 6334, 26500, 19169, 15724, 11478};
  const Light::ParticleS& first = particles[0];
  // Life is fraction × max age + min age: 41 / 32767 × 200 + 50 ≈ 50.25.
  EXPECT_FLOAT_EQ(first.initial_life, fractions[0] / 32767.0f * 200.0f + 50.0f);
  EXPECT_FLOAT_EQ(first.life, first.initial_life) << "a step of 0 takes no life";
  for (int a = 0; a < 3; ++a) {
    // Velocity is (fraction − 0.5) × spew speed, e.g. x = (18467 / 32767 − 0.5) × 0.5 ≈ 0.032;
    // colour is the plain fraction.
    EXPECT_FLOAT_EQ(first.velocity[a], (fractions[1 + a] / 32767.0f - 0.5f) * 0.5f);
    EXPECT_FLOAT_EQ(first.colour[a], fractions[4 + a] / 32767.0f);
  }
  for (int i = 0; i < 100; ++i) {
    const Light::ParticleS& p = particles[static_cast<std::size_t>(i)];
    EXPECT_GE(p.initial_life, 50.0f);
    EXPECT_LE(p.initial_life, 250.0f) << "the maximum age is a span added to the minimum";
    EXPECT_EQ(p.position[0], 5.0f);
    EXPECT_EQ(p.position[2], 7.0f);
  }
  EXPECT_EQ(particles[100].initial_life, 0.0f) << "records past the count are untouched";

  // Half a second later: 50 life units gone, each particle 50 velocities on.
  const Light::ParticleS before = first;
  f.frame(50);
  // With a step of 50 the life drops by exactly 50 and each coordinate gains 50 × velocity.
  EXPECT_FLOAT_EQ(particles[0].life, before.life - 50.0f);
  for (int a = 0; a < 3; ++a)
    EXPECT_FLOAT_EQ(particles[0].position[a], before.position[a] + 50.0f * before.velocity[a]);

  // A step of more than a second is a jump, not motion.
  const Light::ParticleS held = particles[0];
  // From 50 to 500 the step is 450 ticks, above the 100 of one second here, so life and position
  // stay where they were.
  f.frame(500);
  EXPECT_FLOAT_EQ(particles[0].life, held.life);
  EXPECT_FLOAT_EQ(particles[0].position[1], held.position[1]);
}

TEST(LightParticles, SpentParticlesRespawnAndCountsAreClamped) {
  StreamFixture f;
  f.set<ParamIntC>(LIGHT_PARTICLE_MIN_AGE, 10);
  // A maximum age of 0 adds no random span, so every life is exactly the minimum of 10.
  f.set<ParamIntC>(LIGHT_PARTICLE_MAX_AGE, 0);
  const struct {
    std::int32_t count;
    int active;
  } cases[] = {{-3, 0}, {0, 0}, {7, 7}, {5000, 5000}, {9000, 5000}};
  for (const auto& c : cases) {
    f.set<ParamIntC>(LIGHT_PARTICLE_COUNT, c.count);
    f.frame(0);
    EXPECT_EQ(f.light->get_active_particle_count(), c.active) << c.count;
  }
  // Lives of exactly 10 units: gone after 0.1 s, born again at the node.
  f.set<ParamIntC>(LIGHT_PARTICLE_COUNT, 3);
  f.frame(0);
  f.frame(20);
  // The spent particle is not replaced during the frame that empties it, so its life shows the
  // overshoot.
  EXPECT_FLOAT_EQ(f.light->get_particles()[0].life, -10.0f) << "20 units taken from a life of 10";
  f.frame(40);
  // The respawn happens on the next frame before its step is taken, so the new life of 10 drops to
  // −10 again.
  EXPECT_FLOAT_EQ(f.light->get_particles()[0].life, -10.0f) << "respawned with 10, then 20 taken again";
  EXPECT_FLOAT_EQ(f.light->get_particles()[0].initial_life, 10.0f);
}

TEST(LightParticles, ModesFollowCaseSensitivePrefixes) {
  const struct {
    const char* name;
    Light::ModeE mode;
  } cases[] = {{"parti01", Light::ModeE::PARTICLES}, {"Parti01", Light::ModeE::NONE}, {"glow", Light::ModeE::GLOW},
               {"Glow01", Light::ModeE::NONE},       {"flash12", Light::ModeE::GLOW}, {"flare7", Light::ModeE::GLOW},
               {"part", Light::ModeE::NONE},         {"Omni01", Light::ModeE::NONE}};
  // Matching is case-sensitive on the prefix: "Parti01" and "Glow01" fall to NONE, and "part" is
  // shorter than the particle prefix.
  for (const auto& c : cases) EXPECT_EQ(Light::mode_of(c.name), c.mode) << c.name;
}

TEST(LightParticles, FlashLightsRiseHoldAndFallFromTheirFrame) {
  // Scene frame 12 at 30 frames per second in a composition of 60 ticks
  // per second starts at composition tick 24.
  Scene scene;
  scene.set_time_base(1, 30);
  scene.set_composition_ticks_per_second(60);
  scene.set_debug_output({});
  Node* node = EngineTest::add_omni(scene, "flash12", {0, 0, 0}, {1, 1, 1, 1});
  scene.link_objects();
  scene.attach_gizmos();
  ParamI* glow = static_cast<Light*>(node->get_object())->get_attributes_gizmo()->get_param_by_id(LIGHT_GLOW_SIZE);
  ASSERT_TRUE(glow->get_flags() & PARAM_ANIMATED);
  ControllerC* keys = glow->get_controller();
  ASSERT_EQ(keys->get_key_count(), 5);
  // Keys are 60 ticks, one composition second, apart from the start tick 24: glow rises from 0 to
  // 100 in one second, holds for one, falls in one and stays at 0.
  const std::int32_t times[5] = {24, 84, 144, 204, 264};
  const float values[5] = {0, 100, 100, 0, 0};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(keys->get_key(k)->get_time(), times[k]);
    EXPECT_FLOAT_EQ(static_cast<ParamFloatC*>(glow)->get_float(times[k]), values[k]);
  }
  EXPECT_EQ(static_cast<Light*>(node->get_object())->get_attributes_gizmo()->get_param_by_id(LIGHT_PARTICLE_COUNT),
            nullptr)
      << "only parti lights get the stream settings";
}

TEST(ParticleFountain, SpawnsOnTheFirstStepAndDiesBeforeChanging) {
  Scene scene;
  auto* fountain = static_cast<Particle*>(scene.add_object(std::make_unique<Particle>(&scene)));
  Foundation::RandomC::reset();
  // The first step spawns all 1000 records and updates each once, which is why every live record
  // is at age 1.
  fountain->step();
  const auto& records = fountain->get_records();
  ASSERT_EQ(records.size(), 1000u);
  int dead = 0;
  for (const Particle::RecordS& r : records) {
    ASSERT_GE(r.lifetime, 0);
    ASSERT_LT(r.lifetime, 101);
    if (r.lifetime == 0) {
      ++dead;
      EXPECT_FALSE(r.alive) << "a lifetime of 0 dies on its first update";
      EXPECT_EQ(r.colour[0], 0.5f) << "before its colour changes";
      continue;
    }
    EXPECT_TRUE(r.alive);
    EXPECT_EQ(r.age, 1);
    // Alpha starts at 0.5 and loses 0.5 / lifetime per update; a lifetime of 50 gives 0.49 after
    // one update.
    EXPECT_FLOAT_EQ(r.colour[3], 0.5f - 0.5f / static_cast<float>(r.lifetime));
    EXPECT_GE(r.position[1], 0.8f) << "one update of an upward start velocity";
    EXPECT_LE(std::abs(r.position[0]), 0.2f);
  }
  // About 10 zeros are expected among 1000 records; the band 1..39 leaves room around that
  // estimate without pinning an exact count.
  EXPECT_GT(dead, 0) << "about one in a hundred lifetimes truncates to 0";
  EXPECT_LT(dead, 40);

  // A dead record is born again on the next step, at age 0.
  const auto first_dead = std::find_if(records.begin(), records.end(), [](const auto& r) { return !r.alive; });
  const auto index = static_cast<std::size_t>(first_dead - records.begin());
  // On this later step the dead record is respawned and left at age 0.
  fountain->step();
  EXPECT_TRUE(records[index].alive);
  EXPECT_EQ(records[index].age, 0);
}

// Every emitting light takes its 5000 records from the scene's budget of a
// million: the two hundred and first stays dark instead of growing memory
// without bound.
TEST(LightParticles, EmittingLightsShareTheScenesBudget) {
  Scene scene;
  scene.set_time_base(1, 100);
  scene.set_composition_ticks_per_second(100);
  scene.set_debug_output({});
  // The +1 makes exactly one light more than the budget covers.
  const int lights = static_cast<int>(Scene::MAX_PARTICLE_RECORDS / Light::MAX_PARTICLES) + 1;
  for (int i = 0; i < lights; ++i) EngineTest::add_omni(scene, "parti" + std::to_string(i), {0, 0, 0}, {1, 1, 1, 1});
  scene.link_objects();
  scene.attach_gizmos();
  // One update at time 0 lets every light try to claim its records; the test counts dark lights
  // rather than naming which one stays dark.
  scene.update(0);
  int emitting = 0;
  for (int i = 1; i < scene.get_node_count(); ++i) {
    const auto* light = static_cast<const Light*>(scene.get_node(i)->get_object());
    if (light->get_active_particle_count() > 0) ++emitting;
    // A light that cannot claim records must hold none, not a full array with zero active.
    EXPECT_EQ(light->get_active_particle_count() > 0, !light->get_particles().empty());
  }
  EXPECT_EQ(emitting, lights - 1);
}

}  // namespace
