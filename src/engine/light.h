#pragma once
// A point light: colour and multiplier from the scene block, plus the
// attributes gizmo ("%s_Attribs") through which they and the glow and
// particle settings are animated. Omni lights light the scene; spot lights
// only carry their glow and particles.
//
// Owns its attributes gizmo.
#include <cstdint>
#include <vector>

#include "composition/controller.h"
#include "engine/gizmo_record.h"
#include "engine/object.h"

namespace DemoEngine {

// A colour key of the authoring tool's converter; the player never has any.
struct LightColorKey {
  std::int32_t time = 0;
  Composition::ColorC color;
};

class Light : public Object {
public:
  Light(Scene* scene, std::int32_t type) : Object(scene, type) {}

  int load_gizmos(FileIO::LoadC* load, Node* node) override;
  int save_gizmos(FileIO::SaveC* save, Node* node) override;
  // Creates "%s_Attribs" when missing: Color, Multiplier, ParticleTexture,
  // GlowSize, and for nodes named "parti..." the particle stream settings.
  void attach_gizmos(Node* node) override;
  // r, g, b, a, multiplier.
  int load_record(DaFile& file) override;
  int save_record(DaFile& file) override;

  const Composition::ColorC& get_color() const { return color_; }
  void set_color(const Composition::ColorC& c) { color_ = c; }
  float get_multiplier() const { return multiplier_; }
  void set_multiplier(float m) { multiplier_ = m; }
  float get_glow_size() const { return glow_size_; }
  Composition::AutoGizmoC* get_attributes_gizmo() const { return attributes_.get(); }

private:
  std::vector<LightColorKey> color_keys_;
  Composition::ColorC color_;
  float multiplier_ = 1.0f;
  float glow_size_ = 100.0f;
  GizmoPtr attributes_;
};

}  // namespace DemoEngine
