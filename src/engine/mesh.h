#pragma once
// A mesh (type code 1): a list of parts, each drawn with the GLSL program
// and uniform values of its part gizmo. Parts with the same material in a
// row form a run sharing one gizmo, "%s_part_%d" with the node name and the
// run number. A mesh whose node name starts with "meta" draws the animated
// metaball surface instead of its parts.
//
// Drawing (mesh_render.cpp) needs the scene's OpenGL context current: parts
// are drawn from the scene's shared buffer pools (placed on their first
// draw), morphed in immediate mode between the meshes of the node's morph
// keys, or, for "meta" nodes, as the metaball surface. Each part's program
// is the file its gizmo's KorShaderProgramz names; every other parameter
// of the gizmo is copied into the uniform of its name.
//
// Owns its parts and its part gizmos.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/gizmo_record.h"
#include "engine/mesh_part.h"
#include "engine/metaball_surface.h"
#include "engine/object.h"

namespace DemoEngine {

class UniformProgramI;

class Mesh : public Object {
public:
  // The part gizmo parameter that names the part's GLSL program file.
  static constexpr const char* PROGRAM_PARAM = "KorShaderProgramz";

  explicit Mesh(Scene* scene) : Object(scene, OBJECT_MESH) {}

  // u32 count, then that many gizmo records into the part gizmo list.
  int load_gizmos(FileIO::LoadC* load, Node* node) override;
  int save_gizmos(FileIO::SaveC* save, Node* node) override;
  // Keeps the part gizmos in step with the programs: the material follows
  // each gizmo's program parameter, gizmos of runs that no longer exist are
  // dropped, parameters of uniforms the program lacks are removed, missing
  // ones are created with first values from the material. Programs come
  // through the scene's resolver. Without a resolver (no rendering context,
  // as in the tools) parameters are neither removed nor created: there is
  // no program to tell which uniforms exist.
  void attach_gizmos(Node* node) override;
  // Draws the visible node's parts under its world matrix.
  void render_first(Node* node) override;
  // u32 part count, then the part records.
  int load_record(DaFile& file) override;
  int save_record(DaFile& file) override;

  int get_part_count() const { return static_cast<int>(parts_.size()); }
  MeshPart* get_part(int index) const;
  MeshPart* add_part();
  int get_part_gizmo_count() const { return static_cast<int>(part_gizmos_.size()); }
  Composition::AutoGizmoC* get_part_gizmo(int index) const;
  // Whether any part carries the mesh flag (nothing reads it).
  bool has_mesh_flag() const;

  static bool is_metaball_node(const std::string& node_name) { return node_name.compare(0, 4, "meta") == 0; }
  MetaballSurface& get_metaball() { return metaball_; }
  // The scene's buffers are gone: every part is placed again when next
  // drawn.
  void forget_buffers();

private:
  // The material of the part, resolved from its index; null for none.
  Shader* resolve_material(MeshPart& part) const;
  // The steps of attach_gizmos.
  void adopt_chosen_programs(std::int32_t now);
  std::vector<std::string> name_runs(const Node& node) const;
  // The run's gizmo, found by name or made, with the program parameter and
  // a parameter per uniform of `program` (which is bound).
  Composition::AutoGizmoC* gizmo_for_run(const std::string& name, UniformProgramI* program, bool with_resolver,
                                         Shader& material);

  std::vector<std::unique_ptr<MeshPart>> parts_;
  std::vector<GizmoPtr> part_gizmos_;
  // The first node the gizmos were attached for; others share them.
  Node* attached_node_ = nullptr;
  MetaballSurface metaball_;
};

}  // namespace DemoEngine
