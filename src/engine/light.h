#pragma once
// A point light: colour and multiplier from the scene block, plus the
// attributes gizmo ("%s_Attribs") through which they and the glow and
// particle settings are animated. Omni lights light the scene; spot lights
// only carry their glow and particles.
//
// The node's name decides what a light draws in the scene's second pass
// (light_render.cpp, a current GL context): "glow", "flash" and "flare"
// lights a camera-facing textured quad, "parti" lights a stream of additive
// billboard particles, both with the "ParticleTexture" picture; other
// lights draw nothing. Prefixes are case-sensitive.
//
// Particle records (up to 5000, 48 bytes each) are allocated once, in full,
// the first time a light's "ParticleCount" is positive, and never again;
// lights that never emit hold none. They come out of the scene's particle
// budget; a light past it emits nothing.
//
// Owns its attributes gizmo and its particle records; the particle picture
// is borrowed from the document's file list.
#include <cstdint>
#include <string>
#include <vector>

#include "composition/controller.h"
#include "engine/gizmo_record.h"
#include "engine/object.h"

namespace Import {
class ImportableImageI;
}

namespace DemoEngine {

// A colour key of the authoring tool's converter; the player never has any.
struct LightColorKey {
  std::int32_t time = 0;
  Composition::ColorC color;
};

// Identifiers of the light attributes gizmo's parameters.
enum LightParamE : std::int32_t {
  LIGHT_COLOR = 0,
  LIGHT_MULTIPLIER = 1,
  LIGHT_PARTICLE_TEXTURE = 2,
  LIGHT_GLOW_SIZE = 3,
  LIGHT_SPEW_SPEED = 4,
  LIGHT_PARTICLE_COUNT = 5,
  LIGHT_PARTICLE_MIN_AGE = 6,
  LIGHT_PARTICLE_MAX_AGE = 7,
};

class Light : public Object {
public:
  static constexpr int MAX_PARTICLES = 5000;
  // Particle lives and speeds count 100 units per second of scene time.
  static constexpr float LIFE_UNITS_PER_SECOND = 100.0f;

  // What a light draws in the second pass, by its node's name.
  enum class ModeE { NONE, GLOW, PARTICLES };

  struct ParticleS {
    float velocity[3] = {0, 0, 0};
    float position[3] = {0, 0, 0};
    float colour[3] = {0, 0, 0};
    float spare = 0.0f;
    float life = 0.0f;
    float initial_life = 0.0f;
  };

  Light(Scene* scene, std::int32_t type) : Object(scene, type) {}

  int load_gizmos(FileIO::LoadC* load, Node* node) override;
  int save_gizmos(FileIO::SaveC* save, Node* node) override;
  // Creates "%s_Attribs" when missing: Color, Multiplier, ParticleTexture,
  // GlowSize, and for nodes named "parti..." the particle stream settings;
  // "flash<N>" lights get a GlowSize that rises from scene frame N, holds
  // and falls, one second each.
  void attach_gizmos(Node* node) override;
  // Reads the attributes at the scene's time and moves the particle stream
  // by the scene's time step (respawning spent particles at the node's
  // world position from the engine's random sequence).
  void update(Node* node) override;
  // The glow quad or the particle billboards, additively blended.
  void render_second(Node* node) override;
  // r, g, b, a, multiplier.
  int load_record(DaFile& file) override;
  int save_record(DaFile& file) override;

  static ModeE mode_of(const std::string& node_name);

  const Composition::ColorC& get_color() const { return color_; }
  void set_color(const Composition::ColorC& c) { color_ = c; }
  float get_multiplier() const { return multiplier_; }
  void set_multiplier(float m) { multiplier_ = m; }
  float get_glow_size() const { return glow_size_; }
  Composition::AutoGizmoC* get_attributes_gizmo() const { return attributes_.get(); }

  // The particle stream of the last update: the first `count` records are
  // active. Empty until the light first emits.
  int get_active_particle_count() const { return active_count_; }
  const std::vector<ParticleS>& get_particles() const { return particles_; }
  // The "ParticleTexture" picture of the last update; null for none.
  Import::ImportableImageI* get_particle_image() const { return particle_image_; }

private:
  void fill_attributes(Node& node);

  std::vector<LightColorKey> color_keys_;
  Composition::ColorC color_;
  float multiplier_ = 1.0f;
  float glow_size_ = 100.0f;
  GizmoPtr attributes_;
  int active_count_ = 0;
  std::vector<ParticleS> particles_;
  bool out_of_budget_ = false;
  Import::ImportableImageI* particle_image_ = nullptr;
};

}  // namespace DemoEngine
