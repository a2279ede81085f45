#include "engine/light.h"

#include <cstring>

#include "composition/param_color.h"
#include "composition/param_file.h"
#include "composition/param_float.h"
#include "composition/param_int.h"
#include "engine/node.h"
#include "engine/scene.h"

namespace DemoEngine {

using namespace Composition;

namespace {

enum LightParamE {
  LIGHT_COLOR = 0,
  LIGHT_MULTIPLIER = 1,
  LIGHT_PARTICLE_TEXTURE = 2,
  LIGHT_GLOW_SIZE = 3,
  LIGHT_SPEW_SPEED = 4,
  LIGHT_PARTICLE_COUNT = 5,
  LIGHT_PARTICLE_MIN_AGE = 6,
  LIGHT_PARTICLE_MAX_AGE = 7,
};

}  // namespace

int Light::load_record(DaFile& file) {
  float v[5] = {0, 0, 0, 0, 0};
  const int r = file.read(v, sizeof v);
  if (r == FileIO::IO_OK) {
    color_ = {v[0], v[1], v[2], v[3]};
    multiplier_ = v[4];
  }
  return r;
}

int Light::save_record(DaFile& file) {
  const float v[5] = {color_.r, color_.g, color_.b, color_.a, multiplier_};
  return file.write(v, sizeof v);
}

int Light::load_gizmos(FileIO::LoadC* load, Node* node) {
  const std::string prefix = get_scene() ? get_scene()->get_message_prefix() + ": " : std::string();
  return GizmoRecord::read(load, prefix + "light " + node->get_name(), attributes_);
}

int Light::save_gizmos(FileIO::SaveC* save, Node* node) {
  // The block always holds one record per light; an unattached light gets
  // an empty one under the name attaching would give it.
  if (!attributes_) attributes_.reset(new AutoGizmoC(node->get_name() + "_Attribs", nullptr, 0));
  return GizmoRecord::write(save, *attributes_);
}

void Light::attach_gizmos(Node* node) {
  if (!attributes_) {
    auto* g = new AutoGizmoC(node->get_name() + "_Attribs", nullptr, 0);
    attributes_.reset(g);
    g->add_param(new ParamColorC(g, "Color", color_, LIGHT_COLOR, 0));
    g->add_param(new ParamFloatC(g, "Multiplier", multiplier_, LIGHT_MULTIPLIER, 0, 0.0f, 0.0f, 0.01f));
    g->add_param(new ParamFileC(g, "ParticleTexture", PluginClass::SUPERCLASS_IMAGE, PluginClass::ClassIdC(),
                                LIGHT_PARTICLE_TEXTURE, 0, false));
    g->add_param(new ParamFloatC(g, "GlowSize", glow_size_, LIGHT_GLOW_SIZE, 0, 0.0f, 0.0f, 0.01f));
    if (node->get_name().compare(0, 5, "parti") == 0) {
      g->add_param(new ParamFloatC(g, "SpewSpeed", 0.1f, LIGHT_SPEW_SPEED, 0, 0.0f, 0.0f, 0.01f));
      g->add_param(new ParamIntC(g, "ParticleCount", 100, LIGHT_PARTICLE_COUNT, 0, false, 0));
      g->add_param(new ParamIntC(g, "ParticleMinAge", 50, LIGHT_PARTICLE_MIN_AGE, 0, false, 0));
      g->add_param(new ParamIntC(g, "ParticleMaxAge", 200, LIGHT_PARTICLE_MAX_AGE, 0, false, 0));
    }
  }
  node->add_gizmo(attributes_.get());
}

}  // namespace DemoEngine
