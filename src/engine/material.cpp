#include "engine/material.h"

#include "composition/import/file_handle.h"
#include "engine/scene.h"

namespace DemoEngine {

namespace {
// From this version on the record carries shine values and both colours.
constexpr std::uint32_t VERSION_FULL_MATERIAL = 9;
}  // namespace

int Shader::load_record(DaFile& file, std::uint32_t version) {
  float colour[3] = {0, 0, 0};
  file.read(colour, sizeof colour);
  int r = file.read(maps_.data(), sizeof(std::int32_t) * MAP_COUNT);
  diffuse_ = {colour[0], colour[1], colour[2]};
  first_colour_ = diffuse_;
  if (version >= VERSION_FULL_MATERIAL) {
    file.read_value(shine_);
    file.read_value(shine_strength_);
    file.read(&diffuse_.x, 4);
    file.read(&diffuse_.y, 4);
    file.read(&diffuse_.z, 4);
    file.read(&specular_.x, 4);
    file.read(&specular_.y, 4);
    r = file.read(&specular_.z, 4);
  }
  return r;
}

int Shader::save_record(DaFile& file, std::uint32_t version) const {
  // From version 9 on the first colour is superseded by the later one but
  // still stored; it goes back as it came.
  const TivaTypes::Vector3C& first = version >= VERSION_FULL_MATERIAL ? first_colour_ : diffuse_;
  const float colour[3] = {first.x, first.y, first.z};
  file.write(colour, sizeof colour);
  int r = file.write(maps_.data(), sizeof(std::int32_t) * MAP_COUNT);
  if (version >= VERSION_FULL_MATERIAL) {
    const float rest[8] = {shine_,     shine_strength_, diffuse_.x,  diffuse_.y,
                           diffuse_.z, specular_.x,     specular_.y, specular_.z};
    r = file.write(rest, sizeof rest);
  }
  return r;
}

void Shader::resolve_maps() {
  for (int i = 0; i < MAP_COUNT; ++i) resolved_[i] = scene_ ? scene_->get_texture(maps_[i]) : nullptr;
}

std::int32_t Shader::get_program_identifier_to_save() const {
  return program_file_ ? program_file_->get_identifier() : stored_program_identifier_;
}

}  // namespace DemoEngine
