/*
 * Keeps a light's colour and multiplier record and its attributes gizmo, and each frame evaluates
 * that gizmo into colour, glow size and a small particle system. attach_gizmos builds the gizmo
 * once, choosing a texture, particle parameters or flash keys from the node's name prefix. update
 * reads the parameters back by identifier and claims particle storage from the scene the first
 * time particles are wanted. It then advances each particle by the frame's time step.
 */
#include "engine/light.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "composition/import/importable.h"
#include "composition/param_visit.h"
#include "composition/tiva_system/demo_interface.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "foundation/diagnostics.h"
#include "foundation/random.h"
#include "glsl/uniform_params.h"

namespace DemoEngine {

using namespace Composition;

namespace {

template <typename P>
P* typed_param(const AutoGizmoC* gizmo, std::int32_t id) {
  return param_cast<P>(gizmo ? gizmo->get_param_by_id(id) : nullptr);
}

bool starts_with(const std::string& name, const char* prefix) { return name.rfind(prefix, 0) == 0; }

// The decimal number right after a prefix ("flash12" gives 12); 0 when
// there is none. Saturates instead of overflowing.
std::int32_t number_after(const std::string& name, std::size_t prefix_length) {
  // n is capped at every digit, so "flash99999999999" gives 2147483647 rather than wrapping, and
  // "flash" alone or "flashx" gives 0.
  std::int64_t n = 0;
  for (std::size_t i = prefix_length; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i)
    n = std::min<std::int64_t>(n * 10 + (name[i] - '0'), std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(n);
}

std::int32_t truncated_time(double t) {
  // The negated test also catches NaN, which maps to the minimum like any time that is too small.
  if (!(t > std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  if (t >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::trunc(t));
}

}  // namespace

int Light::load_record(DaFile& file) {
  float v[5] = {0, 0, 0, 0, 0};
  // The five floats are read as one block and applied only when it arrives whole, so a short
  // record leaves the light unchanged.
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

Light::ModeE Light::mode_of(const std::string& node_name) {
  // Only the prefix decides the mode; "flare" counts as glow here, although fill_attributes gives
  // it no texture.
  if (starts_with(node_name, "parti")) return ModeE::PARTICLES;
  if (starts_with(node_name, "glow") || starts_with(node_name, "flash") || starts_with(node_name, "flare"))
    return ModeE::GLOW;
  return ModeE::NONE;
}

void Light::fill_attributes(Node& node) {
  AutoGizmoC* g = attributes_.get();
  g->add_param(ParamColorC::make(g, {.name = "Color", .id = LIGHT_COLOR, .value = color_}));
  g->add_param(ParamFloatC::make(g, {.name = "Multiplier", .id = LIGHT_MULTIPLIER, .value = multiplier_}));
  auto* texture = ParamFileC::make(
      g, {.name = "ParticleTexture", .id = LIGHT_PARTICLE_TEXTURE, .family = PluginClass::SUPERCLASS_IMAGE});
  g->add_param(texture);
  auto* glow = ParamFloatC::make(g, {.name = "GlowSize", .id = LIGHT_GLOW_SIZE, .value = glow_size_});
  g->add_param(glow);

  const std::string& name = node.get_name();
  TivaSystem::DemoInterfaceC* demo = get_scene() ? get_scene()->get_demo_interface() : nullptr;
  // The authoring tool offers the pictures it finds beside the scene; the
  // player's file list finds none.
  auto picture = [&](const char* file_name) {
    if (demo)
      texture->set_file(
          0, demo->find_imported_file(file_name, static_cast<int>(PluginClass::SUPERCLASS_IMAGE.get_second()), 0));
  };
  if (starts_with(name, "parti")) {
    picture("particle.png");
    g->add_param(ParamFloatC::make(g, {.name = "SpewSpeed", .id = LIGHT_SPEW_SPEED, .value = 0.1f}));
    g->add_param(ParamIntC::make(g, {.name = "ParticleCount", .id = LIGHT_PARTICLE_COUNT, .value = 100}));
    g->add_param(ParamIntC::make(g, {.name = "ParticleMinAge", .id = LIGHT_PARTICLE_MIN_AGE, .value = 50}));
    g->add_param(ParamIntC::make(g, {.name = "ParticleMaxAge", .id = LIGHT_PARTICLE_MAX_AGE, .value = 200}));
  } else if (starts_with(name, "glow")) {
    picture("glow.png");
  } else if (starts_with(name, "flash")) {
    picture("glow.png");
    // Rises over one second from scene frame N, holds one second, falls
    // over one second.
    ControllerC* keys = glow->get_controller();
    const Scene* scene = get_scene();
    if (keys && scene) {
      glow->add_flags(PARAM_ANIMATED);
      const double second = scene->get_composition_ticks_per_second();
      const double start = scene->to_composition_time(number_after(name, 5));
      const float values[5] = {0, 100, 100, 0, 0};
      for (int k = 0; k < 5; ++k)
        if (KeyC* key = keys->add_key_at_time(truncated_time(start + k * second), false))
          if (FloatKeyC* fk = key->as_float_key()) fk->set_value_channel(0, values[k]);
      keys->sort_keys();
      keys->update_tangents();
    }
  }
}

void Light::attach_gizmos(Node* node) {
  if (!attributes_) {
    // Filling runs only for a new gizmo; a gizmo read by load_gizmos keeps its stored parameters.
    attributes_.reset(new AutoGizmoC(node->get_name() + "_Attribs", nullptr, 0));
    fill_attributes(*node);
  }
  node->add_gizmo(attributes_.get());
}

void Light::update(Node* node) {
  active_count_ = 0;
  const AutoGizmoC* g = attributes_.get();
  if (!g || !node) return;
  Scene* scene = get_scene();
  const std::int32_t t = scene ? scene->get_current_time() : 0;
  const float dt = scene ? scene->get_time_step() : 0.0f;

  // Colour resets to opaque black, so a gizmo without a Color parameter gives that rather than
  // last frame's colour.
  color_ = {0, 0, 0, 1};
  if (auto* p = typed_param<ParamColorC>(g, LIGHT_COLOR)) p->get_value(t, color_);
  if (auto* p = typed_param<ParamFloatC>(g, LIGHT_MULTIPLIER)) multiplier_ = p->get_float(t);
  if (auto* p = typed_param<ParamFloatC>(g, LIGHT_GLOW_SIZE)) glow_size_ = p->get_float(t);
  auto* spew_param = typed_param<ParamFloatC>(g, LIGHT_SPEW_SPEED);
  auto* min_param = typed_param<ParamIntC>(g, LIGHT_PARTICLE_MIN_AGE);
  auto* max_param = typed_param<ParamIntC>(g, LIGHT_PARTICLE_MAX_AGE);
  auto* count_param = typed_param<ParamIntC>(g, LIGHT_PARTICLE_COUNT);
  const float spew = spew_param ? spew_param->get_float(t) : 0.0f;
  const float min_age = min_param ? static_cast<float>(min_param->get_int(t)) : 0.0f;
  const float max_age = max_param ? static_cast<float>(max_param->get_int(t)) : 0.0f;
  // The count is held to 0..MAX_PARTICLES, so a negative keyed count draws nothing.
  const int count = std::clamp(count_param ? count_param->get_int(t) : 0, 0, MAX_PARTICLES);

  // Storage is claimed once at full MAX_PARTICLES size whatever the count, so later count changes
  // need no new claim. A refused claim sets out_of_budget_ and is never retried.
  if (count > 0 && particles_.empty() && !out_of_budget_) {
    if (scene && scene->claim_particle_records(MAX_PARTICLES)) {
      particles_.resize(MAX_PARTICLES);
    } else {
      out_of_budget_ = true;
      Foundation::debug_output((scene ? scene->get_message_prefix() + ": " : std::string()) + "light " +
                               node->get_name() + ": too many particle streams in the scene; this one stays off.");
    }
  }
  // The active count cannot exceed storage, which stays empty when the claim was refused.
  active_count_ = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(count), particles_.size()));
  const TivaTypes::Vector3C origin = node->get_world_position();
  const float step = LIFE_UNITS_PER_SECOND * dt;
  for (int i = 0; i < active_count_; ++i) {
    ParticleS& p = particles_[static_cast<std::size_t>(i)];
    if (p.life <= 0.0f || p.life > p.initial_life) {
      // With fraction f, life is f*max_age + min_age: f = 0.5 with ages 50 and 200 gives 150.
      p.life = p.initial_life = Foundation::RandomC::fraction() * max_age + min_age;
      p.position[0] = origin.x;
      p.position[1] = origin.y;
      p.position[2] = origin.z;
      // Subtracting 0.5 centres each velocity axis on zero: spew 0.1 and f 0.9 give 0.04.
      for (float& v : p.velocity) v = (Foundation::RandomC::fraction() - 0.5f) * spew;
      for (float& c : p.colour) c = Foundation::RandomC::fraction();
    }
    p.life -= step;
    for (int a = 0; a < 3; ++a) p.position[a] += step * p.velocity[a];
  }

  // The image is cleared each frame, so a gizmo without a texture parameter leaves the light with
  // none. image_of also returns the local time the image is evaluated at.
  particle_image_ = nullptr;
  if (auto* p = typed_param<ParamFileC>(g, LIGHT_PARTICLE_TEXTURE)) {
    std::int32_t local = 0;
    particle_image_ = UniformParamsC::image_of(p, t, &local);
    if (particle_image_) particle_image_->eval_state(local);
  }
}

}  // namespace DemoEngine
