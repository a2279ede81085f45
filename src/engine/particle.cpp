#include "engine/particle.h"

#include "engine/scene.h"

namespace DemoEngine {

int Particle::load_record(DaFile& file) { return file.read_value(texture_index_); }

int Particle::save_record(DaFile& file) { return file.write_value(texture_index_); }

Texture* Particle::get_texture() const { return get_scene() ? get_scene()->get_texture(texture_index_) : nullptr; }

}  // namespace DemoEngine
