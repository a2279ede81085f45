#pragma once
// The "Shader Params" gizmo that the image and shader post-process effects
// keep in step with a GLSL program: one parameter per usable active uniform
// (float, vec2, vec3, vec4, sampler2D), named like the uniform and numbered
// by its index. This class holds what both effects share: making the
// parameter for a uniform type, rebuilding the list from a program, the
// raw storage layout of the gizmo, and setting every uniform each frame.
//
// Stored form (inside the effect's own chunk, not chunked itself): gizmo
// name (u16 length + bytes, at most 255 written) and flags (u32); parameter
// count (u32); per parameter: type id (u32), id (i32), name length (u32),
// the name's bytes, then one chunk 0x51 + list position, version 1, holding
// the parameter's own chunks.
//
// Ownership: the gizmo owns its parameters; removed parameters are released
// here. Programs and importables are never owned. GL work happens only in
// apply() and rebuild() (program queries), with the program's context
// current.
#include <cstdint>
#include <string>

#include "composition/gizmo.h"
#include "composition/param.h"

namespace DemoEngine {
class CShader;
}
namespace FileIO {
class LoadC;
class SaveC;
}  // namespace FileIO
namespace Import {
class ImportableImageI;
}

namespace DemoEngine {

class UniformParamsC {
public:
  // What differs between the effects that use the gizmo.
  struct StyleS {
    // A uniform the effect binds itself (the post effect's input picture):
    // it never gets a parameter, and a stored one is dropped. Null for none.
    const char* reserved_name = nullptr;
    // Default of the colour parameter made for a vec4 uniform.
    Composition::ColorC colour_default;
    // A stored parameter of a type no uniform maps to: true ends the load
    // with IO_READ_ERROR, false skips the record and its chunk.
    bool unknown_type_fails = false;
  };

  // The parameter type made for a GL uniform type; 0 for none.
  static std::uint32_t param_type_for(std::uint32_t gl_type);

  // A new parameter of `param_type` for the gizmo, or null for a type
  // outside the table. Vectors get increment 0.1 when made from a program
  // and 0.001 when made by loading (their stored chunk overwrites it).
  static Composition::ParamI* create(std::uint32_t param_type, Composition::GizmoI* gizmo, const std::string& name,
                                     std::int32_t id, bool from_program, const StyleS& style);

  // Brings the gizmo in step with the program's active uniforms: removes
  // parameters no uniform of the same name and mapped type backs (and the
  // reserved name), renumbers the ones that stay, appends new ones in
  // uniform order. Uniforms of other types are reported on the diagnostics
  // channel. Returns whether the list or an id changed.
  static bool rebuild(Composition::AutoGizmoC& gizmo, DemoEngine::CShader& program, const StyleS& style);
  // Removes and releases every parameter; whether there was any.
  static bool clear(Composition::AutoGizmoC& gizmo);

  static int save(Composition::AutoGizmoC& gizmo, FileIO::SaveC* save);
  // Replaces the gizmo's parameters by the stored ones. Returns IO_OK, or
  // the reader's error (IO_READ_ERROR for damaged records).
  static int load(Composition::AutoGizmoC& gizmo, FileIO::LoadC* load, const StyleS& style);

  // Evaluates every parameter at t and sets its uniform on the program;
  // sampler parameters bind their picture's texture to the next unit
  // (counted in `unit`). Every picture is first brought to its local time
  // (a scene picture may render then), after which the program is bound
  // again: callers bind it before, but set nothing on it before this call.
  // The first picture bound is returned through `first_image` (may be null).
  static void apply(Composition::AutoGizmoC& gizmo, DemoEngine::CShader& program, std::int32_t t, int& unit,
                    Import::ImportableImageI** first_image, const StyleS& style);

  // Sets the uniform a number-valued parameter (float, vectors, colour)
  // names to its value at t; false, with nothing set, for files and any
  // kind without a uniform. The program is bound by the caller.
  static bool set_uniform(DemoEngine::CShader& program, Composition::ParamI& param, std::int32_t t);

  // The file's importable when it is a picture (image importable family),
  // else null: a patched file of another kind must never be drawn as one.
  static Import::ImportableImageI* image_of(Composition::ParamI* file_param, std::int32_t t,
                                            std::int32_t* local_time = nullptr);
};

}  // namespace DemoEngine
