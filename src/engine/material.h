#pragma once
// A material of the scene (the engine calls it Shader): six texture slots,
// shine, colours and the GLSL program file its mesh parts start from. Its
// values only seed the parameters of the part gizmos; drawing reads the
// gizmos, not the material.
//
// Record layout depends on the scene chunk version: before 9 only the
// diffuse colour and the slots, from 9 on the slots come first and shine,
// shine strength, diffuse and specular colour follow. The program file is
// stored beside the record by the scene, not in it.
#include <array>
#include <cstdint>

#include "engine/da_file.h"
#include "foundation/tiva_types/math_types.h"

namespace Import {
class FileHandleC;
}

namespace DemoEngine {

class Scene;
class Texture;

enum MaterialMapE {
  MAP_DIFFUSE = 0,
  MAP_SPECULAR,
  MAP_SHINE,
  MAP_BUMP,
  MAP_OPACITY,
  MAP_REFLECTION,
  MAP_COUNT,
};

class Shader {
public:
  explicit Shader(Scene* scene) : scene_(scene) { maps_.fill(-1); }
  Shader(const Shader&) = delete;
  Shader& operator=(const Shader&) = delete;
  virtual ~Shader() = default;

  // The record as the given scene chunk version lays it out.
  virtual int load_record(DaFile& file, std::uint32_t version);
  virtual int save_record(DaFile& file, std::uint32_t version) const;

  // Points each slot at its texture of the scene; an index outside the
  // texture list gives none.
  void resolve_maps();
  Texture* get_resolved_map(int slot) const { return slot >= 0 && slot < MAP_COUNT ? resolved_[slot] : nullptr; }

  Scene* get_scene() const { return scene_; }
  std::int32_t get_index() const { return index_; }
  void set_index(std::int32_t index) { index_ = index; }
  std::int32_t get_map(int slot) const { return slot >= 0 && slot < MAP_COUNT ? maps_[slot] : -1; }
  void set_map(int slot, std::int32_t texture_index) {
    if (slot >= 0 && slot < MAP_COUNT) maps_[slot] = texture_index;
  }
  float get_shine() const { return shine_; }
  void set_shine(float v) { shine_ = v; }
  float get_shine_strength() const { return shine_strength_; }
  void set_shine_strength(float v) { shine_strength_ = v; }
  const TivaTypes::Vector3C& get_diffuse() const { return diffuse_; }
  void set_diffuse(const TivaTypes::Vector3C& c) { diffuse_ = c; }
  const TivaTypes::Vector3C& get_specular() const { return specular_; }
  void set_specular(const TivaTypes::Vector3C& c) { specular_ = c; }

  // The GLSL program file; patched after the document loads, then following
  // the part gizmos' program parameter.
  Import::FileHandleC* get_program_file() const { return program_file_; }
  void set_program_file(Import::FileHandleC* handle) { program_file_ = handle; }
  Import::FileHandleC** program_file_address() { return &program_file_; }
  std::int32_t get_stored_program_identifier() const { return stored_program_identifier_; }
  void set_stored_program_identifier(std::int32_t id) { stored_program_identifier_ = id; }
  // The handle's identifier, or the stored one while no handle is known.
  std::int32_t get_program_identifier_to_save() const;

private:
  Scene* scene_;
  std::int32_t index_ = -1;
  std::array<std::int32_t, MAP_COUNT> maps_{};
  std::array<Texture*, MAP_COUNT> resolved_{};
  float shine_ = 0.0f;
  float shine_strength_ = 0.0f;
  TivaTypes::Vector3C diffuse_;
  TivaTypes::Vector3C specular_;
  // The record's leading colour as read; only versions before 9 use it.
  TivaTypes::Vector3C first_colour_;
  Import::FileHandleC* program_file_ = nullptr;
  std::int32_t stored_program_identifier_ = -1;
};

}  // namespace DemoEngine
