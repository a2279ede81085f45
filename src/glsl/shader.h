#pragma once
// One GLSL program of at most one vertex and one fragment shader, driven
// through the ARB shader-object entry points. Users build it once from
// source, bind it around their draws, set uniforms by name and bind pictures
// to consecutive texture units; the effects also turn its active uniforms
// into document parameters.
//
// Contract:
//  - Every operation needs the OpenGL context the program was made in to be
//    current, on the thread that owns it. Construction loads the extension
//    entry points; without GL_ARB_shader_objects nothing is built and every
//    setter answers false.
//  - Setters look the uniform up by name at every call (no cache) and answer
//    false when the program has no active uniform of that name, which is
//    also the case for every uniform of a program that failed to compile or
//    link. Compile and link failures are not fatal: build() still answers
//    true, the info logs go to the diagnostics channel (stderr when
//    KELVANTO_DEBUG is set) and stay readable through get_build_log().
//  - The header is GL-free: handles and GL enums are plain integers.
//
// Ownership: the program owns its three GL objects and deletes them when
// destroyed or rebuilt. The device, images and buffers handed in are not
// owned. Parameters made by create_uniform_parameter belong to the caller.
#include <cstdint>
#include <string>

#include "foundation/tiva_types/math_types.h"

namespace TivaSystem {
class GraphicsDeviceI;
class GraphicsBufferI;
}  // namespace TivaSystem
namespace Import {
class ImportableImageI;
}
namespace Composition {
class ParamI;
}

namespace DemoEngine {

class CShader {
public:
  // The device is handed to images and buffers when they bind their
  // textures; it may be null (they then bind nothing, as a buffer does for
  // a device of another class).
  explicit CShader(TivaSystem::GraphicsDeviceI* device);
  CShader(const CShader&) = delete;
  CShader& operator=(const CShader&) = delete;
  virtual ~CShader();

  // Reads each non-empty path whole (binary) and builds from the texts; an
  // empty or null path gives an empty source. False only when a named file
  // cannot be opened (nothing is built then).
  virtual bool load_files(const char* vertex_path, const char* fragment_path);
  // Compiles both non-empty texts, binds attribute 0 to "Vertex" and
  // fragment output 0 to "MyFragColor", links. Leading bytes >= 0x80 (a
  // byte-order mark) are skipped; null counts as empty. Deletes the objects
  // of an earlier build first. Always true; see get_build_succeeded().
  virtual bool build(const char* vertex_source, const char* fragment_source);
  // -1 when not active.
  virtual std::int32_t attribute_location(const char* name);
  virtual std::int32_t uniform_location(const char* name);

  // Matrices are sent row by row (Matrix2C: its 2 x 2 linear part,
  // Matrix3C: its 3 x 3 linear part), with GL's transpose flag as given.
  virtual bool set_matrix3(const char* name, const TivaTypes::Matrix3C& m, bool transpose);
  virtual bool set_matrix2(const char* name, const TivaTypes::Matrix2C& m, bool transpose);
  // A vec2[2] uniform from the matrix's first two rows.
  virtual bool set_vec2_pair(const char* name, const TivaTypes::Matrix2C& m);
  virtual bool set_vec4(const char* name, float r, float g, float b, float a);
  virtual bool set_vec3(const char* name, const TivaTypes::Vector3C& v);
  virtual bool set_vec2(const char* name, const TivaTypes::Vector2C& v);
  // One float, vec2, vec3 or vec4 by `count`; another count sets nothing but
  // still answers true when the uniform exists.
  virtual bool set_floats(const char* name, const float* values, int count);
  virtual bool set_float(const char* name, float value);
  virtual bool set_int(const char* name, std::int32_t value);

  virtual void bind();
  virtual void unbind();

  // Sampler binding. `unit` counts the samplers bound so far in this draw
  // (start it at 0). The unit GL_TEXTURE0 + unit is made active and the
  // sampler pointed at it; when the program does not use the sampler, the
  // unit is left disabled with texture 0 and the counter stays. Otherwise
  // the picture binds itself there with linear filtering (plus bit 0x02 when
  // `flag`) or, when null, the unit is disabled; the counter advances in
  // both cases. The caller disables the units it used after drawing.
  virtual void bind_buffer_texture(const char* sampler, int& unit, TivaSystem::GraphicsBufferI* buffer, bool flag);
  virtual void bind_image_texture(const char* sampler, int& unit, Import::ImportableImageI* image, bool flag);

  // Queried once per build, then cached.
  virtual std::int32_t active_attribute_count();
  virtual std::int32_t active_uniform_count();
  // A new parameter for active uniform `index`, named like it, identified by
  // the index, with no gizmo: float -> ParamFloatC (0, increment 0.001),
  // vec2 -> ParamVector2C and vec3 -> ParamVector3C (zero, increment 0.1),
  // vec4 -> ParamColorC (0, 0, 0, 0), sampler2D -> ParamFileC accepting any
  // image importable. Null for any other type or index. Owned by the caller.
  virtual Composition::ParamI* create_uniform_parameter(std::int32_t index);
  // `name` points into a buffer of this object, valid until the next query.
  // An index out of range gives an empty name, size 0 and type 0.
  virtual void active_uniform(std::int32_t index, const char*& name, std::int32_t& size, std::uint32_t& type);
  virtual void active_attribute(std::int32_t index, const char*& name, std::int32_t& size, std::uint32_t& type);

  // The GL program object (0 before a build or without shader support).
  std::uint32_t get_program() const { return program_; }
  TivaSystem::GraphicsDeviceI* get_device() const { return device_; }
  // Whether the last build compiled every stage it was given and linked.
  bool get_build_succeeded() const { return build_succeeded_; }
  // Compile and link messages of the last build, one stage after another
  // ("vertex shader:", "fragment shader:", "program:" headings); empty when
  // the driver had nothing to say.
  const std::string& get_build_log() const { return build_log_; }

  enum class StageE { VERTEX, FRAGMENT, PROGRAM };
  // The driver's messages for one stage of the last build (PROGRAM: the
  // link), without heading; empty when it had nothing to say.
  const std::string& get_stage_log(StageE stage) const { return stage_logs_[static_cast<int>(stage)]; }
  // False when that stage of the last build was given and failed.
  bool get_stage_succeeded(StageE stage) const { return !stage_failed_[static_cast<int>(stage)]; }

private:
  void release_objects();
  // Compiles one stage and attaches it; false on a compile failure.
  bool compile_stage(std::uint32_t type, const char* source, std::uint32_t& handle, StageE stage);
  // Keeps one stage's messages and outcome, and adds them to the build log.
  void record_stage(StageE stage, std::string log, bool ok);
  void bind_sampler(const char* sampler, int& unit, Import::ImportableImageI* image,
                    TivaSystem::GraphicsBufferI* buffer, bool flag);

  TivaSystem::GraphicsDeviceI* device_;
  char name_buffer_[512] = {};
  std::uint32_t vertex_shader_ = 0;
  std::uint32_t fragment_shader_ = 0;
  std::uint32_t program_ = 0;
  std::int32_t attribute_count_ = -1;
  std::int32_t uniform_count_ = -1;
  bool build_succeeded_ = false;
  std::string build_log_;
  std::string stage_logs_[3];
  bool stage_failed_[3] = {false, false, false};
};

}  // namespace DemoEngine
