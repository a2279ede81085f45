/*
 * Keeps an effect's gizmo of uniform parameters in step with a GLSL program, stores and restores
 * it, and pushes its values to the program each frame. A parameter kind table (find_param_kind)
 * links GL uniform types, parameter type ids and UniformE values, and both param_type_for and
 * create go through it, so rebuild and load make the same kinds. rebuild queries the program's
 * active uniforms and edits the gizmo in place. save and load write and read a flat record layout.
 * apply first brings pictures to their local times, then binds the program and sets each uniform
 * or binds each picture to the next texture unit.
 */
#include "glsl/uniform_params.h"

#include <cstring>
#include <string_view>

#include "composition/import/file_handle.h"
#include "composition/import/importable.h"
#include "composition/param_access.h"
#include "composition/param_kind.h"
#include "composition/param_visit.h"
#include "fileio/load.h"
#include "fileio/save.h"
#include "foundation/diagnostics.h"
#include "glsl/shader.h"

namespace DemoEngine {

using namespace Composition;
using FileIO::IO_END;
using FileIO::IO_OK;
using FileIO::IO_READ_ERROR;

namespace {

// GL uniform type codes; kept here so the header stays GL-free.
constexpr std::uint32_t GL_TYPE_FLOAT = 0x1406;
constexpr std::uint32_t GL_TYPE_VEC2 = 0x8B50;
constexpr std::uint32_t GL_TYPE_VEC3 = 0x8B51;
constexpr std::uint32_t GL_TYPE_VEC4 = 0x8B52;
constexpr std::uint32_t GL_TYPE_SAMPLER_2D = 0x8B5E;

// A parameter's data chunk id is this base plus its list position, so the first parameter gets
// 0x51 and the second 0x52.
constexpr std::uint32_t CHUNK_PARAM_BASE = 0x51;

// A null reserved_name reserves nothing; otherwise only an exact, case-sensitive match counts.
bool is_reserved(const UniformParamsC::StyleS& style, std::string_view name) {
  return style.reserved_name && name == style.reserved_name;
}

}  // namespace

// The GL code becomes a UniformE first, and the kind table then gives the parameter type; rebuild
// reads an answer of 0 as an unusable uniform.
std::uint32_t UniformParamsC::param_type_for(std::uint32_t gl_type) {
  UniformE uniform = UniformE::NONE;
  switch (gl_type) {
    case GL_TYPE_FLOAT: uniform = UniformE::FLOAT; break;
    case GL_TYPE_VEC2: uniform = UniformE::VEC2; break;
    case GL_TYPE_VEC3: uniform = UniformE::VEC3; break;
    case GL_TYPE_VEC4: uniform = UniformE::VEC4; break;
    case GL_TYPE_SAMPLER_2D: uniform = UniformE::SAMPLER_2D; break;
    default: break;
  }
  const ParamKindS* kind = find_param_kind(uniform);
  return kind ? kind->type : 0;
}

// The type id is mapped back to a UniformE through the kind table, so an id that no kind lists
// falls to the default and yields null. The float increment is 0.001 whatever the origin; only the
// vector increments depend on from_program.
ParamI* UniformParamsC::create(std::uint32_t param_type, GizmoI* gizmo, const std::string& name, std::int32_t id,
                               bool from_program, const StyleS& style) {
  const float vector_increment = from_program ? 0.1f : 0.001f;
  const ParamKindS* kind = find_param_kind(param_type);
  switch (kind ? kind->uniform : UniformE::NONE) {
    case UniformE::FLOAT:
      return ParamFloatC::make(gizmo, {.name = name, .id = id, .increment = 0.001f, .style = STYLE_NUMBER});
    case UniformE::VEC2:
      return ParamVector2C::make(gizmo, {.name = name, .id = id, .increment = vector_increment, .style = STYLE_NUMBER});
    case UniformE::VEC3: return ParamVector3C::make(gizmo, {.name = name, .id = id, .increment = vector_increment});
    case UniformE::VEC4:
      return ParamColorC::make(gizmo,
                               {.name = name, .id = id, .value = style.colour_default, .style = STYLE_UNIFORM_COLOUR});
    // Only the image family is offered, matching the check image_of makes before a picture is
    // drawn.
    case UniformE::SAMPLER_2D:
      return ParamFileC::make(gizmo, {.name = name,
                                      .id = id,
                                      .family = PluginClass::SUPERCLASS_IMAGE,
                                      .style = STYLE_FILE_LIST,
                                      .value_flag = true});
    default: return nullptr;
  }
}

// Always taking index 0 lets the list shrink under the loop without skipping anything; the gizmo
// drops the pointer before it is released.
bool UniformParamsC::clear(AutoGizmoC& gizmo) {
  const bool had = gizmo.get_param_count() > 0;
  while (gizmo.get_param_count() > 0) {
    ParamI* p = gizmo.get_param(0);
    gizmo.remove_param_at(0);
    Edit::release(p);
  }
  return had;
}

bool UniformParamsC::rebuild(AutoGizmoC& gizmo, DemoEngine::CShader& program, const StyleS& style) {
  bool changed = false;
  const std::int32_t count = program.active_uniform_count();
  // Names are copied: the program's name buffer is overwritten by every query.
  struct UniformS {
    std::string name;
    std::uint32_t type;
  };
  std::vector<UniformS> uniforms;
  // A null name is kept as an empty string.
  for (std::int32_t i = 0; i < count; ++i) {
    const char* name = nullptr;
    std::int32_t size = 0;
    std::uint32_t type = 0;
    program.active_uniform(i, name, size, type);
    uniforms.push_back({name ? name : "", type});
  }

  // First pass: a parameter stays only when some uniform has its exact name and maps to its exact
  // type, and i advances only then, because a removal shifts the next parameter into slot i. For
  // example, a float parameter "speed" whose uniform became a vec2 is removed here and made again
  // as a vector in the second pass.
  for (int i = 0; i < gizmo.get_param_count();) {
    ParamI* p = gizmo.get_param(i);
    bool backed = false;
    if (!is_reserved(style, p->get_name()))
      for (const UniformS& u : uniforms)
        if (u.name == p->get_name() && param_type_for(u.type) == p->get_type()) backed = true;
    if (backed) {
      ++i;
      continue;
    }
    gizmo.remove_param_at(i);
    Edit::release(p);
    changed = true;
  }

  // Second pass: uniforms are walked in GL index order, so new parameters are appended in that
  // order, while parameters that stay keep their place in the list.
  for (std::int32_t index = 0; index < count; ++index) {
    const UniformS& u = uniforms[static_cast<std::size_t>(index)];
    if (is_reserved(style, u.name)) continue;
    const std::uint32_t type = param_type_for(u.type);
    if (type == 0) {
      // Uniform types with no parameter kind are only reported.
      Foundation::debug_output("Uniform name:" + u.name + " type:" + std::to_string(u.type) + "\n");
      continue;
    }
    ParamI* match = nullptr;
    // Only the first parameter with this name and type is taken as the match.
    for (int i = 0; i < gizmo.get_param_count() && !match; ++i) {
      ParamI* p = gizmo.get_param(i);
      if (p->get_name() == u.name && p->get_type() == type) match = p;
    }
    if (match) {
      // The id follows the uniform's current index. A parameter whose uniform moved from index 2
      // to index 1 is renumbered, and that counts as a change.
      if (match->get_id() != index) {
        match->set_id(index);
        changed = true;
      }
      continue;
    }
    gizmo.add_param(create(type, &gizmo, u.name, index, true, style));
    changed = true;
  }
  return changed;
}

// Writes the header, then one record per parameter, in the layout load reads. It returns the first
// chunk result that is not IO_OK, or else the last result, or IO_OK when there are no parameters.
int UniformParamsC::save(AutoGizmoC& gizmo, FileIO::SaveC* save) {
  save->write_name(gizmo.get_name());
  save->write_value(gizmo.get_flags());
  save->write_value(static_cast<std::uint32_t>(gizmo.get_param_count()));
  int result = IO_OK;
  for (int i = 0; i < gizmo.get_param_count(); ++i) {
    ParamI* p = gizmo.get_param(i);
    save->write_value(p->get_type());
    save->write_value(p->get_id());
    const std::string& name = p->get_name();
    save->write_value(static_cast<std::uint32_t>(name.size()));
    if (!name.empty()) save->write(name.data(), static_cast<std::uint32_t>(name.size()));
    // The chunk id carries the list position, and the parameter writes its own content inside the
    // chunk, at version 1.
    save->begin_chunk(CHUNK_PARAM_BASE + static_cast<std::uint32_t>(i), 1);
    p->save(save);
    result = save->end_chunk();
    if (result != IO_OK) return result;
  }
  return result;
}

int UniformParamsC::load(AutoGizmoC& gizmo, FileIO::LoadC* load, const StyleS& style) {
  // Clearing first means a failed load leaves only the parameters read before the failure.
  clear(gizmo);
  std::string gizmo_name;
  std::uint32_t flags = 0;
  std::uint32_t count = 0;
  load->read_string(gizmo_name);
  load->read_value(flags);
  if (int r = load->read_value(count); r != IO_OK) return r;
  // The name is cut to MAX_NAME_BYTES, the same limit the writer uses.
  gizmo_name.resize(FileIO::SaveC::cut_text(gizmo_name, FileIO::MAX_NAME_BYTES).size());
  gizmo.set_name(gizmo_name);
  gizmo.set_flags(flags);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t type = 0;
    std::int32_t id = 0;
    std::uint32_t name_length = 0;
    load->read_value(type);
    load->read_value(id);
    if (int r = load->read_value(name_length); r != IO_OK) return r;
    // A length past the data is damage, not a reason to allocate gigabytes.
    if (name_length > load->get_remaining()) return IO_READ_ERROR;
    std::string name(name_length, '\0');
    if (name_length > 0)
      if (int r = load->read(name.data(), name_length); r != IO_OK) return r;
    // A reserved name gets no parameter, but its chunk is still opened and closed below, so the
    // reader reaches the next record.
    ParamI* param = is_reserved(style, name) ? nullptr : create(type, &gizmo, name, id, false, style);
    // With unknown_type_fails false, an unknown type goes on with a null param, and only its chunk
    // is skipped.
    if (!param && !is_reserved(style, name) && style.unknown_type_fails) return IO_READ_ERROR;
    int result = load->open_chunk();
    if (result != IO_OK) {
      Edit::release(param);
      // The parameter is not in the gizmo yet, so it is released here. A missing chunk (IO_END)
      // means the record is cut short, so it is reported as IO_READ_ERROR.
      return result == IO_END ? IO_READ_ERROR : result;
    }
    if (param) {
      // The parameter joins the gizmo before its content is read, so the gizmo owns it even when
      // that read fails.
      gizmo.add_param(param);
      result = param->load(load);
    }
    load->close_chunk();
    // IO_END from a parameter's load is accepted as the end of its chunk. Any other error stops
    // the load, after the chunk has been closed.
    if (result != IO_OK && result != IO_END) return result;
  }
  // An error the reader recorded still fails the load even when every step above answered IO_OK.
  return load->get_error() ? load->get_error() : IO_OK;
}

bool UniformParamsC::set_uniform(CShader& program, ParamI& param, std::int32_t t) {
  const ParamKindS* kind = find_param_kind(param.get_type());
  const UniformE uniform = kind ? kind->uniform : UniformE::NONE;
  // Samplers and unknown kinds return false before anything is evaluated.
  if (uniform == UniformE::NONE || uniform == UniformE::SAMPLER_2D) return false;
  // These are the values of any component that get_components leaves unset.
  float v[4] = {0, 0, 0, 1};
  get_components(param, t, v);
  const char* name = param.get_name().c_str();
  switch (uniform) {
    case UniformE::FLOAT: program.set_float(name, v[0]); break;
    case UniformE::VEC2: program.set_vec2(name, {v[0], v[1]}); break;
    case UniformE::VEC3: program.set_vec3(name, {v[0], v[1], v[2]}); break;
    case UniformE::VEC4: program.set_vec4(name, v[0], v[1], v[2], v[3]); break;
    default: return false;
  }
  return true;
}

Import::ImportableImageI* UniformParamsC::image_of(ParamI* file_param, std::int32_t t, std::int32_t* local_time) {
  auto* param = param_cast<ParamFileC>(file_param);
  if (!param) return nullptr;
  Import::FileHandleC* file = nullptr;
  std::int32_t local = 0;
  param->get_file(t, file, local);
  // local_time is written even when no picture results.
  if (local_time) *local_time = local;
  Import::ImportableI* importable = file ? file->get_importable() : nullptr;
  // Checking the super class id before the static_cast keeps an importable of another family from
  // being used as a picture.
  if (!importable || importable->get_super_class_id() != PluginClass::SUPERCLASS_IMAGE) return nullptr;
  return static_cast<Import::ImportableImageI*>(importable);
}

void UniformParamsC::apply(AutoGizmoC& gizmo, DemoEngine::CShader& program, std::int32_t t, int& unit,
                           Import::ImportableImageI** first_image, const StyleS& style) {
  // Pictures come to their times before any uniform is set: a scene picture
  // renders its scene then, through other programs, targets and texture
  // units, which must not land between this program's settings.
  for (int i = 0; i < gizmo.get_param_count(); ++i) {
    ParamI* p = gizmo.get_param(i);
    if (!param_cast<ParamFileC>(p) || is_reserved(style, p->get_name())) continue;
    std::int32_t local = 0;
    if (Import::ImportableImageI* image = image_of(p, t, &local)) image->eval_state(local);
  }
  // Bound again because a scene picture evaluated above may have bound other programs, and the
  // uniform setters act on the bound program.
  program.bind();
  for (int i = 0; i < gizmo.get_param_count(); ++i) {
    ParamI* p = gizmo.get_param(i);
    const char* name = p->get_name().c_str();
    // A true answer from set_uniform, a parameter that is not a file, or the reserved picture
    // skips the texture path.
    if (set_uniform(program, *p, t) || !param_cast<ParamFileC>(p) || is_reserved(style, p->get_name())) continue;
    std::int32_t local = 0;
    Import::ImportableImageI* image = image_of(p, t, &local);
    // A file without a picture binds nothing and leaves unit as it is.
    if (!image) continue;
    // unit advances only when the program uses this sampler, so an unused sampler met at unit 0
    // leaves the next used one on GL_TEXTURE0.
    program.bind_image_texture(name, unit, image, false);
    // Records the first picture handed to a sampler in gizmo order, even when the program does not
    // use that sampler.
    if (first_image && !*first_image) *first_image = image;
  }
}

}  // namespace DemoEngine
