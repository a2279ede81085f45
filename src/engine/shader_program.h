#pragma once
// A GLSL program of the document (CShader, owned by its shader importer)
// seen through the small interface mesh parts attach their gizmos with.
// Holds the program pointer only; every call needs the program's OpenGL
// context current.
#include "engine/uniform_program.h"

namespace DemoEngine {

class CShader;

class ShaderProgram : public UniformProgramI {
public:
  explicit ShaderProgram(CShader* program) : program_(program) {}

  // UniformProgramI
  void bind() override;
  void unbind() override;
  std::int32_t active_uniform_count() override;
  std::string active_uniform_name(std::int32_t index) override;
  Composition::ParamI* create_uniform_parameter(std::int32_t index) override;

  CShader* get_program() const { return program_; }

private:
  CShader* program_;
};

}  // namespace DemoEngine
