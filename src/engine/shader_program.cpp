/*
 * Adapts a CShader to UniformProgramI by forwarding each call to the held program.
 */
#include "engine/shader_program.h"

#include "glsl/shader.h"

namespace DemoEngine {

void ShaderProgram::bind() { program_->bind(); }

void ShaderProgram::unbind() { program_->unbind(); }

std::int32_t ShaderProgram::active_uniform_count() { return program_->active_uniform_count(); }

// An index outside 0 to count - 1 gives an empty string without asking the program, as does a null
// name.
std::string ShaderProgram::active_uniform_name(std::int32_t index) {
  if (index < 0 || index >= active_uniform_count()) return {};
  const char* name = nullptr;
  std::int32_t size = 0;
  std::uint32_t type = 0;
  program_->active_uniform(index, name, size, type);
  return name ? name : "";
}

Composition::ParamI* ShaderProgram::create_uniform_parameter(std::int32_t index) {
  return program_->create_uniform_parameter(index);
}

}  // namespace DemoEngine
