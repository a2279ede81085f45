#pragma once
// What mesh parts need from a GLSL program while their gizmos are attached:
// binding it and the list of its active uniforms, each of which becomes a
// parameter of the part gizmo. The OpenGL renderer adapts CShader to it;
// tests use a plain list of names.
#include <cstdint>
#include <string>

namespace Composition {
class ParamI;
}

namespace DemoEngine {

class UniformProgramI {
public:
  virtual ~UniformProgramI() = default;
  virtual void bind() = 0;
  virtual void unbind() = 0;
  virtual std::int32_t active_uniform_count() = 0;
  // Empty for an index out of range.
  virtual std::string active_uniform_name(std::int32_t index) = 0;
  // A new parameter for the uniform (named like it, identified by the
  // index, no gizmo), owned by the caller; null for a uniform type that has
  // no parameter.
  virtual Composition::ParamI* create_uniform_parameter(std::int32_t index) = 0;
};

}  // namespace DemoEngine
