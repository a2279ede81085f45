// Drawing of meshes: from the scene's buffer pools, morphed between two
// meshes in immediate mode, or as the metaball surface, and the uniform
// upload the three share.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "composition/import/file_handle.h"
#include "composition/param_visit.h"
#include "engine/mesh.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "foundation/diagnostics.h"
#include "glsl/program_importable.h"
#include "glsl/shader.h"
#include "glsl/uniform_params.h"
#include "opengl/gl_ext/gl_extensions.h"
#include "opengl/texture_units.h"

namespace DemoEngine {

using namespace Composition;

namespace {

constexpr const char* LIGHT_COUNT_UNIFORM = "LightCount";
constexpr const char* OPACITY_MAP_UNIFORM = "OpacityMap";

// The attributes a vertex may carry, in the order they lie in it.
enum AttributeE { ATTR_TEXTURE, ATTR_COLOR, ATTR_NORMAL, ATTR_VERTEX, ATTR_TANGENT, ATTR_COUNT };
struct AttributeS {
  std::uint32_t bit;
  const char* name;
  GLint components;
};
constexpr AttributeS ATTRIBUTES[ATTR_COUNT] = {{VF_TEXCOORD, "Texture", 2},
                                               {VF_COLOR, "Color", 3},
                                               {VF_NORMAL, "Normal", 3},
                                               {VF_POSITION, "Vertex", 3},
                                               {VF_TANGENT, "Tangent", 3}};

// Where the program takes each attribute (-1: the program does not use
// it, or the vertex does not carry it) and where it lies in the vertex.
struct LayoutS {
  GLint location[ATTR_COUNT];
  std::int32_t offset[ATTR_COUNT];
  std::int32_t stride;
};

LayoutS layout_of(CShader& program, std::uint32_t format) {
  LayoutS layout{};
  for (int a = 0; a < ATTR_COUNT; ++a) {
    const bool present = (format & ATTRIBUTES[a].bit) != 0;
    layout.location[a] = present ? program.attribute_location(ATTRIBUTES[a].name) : -1;
    layout.offset[a] = MeshPart::attribute_offset(format, ATTRIBUTES[a].bit);
  }
  layout.stride = MeshPart::stride(format);
  return layout;
}

// The program the part gizmo's program parameter names at t, through its
// file's importer; null at any missing step.
CShader* program_of(const AutoGizmoC& gizmo, std::int32_t t) {
  for (int i = 0; i < gizmo.get_param_count(); ++i) {
    ParamI* p = gizmo.get_param(i);
    if (!p || p->get_name() != Mesh::PROGRAM_PARAM) continue;
    auto* program_param = param_cast<ParamFileC>(p);
    if (!program_param) return nullptr;
    Import::FileHandleC* file = program_param->get_file_handle(t);
    return file ? ProgramImportableI::program_of(file->get_importable()) : nullptr;
  }
  return nullptr;
}

struct UploadS {
  int units = 0;
  bool transparent = false;
};

// Every parameter of the gizmo but the program becomes its uniform's value
// at the scene's time; pictures go to consecutive texture units. A picture
// bound as "OpacityMap" makes the part transparent.
UploadS upload_uniforms(const Scene& scene, const AutoGizmoC& gizmo, CShader& program) {
  const std::int32_t t = scene.get_current_time();
  UploadS upload;
  for (int i = 0; i < gizmo.get_param_count(); ++i) {
    ParamI* p = gizmo.get_param(i);
    if (!p || p->get_name() == Mesh::PROGRAM_PARAM) continue;
    if (UniformParamsC::set_uniform(program, *p, t) || !param_cast<ParamFileC>(p)) continue;
    // A file of another family (a patched reference may name anything) is
    // bound as no picture rather than drawn as one.
    Import::ImportableImageI* image = UniformParamsC::image_of(p, t);
    program.bind_image_texture(p->get_name().c_str(), upload.units, image, false);
    if (image && p->get_name() == OPACITY_MAP_UNIFORM) upload.transparent = true;
  }
  program.set_int(LIGHT_COUNT_UNIFORM, std::min(scene.get_lights_in_use(), Scene::MAX_LIGHTS));
  return upload;
}

void begin_depth_and_blend(const UploadS& upload) {
  glEnable(GL_DEPTH_TEST);
  if (upload.transparent) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDepthMask(GL_FALSE);
  } else {
    glDepthMask(GL_TRUE);
  }
}

int texture_unit_limit() {
  static GLint units = 0;
  if (units == 0) {
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    if (units < 1) units = 1;
  }
  return units;
}

void end_depth_and_blend(const UploadS& upload) {
  if (upload.transparent) {
    glDisable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_TRUE);
  }
  // Every unit up to the counter, inclusive, that the fixed-function state
  // has at all.
  TivaSystem::reset_texture_units(std::min(upload.units + 1, texture_unit_limit()));
}

const void* byte_offset(std::int64_t offset) {
  return reinterpret_cast<const void*>(static_cast<std::intptr_t>(offset));
}

std::string part_label(const Scene& scene, const Node& node, int part) {
  return scene.get_message_prefix() + (scene.get_message_prefix().empty() ? "" : ": ") + "mesh " + node.get_name() +
         " part " + std::to_string(part);
}

// Places the part's arrays in the scene's pools on its first draw, then
// frees their decoded copy. A part whose geometry could make GL read
// outside its arrays is never drawn.
void place_part(Scene& scene, const Node& node, int part_index, MeshPart& part) {
  MeshPart::PlacementS placement;
  placement.placed = true;
  if (!part.has_drawable_geometry()) {
    if (part.get_index_count() > 0)
      Foundation::debug_output(part_label(scene, node, part_index) +
                               ": indices or vertex layout outside its vertices; the part is not drawn.");
    part.set_placement(placement);
    return;
  }
  GLExt::glBindBuffer(GL_ARRAY_BUFFER, 0);
  GLExt::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  const std::vector<std::uint8_t>& vertices = part.get_vertices();
  const std::vector<std::uint16_t>& indices = part.get_indices();
  const BufferPool::PlacementS v = scene.get_vertex_pool().place(vertices.data(), vertices.size());
  const BufferPool::PlacementS i = scene.get_index_pool().place(indices.data(), indices.size() * sizeof(std::uint16_t));
  GLExt::glBindBuffer(GL_ARRAY_BUFFER, scene.get_bound_vertex_buffer());
  GLExt::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, scene.get_bound_index_buffer());
  placement.drawable = v.buffer != 0 && i.buffer != 0;
  placement.vertex_buffer = v.buffer;
  placement.vertex_offset = v.offset;
  placement.index_buffer = i.buffer;
  placement.index_offset = i.offset;
  part.set_placement(placement);
  // The driver holds them now; placing again (a lost context) decodes them
  // anew from the stored bytes.
  if (placement.drawable) part.release_arrays();
}

void draw_from_buffers(Scene& scene, const Node& node, int part_index, MeshPart& part, const AutoGizmoC& gizmo,
                       CShader& program) {
  if (!part.get_placement().placed) place_part(scene, node, part_index, part);
  const MeshPart::PlacementS& placement = part.get_placement();
  if (!placement.drawable) return;
  scene.bind_buffers(placement.index_buffer, placement.vertex_buffer);
  const UploadS upload = upload_uniforms(scene, gizmo, program);
  const LayoutS layout = layout_of(program, part.get_vertex_format());
  for (int a = 0; a < ATTR_COUNT; ++a) {
    if (layout.location[a] < 0) continue;
    const auto location = static_cast<GLuint>(layout.location[a]);
    GLExt::glEnableVertexAttribArray(location);
    GLExt::glVertexAttribPointer(location, ATTRIBUTES[a].components, GL_FLOAT, GL_FALSE, layout.stride,
                                 byte_offset(placement.vertex_offset + layout.offset[a]));
  }
  begin_depth_and_blend(upload);
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(part.get_index_count()), GL_UNSIGNED_SHORT,
                 byte_offset(placement.index_offset));
  end_depth_and_blend(upload);
  for (int a = 0; a < ATTR_COUNT; ++a)
    if (layout.location[a] >= 0) GLExt::glDisableVertexAttribArray(static_cast<GLuint>(layout.location[a]));
}

// --- morphing ------------------------------------------------------------

// The key whose mesh the part is moving towards at scene time s.
std::size_t find_morph_key(const std::vector<NodeMorphKey>& keys, double s) {
  const auto n = static_cast<std::int64_t>(keys.size());
  auto time = [&](std::int64_t i) { return static_cast<double>(keys[static_cast<std::size_t>(i)].time); };
  std::int64_t lo = 0;
  std::int64_t hi = n - 1;
  while (hi >= lo) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (mid == n - 1) return static_cast<std::size_t>(mid);
    if (s == time(mid) && s < time(mid + 1)) return static_cast<std::size_t>(mid + 1);
    if (mid > 0 && s < time(mid) && time(mid - 1) < s) return static_cast<std::size_t>(mid);
    if (s <= time(mid))
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return 0;
}

// The part a morph key stands for: the part with the same index in the
// key's mesh, when it has the current part's layout and at least its
// vertices. A key that names anything else cannot be interpolated from;
// the current part stands in for it, so the part keeps its own shape.
const MeshPart& morph_source(const Scene& scene, const NodeMorphKey& key, int part_index, const MeshPart& part) {
  const Object* object = scene.get_object(key.object_index);
  if (!object || object->get_type() != OBJECT_MESH) return part;
  const MeshPart* source = static_cast<const Mesh*>(object)->get_part(part_index);
  if (!source || source->get_vertex_format() != part.get_vertex_format() ||
      source->get_vertex_count() < part.get_vertex_count() ||
      static_cast<std::uint32_t>(MeshPart::stride(source->get_vertex_format())) > source->get_vertex_size() ||
      source->get_vertices().size() != std::uint64_t{source->get_vertex_count()} * source->get_vertex_size())
    return part;
  return *source;
}

void read_floats(const MeshPart& part, std::size_t offset, float* out, int count) {
  std::memcpy(out, part.get_vertices().data() + offset, sizeof(float) * static_cast<std::size_t>(count));
}

void draw_morphed(Scene& scene, const Node& node, int part_index, const MeshPart& part, const AutoGizmoC& gizmo,
                  CShader& program) {
  if (!part.has_drawable_geometry()) return;
  const std::vector<NodeMorphKey>& keys = node.tracks().morph;
  const UploadS upload = upload_uniforms(scene, gizmo, program);

  // The scene time in scene ticks.
  const double rate = scene.get_composition_ticks_per_second();
  const double s = rate > 0 ? scene.get_current_time() * scene.get_time_base() / rate : 0.0;
  const std::size_t k = find_morph_key(keys, s);
  const NodeMorphKey& to = keys[k];
  const std::size_t p = to.previous >= 0 && static_cast<std::size_t>(to.previous) < keys.size()
                            ? static_cast<std::size_t>(to.previous)
                            : k;
  const NodeMorphKey& from = keys[p];
  double u = 0.0;
  if (to.time != from.time) u = std::clamp((s - from.time) / (double{1.0} * to.time - from.time), 0.0, 1.0);
  const auto f = static_cast<float>(u);
  const MeshPart& a = morph_source(scene, from, part_index, part);
  const MeshPart& b = morph_source(scene, to, part_index, part);

  const LayoutS layout = layout_of(program, part.get_vertex_format());
  const GLint texture = layout.location[ATTR_TEXTURE];
  const GLint normal = layout.location[ATTR_NORMAL];
  const GLint vertex = layout.location[ATTR_VERTEX];
  begin_depth_and_blend(upload);
  glBegin(GL_TRIANGLES);
  for (std::uint16_t index : part.get_indices()) {
    const std::size_t o = static_cast<std::size_t>(index) * static_cast<std::size_t>(layout.stride);
    if (texture >= 0) {
      float uv[2];
      read_floats(part, o + static_cast<std::size_t>(layout.offset[ATTR_TEXTURE]), uv, 2);
      GLExt::glVertexAttrib2fv(static_cast<GLuint>(texture), uv);
    }
    for (const auto& [location, attribute] : {std::pair{normal, ATTR_NORMAL}, std::pair{vertex, ATTR_VERTEX}}) {
      if (location < 0) continue;
      const std::size_t at = o + static_cast<std::size_t>(layout.offset[attribute]);
      float va[3], vb[3], v[3];
      read_floats(a, at, va, 3);
      read_floats(b, at, vb, 3);
      for (int c = 0; c < 3; ++c) v[c] = va[c] + f * (vb[c] - va[c]);
      // "Vertex" is attribute 0, so it goes last: it emits the vertex.
      GLExt::glVertexAttrib3fv(static_cast<GLuint>(location), v);
    }
  }
  glEnd();
  end_depth_and_blend(upload);
}

// --- metaballs -----------------------------------------------------------

// One lattice for every metaball mesh of the process: their draws run one
// after another, and it is 8.5 MB.
MetaballLattice& shared_lattice() {
  static MetaballLattice lattice;
  return lattice;
}

void draw_metaballs(Scene& scene, Mesh& mesh, const MeshPart& part, const AutoGizmoC& gizmo, CShader& program) {
  const UploadS upload = upload_uniforms(scene, gizmo, program);
  const std::uint32_t format = part.get_vertex_format();
  const GLint normal = (format & VF_NORMAL) ? program.attribute_location("Normal") : -1;
  const GLint vertex = (format & VF_POSITION) ? program.attribute_location("Vertex") : -1;
  begin_depth_and_blend(upload);
  static std::vector<MetaballLattice::VertexS> triangles;
  triangles.clear();
  mesh.get_metaball().update(scene.get_time_step(), shared_lattice(), triangles);
  glEnable(GL_CULL_FACE);
  glBegin(GL_TRIANGLES);
  for (const MetaballLattice::VertexS& v : triangles) {
    glColor3f(1, 1, 1);
    if (normal >= 0) GLExt::glVertexAttrib3f(static_cast<GLuint>(normal), v.normal.x, v.normal.y, v.normal.z);
    if (vertex >= 0) GLExt::glVertexAttrib3f(static_cast<GLuint>(vertex), v.position.x, v.position.y, v.position.z);
  }
  glEnd();
  end_depth_and_blend(upload);
}

// Every entry point the three modes call; a driver may leave any of them
// out of a group it offers.
bool entry_points_loaded() {
  return GLExt::shader_objects_available && GLExt::glEnableVertexAttribArray && GLExt::glDisableVertexAttribArray &&
         GLExt::glVertexAttribPointer && GLExt::glVertexAttrib2fv && GLExt::glVertexAttrib3fv &&
         GLExt::glVertexAttrib3f && GLExt::glBindBuffer;
}

}  // namespace

void Mesh::render_first(Node* node) {
  Scene* scene = get_scene();
  if (!scene || !node || !entry_points_loaded()) return;
  const bool metaball = is_metaball_node(node->get_name());
  const bool morph = !metaball && !node->tracks().morph.empty();
  if (morph) scene->unbind_buffers();
  const int parts = metaball ? std::min(get_part_count(), 1) : get_part_count();
  for (int i = 0; i < parts; ++i) {
    MeshPart& part = *parts_[static_cast<std::size_t>(i)];
    const AutoGizmoC* gizmo = part.get_gizmo();
    if (!gizmo || part.is_deferred() || gizmo->get_param_count() == 0) continue;
    CShader* program = program_of(*gizmo, scene->get_current_time());
    if (!program) continue;
    scene->use_program(program);
    if (metaball) {
      if (scene->claim_metaball_surface())
        draw_metaballs(*scene, *this, part, *gizmo, *program);
      else
        scene->report_problem_once(Scene::PROBLEM_METABALLS,
                                   "more than " + std::to_string(Scene::MAX_METABALL_SURFACES_PER_RENDER) +
                                       " metaball surfaces in one frame; the others are not drawn");
    } else if (morph)
      draw_morphed(*scene, *node, i, part, *gizmo, *program);
    else
      draw_from_buffers(*scene, *node, i, part, *gizmo, *program);
  }
}

void Mesh::forget_buffers() {
  for (const auto& part : parts_) part->forget_placement();
}

}  // namespace DemoEngine
