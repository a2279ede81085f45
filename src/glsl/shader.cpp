/*
 * Wraps a GLSL program built through the ARB shader-object entry points. build, or load_files
 * after reading the two files, frees the previous objects, compiles each non-empty stage, links,
 * and records each stage's info log and status. The entry points shaders_usable requires are
 * called unchecked afterwards; every other one is tested before its call, so a missing one skips
 * that step. After a build, uniforms are set by name, samplers are bound to consecutive texture
 * units, and active uniforms can be turned into composition parameters. Active attribute and
 * uniform counts are cached and reset to -1 by each build.
 */
#include "glsl/shader.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "composition/import/importable.h"
#include "composition/param_color.h"
#include "composition/param_file.h"
#include "composition/param_float.h"
#include "composition/param_vector2.h"
#include "composition/param_vector3.h"
#include "composition/tiva_system/graphics_buffer.h"
#include "composition/tiva_system/graphics_device.h"
#include "fileio/file_read.h"
#include "foundation/diagnostics.h"
#include "foundation/gl_object_count.h"
#include "opengl/gl_ext/gl_extensions.h"
#include "platform/video/device_window.h"

namespace DemoEngine {

namespace {

// Bits handed to bind_texture of pictures bound for a program: linear
// filtering plus the repeat marker; 0x02 is the caller's extra flag.
constexpr std::uint32_t SAMPLER_FLAGS = Import::IMAGE_LINEAR | Import::IMAGE_REPEAT;
constexpr std::uint32_t SAMPLER_EXTRA_FLAG = 0x02;

// Authoring tools save sources with a byte-order mark; the GLSL compiler
// rejects anything before the first directive.
const char* skip_non_ascii_lead(const char* text) {
  // A null source counts as empty, so build skips that stage.
  if (!text) return "";
  while (static_cast<unsigned char>(*text) >= 0x80) ++text;
  return text;
}

bool shaders_usable() {
  // Documents are also built on worker threads (`kelvanto play --watch`),
  // where a shader parameter's change asks for a program: no context there,
  // so no GL calls.
  if (!Platform::DeviceWindowC::has_current_context()) return false;
  GLExt::load_gl_extensions();
  // All seven must be present, because build and compile_stage call them without testing.
  return GLExt::shader_objects_available && GLExt::glCreateProgramObjectARB && GLExt::glCreateShaderObjectARB &&
         GLExt::glShaderSourceARB && GLExt::glCompileShaderARB && GLExt::glAttachObjectARB && GLExt::glLinkProgramARB;
}

// The object's info log, without the trailing newlines drivers like to add.
std::string info_log(GLhandleARB object) {
  if (!GLExt::glGetObjectParameterivARB || !GLExt::glGetInfoLogARB) return {};
  GLint length = 0;
  GLExt::glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
  // A length of 0 or 1 leaves no room for text, only the terminating zero.
  if (length <= 1) return {};
  // The spare element keeps the buffer terminated whatever the driver writes.
  std::vector<GLcharARB> text(static_cast<std::size_t>(length) + 1, '\0');
  GLsizei written = 0;
  GLExt::glGetInfoLogARB(object, length, &written, text.data());
  // written excludes the terminator; a zero or negative count gives an empty log.
  std::string log(text.data(), static_cast<std::size_t>(written > 0 ? written : 0));
  while (!log.empty() && (log.back() == '\n' || log.back() == '\r' || log.back() == '\0')) log.pop_back();
  return log;
}

bool object_status(GLhandleARB object, GLenum which) {
  // Without the query we cannot tell; assume the best, as the program is
  // used regardless.
  if (!GLExt::glGetObjectParameterivARB) return true;
  GLint status = GL_FALSE;
  GLExt::glGetObjectParameterivARB(object, which, &status);
  return status != GL_FALSE;
}

}  // namespace

CShader::CShader(TivaSystem::GraphicsDeviceI* device) : device_(device) { GLExt::load_gl_extensions(); }

CShader::~CShader() { release_objects(); }

void CShader::release_objects() {
  // With no objects, return before any GL call, so a shader never built, or built without a
  // context, makes no GL calls in its destructor.
  if (program_ == 0 && vertex_shader_ == 0 && fragment_shader_ == 0) return;
  // Unbinds first so no program stays current while its objects are deleted.
  if (GLExt::glUseProgramObjectARB) GLExt::glUseProgramObjectARB(0);
  // Zero handles are skipped rather than passed on: GL would answer them
  // with an error that later glGetError checks elsewhere would report as
  // their own.
  if (GLExt::glDetachObjectARB && program_ != 0) {
    if (vertex_shader_ != 0) GLExt::glDetachObjectARB(program_, vertex_shader_);
    if (fragment_shader_ != 0) GLExt::glDetachObjectARB(program_, fragment_shader_);
  }
  if (GLExt::glDeleteObjectARB) {
    if (vertex_shader_ != 0) GLExt::glDeleteObjectARB(vertex_shader_);
    if (fragment_shader_ != 0) GLExt::glDeleteObjectARB(fragment_shader_);
    if (program_ != 0) GLExt::glDeleteObjectARB(program_);
    // Counts are reported only when deletion could happen; the bool sums give 0 to 2 shaders and 0
    // or 1 program.
    Foundation::GLObjectCountC::deleted(Foundation::GLObjectKindE::SHADER,
                                        (vertex_shader_ != 0) + (fragment_shader_ != 0));
    Foundation::GLObjectCountC::deleted(Foundation::GLObjectKindE::PROGRAM, program_ != 0);
  }
  // Handles are zeroed even when no delete entry point exists, so a second call returns at once.
  vertex_shader_ = fragment_shader_ = program_ = 0;
}

bool CShader::load_files(const char* vertex_path, const char* fragment_path) {
  // Reads one file whole; an empty path is no source, an unreadable one a
  // failure.
  auto read_whole = [](const char* path, std::string& out) -> bool {
    out.clear();
    // A null or empty path gives an empty source and success.
    if (!path || !*path) return true;
    std::vector<std::uint8_t> bytes;
    if (!FileIO::read_whole_file(path, bytes)) return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
  };
  std::string vertex;
  std::string fragment;
  if (!read_whole(vertex_path, vertex) || !read_whole(fragment_path, fragment)) return false;
  // The sources are C strings to GL: an embedded zero ends them.
  const bool result = build(vertex.c_str(), fragment.c_str());
  attribute_count_ = -1;
  uniform_count_ = -1;
  // build returns true in every case, so false here means only that a file could not be read. The
  // build's own outcome is in build_succeeded_.
  return result;
}

void CShader::record_stage(StageE stage, std::string log, bool ok) {
  // Rows are indexed by the stage's enum value, columns by ok: 0 for failure, 1 for success.
  static const char* const HEADINGS[3][2] = {{"vertex shader (failed):\n", "vertex shader:\n"},
                                             {"fragment shader (failed):\n", "fragment shader:\n"},
                                             {"program (link failed):\n", "program:\n"}};
  const int i = static_cast<int>(stage);
  // A stage enters the combined log only when it has messages or failed, so a clean build leaves
  // build_log_ empty.
  if (!log.empty() || !ok) {
    build_log_ += HEADINGS[i][ok ? 1 : 0];
    build_log_ += log;
    build_log_ += '\n';
  }
  // The per-stage log and status are stored even when nothing was appended above.
  stage_logs_[i] = std::move(log);
  stage_failed_[i] = !ok;
}

bool CShader::compile_stage(std::uint32_t type, const char* source, std::uint32_t& handle, StageE stage) {
  handle = GLExt::glCreateShaderObjectARB(type);
  if (handle) Foundation::GLObjectCountC::created(Foundation::GLObjectKindE::SHADER);
  const GLcharARB* text = source;
  // One source string with no length array: GL reads up to the terminating zero.
  GLExt::glShaderSourceARB(handle, 1, &text, nullptr);
  GLExt::glCompileShaderARB(handle);
  const bool ok = object_status(handle, GL_OBJECT_COMPILE_STATUS_ARB);
  record_stage(stage, info_log(handle), ok);
  // Attached whatever the compile status. The handle is kept in `handle`, so release_objects
  // detaches and deletes it later.
  GLExt::glAttachObjectARB(program_, handle);
  return ok;
}

bool CShader::build(const char* vertex_source, const char* fragment_source) {
  // Earlier objects would otherwise leak with every rebuild.
  release_objects();
  attribute_count_ = -1;
  uniform_count_ = -1;
  build_log_.clear();
  for (int i = 0; i < 3; ++i) {
    stage_logs_[i].clear();
    stage_failed_[i] = false;
  }
  build_succeeded_ = false;
  if (!shaders_usable()) {
    Foundation::debug_output("CShader::build: no GL context current, or the driver offers no GLSL shader objects");
    // Without a context or shader objects, no GL object is made and build_succeeded_ stays false,
    // yet the call still returns true.
    return true;
  }
  const char* vertex = skip_non_ascii_lead(vertex_source);
  const char* fragment = skip_non_ascii_lead(fragment_source);

  program_ = GLExt::glCreateProgramObjectARB();
  if (program_) Foundation::GLObjectCountC::created(Foundation::GLObjectKindE::PROGRAM);
  bool ok = true;
  // The call comes before `&& ok`, so a vertex failure does not stop the fragment stage from being
  // compiled and logged.
  if (*vertex) ok = compile_stage(GL_VERTEX_SHADER_ARB, vertex, vertex_shader_, StageE::VERTEX) && ok;
  // Both locations are set before linking, since GL applies these bindings at the next link;
  // location 0 is used for both names.
  if (GLExt::glBindAttribLocation) GLExt::glBindAttribLocation(program_, 0, "Vertex");
  if (GLExt::glBindFragDataLocation) GLExt::glBindFragDataLocation(program_, 0, "MyFragColor");
  if (*fragment) ok = compile_stage(GL_FRAGMENT_SHADER_ARB, fragment, fragment_shader_, StageE::FRAGMENT) && ok;
  // Linked even when a stage failed, so the link log is recorded as well.
  GLExt::glLinkProgramARB(program_);
  const bool linked = object_status(program_, GL_OBJECT_LINK_STATUS_ARB);
  record_stage(StageE::PROGRAM, info_log(program_), linked);
  build_succeeded_ = ok && linked;
  if (!build_log_.empty()) {
    Foundation::debug_output(std::string(build_succeeded_ ? "CShader::build: messages\n" : "CShader::build: failed\n") +
                             build_log_);
  }
  attribute_count_ = -1;
  uniform_count_ = -1;
  return true;
}

std::int32_t CShader::attribute_location(const char* name) {
  // Returns -1, GL's own answer for an unknown name, also when there is no program, entry point or
  // name, so callers treat these cases alike.
  if (!GLExt::glGetAttribLocation || program_ == 0 || !name) return -1;
  return GLExt::glGetAttribLocation(program_, name);
}

std::int32_t CShader::uniform_location(const char* name) {
  if (!GLExt::glGetUniformLocationARB || program_ == 0 || !name) return -1;
  return GLExt::glGetUniformLocationARB(program_, name);
}

bool CShader::set_matrix3(const char* name, const TivaTypes::Matrix3C& m, bool transpose) {
  const GLint location = uniform_location(name);
  if (location == -1 || !GLExt::glUniformMatrix3fv) return false;
  // Copied in the order stored in m.m; with transpose false GL reads each m.m[i] as a column.
  const float values[9] = {m.m[0][0], m.m[0][1], m.m[0][2], m.m[1][0], m.m[1][1],
                           m.m[1][2], m.m[2][0], m.m[2][1], m.m[2][2]};
  GLExt::glUniformMatrix3fv(location, 1, transpose ? GL_TRUE : GL_FALSE, values);
  return true;
}

bool CShader::set_matrix2(const char* name, const TivaTypes::Matrix2C& m, bool transpose) {
  const GLint location = uniform_location(name);
  if (location == -1 || !GLExt::glUniformMatrix2fv) return false;
  const float values[4] = {m.m[0][0], m.m[0][1], m.m[1][0], m.m[1][1]};
  GLExt::glUniformMatrix2fv(location, 1, transpose ? GL_TRUE : GL_FALSE, values);
  return true;
}

bool CShader::set_vec2_pair(const char* name, const TivaTypes::Matrix2C& m) {
  const GLint location = uniform_location(name);
  if (location == -1 || !GLExt::glUniform2fvARB) return false;
  const float values[4] = {m.m[0][0], m.m[0][1], m.m[1][0], m.m[1][1]};
  // Uploads the two rows of m as two vec2 elements of a uniform array starting at location.
  GLExt::glUniform2fvARB(location, 2, values);
  return true;
}

bool CShader::set_vec4(const char* name, float r, float g, float b, float a) {
  const GLint location = uniform_location(name);
  if (location == -1 || !GLExt::glUniform4fvARB) return false;
  const float values[4] = {r, g, b, a};
  GLExt::glUniform4fvARB(location, 1, values);
  return true;
}

bool CShader::set_vec3(const char* name, const TivaTypes::Vector3C& v) {
  const GLint location = uniform_location(name);
  if (location == -1 || !GLExt::glUniform3fvARB) return false;
  const float values[3] = {v.x, v.y, v.z};
  GLExt::glUniform3fvARB(location, 1, values);
  return true;
}

bool CShader::set_vec2(const char* name, const TivaTypes::Vector2C& v) {
  const GLint location = uniform_location(name);
  if (location == -1 || !GLExt::glUniform2fvARB) return false;
  const float values[2] = {v.x, v.y};
  GLExt::glUniform2fvARB(location, 1, values);
  return true;
}

bool CShader::set_floats(const char* name, const float* values, int count) {
  const GLint location = uniform_location(name);
  if (location == -1) return false;
  // A found uniform with no values still reports success. A count outside 1..4 sets nothing but
  // also returns true.
  if (!values) return true;
  switch (count) {
    case 1:
      if (GLExt::glUniform1fvARB) GLExt::glUniform1fvARB(location, 1, values);
      break;
    case 2:
      if (GLExt::glUniform2fvARB) GLExt::glUniform2fvARB(location, 1, values);
      break;
    case 3:
      if (GLExt::glUniform3fvARB) GLExt::glUniform3fvARB(location, 1, values);
      break;
    case 4:
      if (GLExt::glUniform4fvARB) GLExt::glUniform4fvARB(location, 1, values);
      break;
    default: break;
  }
  return true;
}

bool CShader::set_float(const char* name, float value) {
  const GLint location = uniform_location(name);
  if (location == -1 || !GLExt::glUniform1fARB) return false;
  GLExt::glUniform1fARB(location, value);
  return true;
}

bool CShader::set_int(const char* name, std::int32_t value) {
  const GLint location = uniform_location(name);
  if (location == -1 || !GLExt::glUniform1iARB) return false;
  GLExt::glUniform1iARB(location, value);
  return true;
}

void CShader::bind() {
  // With program_ 0 (never built, or built without a context) this unbinds any program.
  if (GLExt::glUseProgramObjectARB) GLExt::glUseProgramObjectARB(program_);
}

void CShader::unbind() {
  if (GLExt::glUseProgramObjectARB) GLExt::glUseProgramObjectARB(0);
}

void CShader::bind_sampler(const char* sampler, int& unit, Import::ImportableImageI* image,
                           TivaSystem::GraphicsBufferI* buffer, bool flag) {
  // The unit is selected first, so the enable, disable and bind calls below act on this unit.
  if (GLExt::glActiveTextureARB) GLExt::glActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit));
  // An inactive sampler costs no unit, so the next one takes this unit.
  if (!set_int(sampler, unit)) {
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    return;
  }
  const std::uint32_t flags = SAMPLER_FLAGS | (flag ? SAMPLER_EXTRA_FLAG : 0u);
  if (image) {
    glEnable(GL_TEXTURE_2D);
    image->bind_texture(device_, unit, flags);
  } else if (buffer) {
    glEnable(GL_TEXTURE_2D);
    buffer->bind_texture(device_, unit, flags);
  } else {
    // A sampler the program uses but with nothing to bind still gets an empty texture and takes up
    // its unit.
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  // The unit advances only for a sampler the program uses, so a run of calls packs active samplers
  // into consecutive units.
  ++unit;
}

void CShader::bind_buffer_texture(const char* sampler, int& unit, TivaSystem::GraphicsBufferI* buffer, bool flag) {
  bind_sampler(sampler, unit, nullptr, buffer, flag);
}

void CShader::bind_image_texture(const char* sampler, int& unit, Import::ImportableImageI* image, bool flag) {
  bind_sampler(sampler, unit, image, nullptr, flag);
}

std::int32_t CShader::active_attribute_count() {
  // -1 marks the count as unknown. The first query after a build caches it, including 0 when it
  // cannot be asked.
  if (attribute_count_ < 0) {
    GLint count = 0;
    if (GLExt::glGetProgramiv && program_ != 0) GLExt::glGetProgramiv(program_, GL_ACTIVE_ATTRIBUTES, &count);
    attribute_count_ = count;
  }
  return attribute_count_;
}

std::int32_t CShader::active_uniform_count() {
  if (uniform_count_ < 0) {
    GLint count = 0;
    if (GLExt::glGetProgramiv && program_ != 0) GLExt::glGetProgramiv(program_, GL_ACTIVE_UNIFORMS, &count);
    uniform_count_ = count;
  }
  return uniform_count_;
}

namespace {

// Uniforms and attributes are queried the same way. GL answers an index out
// of range with an error and leaves the outputs alone; checking first keeps
// the error queue clean.
void query_active(PFNGLGETACTIVEUNIFORMPROC query, GLuint program, std::int32_t index, std::int32_t count,
                  char (&buffer)[512], const char*& name, std::int32_t& size, std::uint32_t& type) {
  // The buffer is zeroed first, so name is an empty string whenever the query is skipped.
  std::memset(buffer, 0, sizeof buffer);
  name = buffer;
  size = 0;
  type = 0;
  if (!query || index < 0 || index >= count) return;
  GLsizei length = 0;
  GLint gl_size = 0;
  GLenum gl_type = 0;
  // Passing one less than the buffer's size leaves its last byte zero.
  query(program, static_cast<GLuint>(index), sizeof buffer - 1, &length, &gl_size, &gl_type, buffer);
  size = gl_size;
  type = gl_type;
}

}  // namespace

void CShader::active_uniform(std::int32_t index, const char*& name, std::int32_t& size, std::uint32_t& type) {
  // Names are written into name_buffer_, which both queries share, so each call overwrites the
  // name returned by the previous one.
  query_active(GLExt::glGetActiveUniform, program_, index, active_uniform_count(), name_buffer_, name, size, type);
}

void CShader::active_attribute(std::int32_t index, const char*& name, std::int32_t& size, std::uint32_t& type) {
  // glGetActiveAttrib takes the same parameters as glGetActiveUniform, so it fits the same
  // function-pointer type.
  query_active(GLExt::glGetActiveAttrib, program_, index, active_attribute_count(), name_buffer_, name, size, type);
}

Composition::ParamI* CShader::create_uniform_parameter(std::int32_t index) {
  const char* name = nullptr;
  std::int32_t size = 0;
  std::uint32_t type = 0;
  active_uniform(index, name, size, type);
  // name points at name_buffer_ and is never null. An index out of range gives an empty name and
  // type 0, which yields null below.
  const std::string uniform(name);
  using namespace Composition;
  // Equal minimum and maximum leave a value parameter unclamped.
  switch (type) {
    case GL_FLOAT:
      // The uniform's active index becomes the parameter id.
      return ParamFloatC::make(nullptr, {.name = uniform, .id = index, .increment = 0.001f, .style = STYLE_NUMBER});
    case GL_FLOAT_VEC2:
      return ParamVector2C::make(nullptr, {.name = uniform, .id = index, .increment = 0.1f, .style = STYLE_NUMBER});
    case GL_FLOAT_VEC3: return ParamVector3C::make(nullptr, {.name = uniform, .id = index, .increment = 0.1f});
    case GL_FLOAT_VEC4:
      return ParamColorC::make(nullptr, {.name = uniform, .id = index, .value = {0, 0, 0, 0}, .style = STYLE_NUMBER});
    // A 2D sampler becomes a file parameter limited to the image family.
    case GL_SAMPLER_2D:
      return ParamFileC::make(
          nullptr, {.name = uniform, .id = index, .family = PluginClass::SUPERCLASS_IMAGE, .style = STYLE_NUMBER});
    // Integer, boolean, matrix and other sampler types get no parameter.
    default: return nullptr;
  }
}

}  // namespace DemoEngine
