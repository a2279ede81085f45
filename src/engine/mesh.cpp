#include "engine/mesh.h"

#include <algorithm>

#include "composition/param_visit.h"
#include "engine/material.h"
#include "engine/node.h"
#include "engine/program_resolver.h"
#include "engine/scene.h"
#include "engine/texture.h"
#include "engine/uniform_program.h"
#include "fileio/load.h"
#include "fileio/save.h"

namespace DemoEngine {

using namespace Composition;
using FileIO::IO_OK;
using FileIO::IO_READ_ERROR;

namespace {

// Material index, two flags, format, vertex count and size: the least a
// part record occupies.
constexpr std::uint64_t MIN_PART_BYTES = 4 + 1 + 1 + 4 + 4 + 4;
// Chunk header, empty name, flags and parameter count.
constexpr std::uint64_t MIN_GIZMO_BYTES = 12 + 2 + 4 + 4;

ParamI* find_param_by_name(const AutoGizmoC& gizmo, const std::string& name) {
  for (int i = 0; i < gizmo.get_param_count(); ++i)
    if (ParamI* p = gizmo.get_param(i); p && p->get_name() == name) return p;
  return nullptr;
}

ParamFileC* program_param(const AutoGizmoC& gizmo) {
  ParamI* p = find_param_by_name(gizmo, Mesh::PROGRAM_PARAM);
  return param_cast<ParamFileC>(p);
}

std::vector<std::string> uniform_names(UniformProgramI* program) {
  std::vector<std::string> names;
  if (!program) return names;
  const std::int32_t count = program->active_uniform_count();
  for (std::int32_t u = 0; u < count; ++u) names.push_back(program->active_uniform_name(u));
  return names;
}

// Seeds a new uniform parameter from the material, by uniform name.
void set_first_value(ParamI* p, const Shader& material) {
  static const char* const MAP_NAMES[MAP_COUNT] = {"DiffuseMap", "SpecularMap", "ShineMap",
                                                   "BumpMap",    "OpacityMap",  "ReflectionMap"};
  const std::string& name = p->get_name();
  visit(*p, OverloadT{
                [&](ParamFileC& file) {
                  for (int slot = 0; slot < MAP_COUNT; ++slot) {
                    if (name != MAP_NAMES[slot]) continue;
                    const Texture* texture = material.get_resolved_map(slot);
                    file.set_file(0, texture ? texture->get_file_handle() : nullptr);
                  }
                },
                [&](ParamColorC& colour) {
                  const TivaTypes::Vector3C* c = name == "DiffuseColor"    ? &material.get_diffuse()
                                                 : name == "SpecularColor" ? &material.get_specular()
                                                                           : nullptr;
                  if (c) colour.set_value(0, ColorC{c->x, c->y, c->z, 1.0f});
                },
                [&](ParamFloatC& number) {
                  if (name == "Shine") number.set_value(0, material.get_shine() * 100.0f);
                  if (name == "ShineStrength") number.set_value(0, material.get_shine_strength());
                },
                [](ParamI&) {},
            });
}

// Uniforms the driver dropped (or another program lacks) lose their
// parameters; the program parameter stays.
void drop_missing_uniforms(AutoGizmoC& gizmo, const std::vector<std::string>& uniforms) {
  for (int i = gizmo.get_param_count() - 1; i >= 0; --i) {
    ParamI* p = gizmo.get_param(i);
    if (p->get_name() == Mesh::PROGRAM_PARAM) continue;
    if (std::find(uniforms.begin(), uniforms.end(), p->get_name()) != uniforms.end()) continue;
    gizmo.remove_param_at(i);
    Edit::release(p);
  }
}

void add_program_param(AutoGizmoC& gizmo, const Shader& material) {
  if (program_param(gizmo) || find_param_by_name(gizmo, Mesh::PROGRAM_PARAM)) return;
  // Made outside the gizmo: a new parameter's first value is no change to
  // tell the gizmo's effect about (it would attach this scene again from
  // inside this attach).
  auto* p = ParamFileC::make(
      nullptr, {.name = Mesh::PROGRAM_PARAM, .id = gizmo.get_param_count(), .family = PluginClass::SUPERCLASS_SHADER});
  p->set_file(0, material.get_program_file());
  p->set_gizmo(&gizmo);
  gizmo.add_param(p);
}

// A parameter for every uniform of the program the gizmo lacks, seeded from
// the material; the light count and the driver's own uniforms are the
// renderer's.
void add_uniform_params(AutoGizmoC& gizmo, UniformProgramI& program, const Shader& material) {
  const std::int32_t count = program.active_uniform_count();
  for (std::int32_t u = 0; u < count; ++u) {
    ParamI* p = program.create_uniform_parameter(u);
    if (!p) continue;
    const std::string& uniform = p->get_name();
    if (uniform == "LightCount" || uniform.find("gl_") != std::string::npos || find_param_by_name(gizmo, uniform)) {
      Edit::release(p);
      continue;
    }
    set_first_value(p, material);
    p->set_gizmo(&gizmo);
    gizmo.add_param(p);
  }
}

}  // namespace

MeshPart* Mesh::get_part(int index) const {
  return index >= 0 && index < get_part_count() ? parts_[static_cast<std::size_t>(index)].get() : nullptr;
}

MeshPart* Mesh::add_part() {
  parts_.push_back(std::make_unique<MeshPart>());
  return parts_.back().get();
}

AutoGizmoC* Mesh::get_part_gizmo(int index) const {
  return index >= 0 && index < get_part_gizmo_count() ? part_gizmos_[static_cast<std::size_t>(index)].get() : nullptr;
}

bool Mesh::has_mesh_flag() const {
  return std::any_of(parts_.begin(), parts_.end(), [](const auto& p) { return p->get_mesh_flag() != 0; });
}

int Mesh::load_record(DaFile& file) {
  parts_.clear();
  std::uint32_t count = 0;
  if (int r = file.read_value(count); r != IO_OK) return r;
  const std::string what =
      (get_scene() ? get_scene()->get_message_prefix() + ": mesh " : "mesh ") + std::to_string(get_index());
  if (count > file.remaining() / MIN_PART_BYTES) {
    file.add_error_message(what + ": more parts than the scene holds.");
    return IO_READ_ERROR;
  }
  for (std::uint32_t i = 0; i < count; ++i)
    if (int r = add_part()->load_record(file, what + " part " + std::to_string(i)); r != IO_OK) return r;
  return IO_OK;
}

int Mesh::save_record(DaFile& file) {
  int r = file.write_value(static_cast<std::uint32_t>(parts_.size()));
  for (const auto& part : parts_)
    if (r = part->save_record(file); r != IO_OK) return r;
  return r;
}

int Mesh::load_gizmos(FileIO::LoadC* load, Node* node) {
  part_gizmos_.clear();
  std::uint32_t count = 0;
  if (int r = load->read_value(count); r != IO_OK) return r == FileIO::IO_END ? IO_READ_ERROR : r;
  const std::string what = (get_scene() ? get_scene()->get_message_prefix() + ": mesh " : "mesh ") + node->get_name();
  if (count > load->get_remaining() / MIN_GIZMO_BYTES) {
    load->add_error_message(what + ": more part gizmos than the scene holds.");
    return IO_READ_ERROR;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    GizmoPtr gizmo;
    if (int r = GizmoRecord::read(load, what, gizmo); r != IO_OK) return r;
    part_gizmos_.push_back(std::move(gizmo));
  }
  return IO_OK;
}

int Mesh::save_gizmos(FileIO::SaveC* save, Node*) {
  int r = save->write_value(static_cast<std::uint32_t>(part_gizmos_.size()));
  for (const auto& gizmo : part_gizmos_)
    if (r = GizmoRecord::write(save, *gizmo); r != IO_OK) return r;
  return r;
}

Shader* Mesh::resolve_material(MeshPart& part) const {
  if (!part.get_material() && get_scene()) part.set_material(get_scene()->get_material(part.get_material_index()));
  return part.get_material();
}

void Mesh::attach_gizmos(Node* node) {
  // Part gizmos are named after the node and remade for it: a mesh that a
  // second node names too (our converters never share one, a block may)
  // keeps the first node's gizmos and lists them for the others as well,
  // so attaching for one node never frees what another still lists.
  if (!node) return;
  if (!attached_node_) attached_node_ = node;
  if (attached_node_ != node) {
    for (const auto& gizmo : part_gizmos_) node->add_gizmo(gizmo.get());
    return;
  }
  Scene* scene = get_scene();
  ProgramResolverI* resolver = scene ? scene->get_program_resolver() : nullptr;
  adopt_chosen_programs(scene ? scene->get_current_time() : 0);
  const std::vector<std::string> run_names = name_runs(*node);
  std::erase_if(part_gizmos_, [&](const GizmoPtr& g) {
    return std::find(run_names.begin(), run_names.end(), g->get_name()) == run_names.end();
  });

  UniformProgramI* bound = nullptr;
  AutoGizmoC* current = nullptr;
  std::size_t run = 0;
  bool first = true;
  std::int32_t previous = 0;
  for (const auto& part : parts_) {
    Shader* material = resolve_material(*part);
    if (!material) {
      part->set_gizmo(nullptr);
      continue;
    }
    UniformProgramI* program = resolver ? resolver->find_program(material->get_program_file()) : nullptr;
    if (first || part->get_material_index() != previous) {
      // The program is bound while its uniforms are listed and made.
      if (bound) bound->unbind();
      if (program) program->bind();
      bound = program;
      current = gizmo_for_run(run_names[run++], program, resolver != nullptr, *material);
      first = false;
      previous = part->get_material_index();
    }
    part->set_gizmo(current);
  }
  if (bound) bound->unbind();

  for (const auto& gizmo : part_gizmos_) node->add_gizmo(gizmo.get());
}

// A program chosen in a part's gizmo since the last attach becomes its
// material's.
void Mesh::adopt_chosen_programs(std::int32_t now) {
  for (const auto& part : parts_) {
    if (!part->get_gizmo()) continue;
    Shader* material = resolve_material(*part);
    if (ParamFileC* p = program_param(*part->get_gizmo()); p && material)
      material->set_program_file(p->get_file_handle(now));
  }
}

// Runs: consecutive parts with a material share a gizmo; a part without
// one neither starts nor breaks a run.
std::vector<std::string> Mesh::name_runs(const Node& node) const {
  std::vector<std::string> names;
  bool first = true;
  std::int32_t previous = 0;
  for (const auto& part : parts_) {
    if (!resolve_material(*part)) continue;
    if (first || part->get_material_index() != previous)
      names.push_back(node.get_name() + "_part_" + std::to_string(names.size()));
    first = false;
    previous = part->get_material_index();
  }
  return names;
}

AutoGizmoC* Mesh::gizmo_for_run(const std::string& name, UniformProgramI* program, bool with_resolver,
                                Shader& material) {
  auto found =
      std::find_if(part_gizmos_.begin(), part_gizmos_.end(), [&](const GizmoPtr& g) { return g->get_name() == name; });
  AutoGizmoC* gizmo = nullptr;
  const std::vector<std::string> uniforms = uniform_names(program);
  if (found == part_gizmos_.end()) {
    part_gizmos_.emplace_back(new AutoGizmoC(name, nullptr, 0));
    gizmo = part_gizmos_.back().get();
  } else {
    gizmo = found->get();
    if (with_resolver) drop_missing_uniforms(*gizmo, uniforms);
  }
  add_program_param(*gizmo, material);
  material.resolve_maps();
  if (program) add_uniform_params(*gizmo, *program, material);
  return gizmo;
}

}  // namespace DemoEngine
