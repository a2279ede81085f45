#pragma once
// Finds the program of a program file of the document: file handle ->
// importer of the shader-program family -> its CShader (built on demand,
// which needs the rendering context current). One resolver serves the
// whole process; the engine effect hands it to the scenes it draws, so
// that attaching gizmos sees the programs the driver actually built.
//
// Owns one small adapter per program it has handed out, for the life of
// the process; an adapter only forwards to its program.
#include <map>
#include <memory>

#include "engine/program_resolver.h"
#include "engine/shader_program.h"

namespace DemoEngine {

class ShaderProgramResolver : public ProgramResolverI {
public:
  static ShaderProgramResolver& instance();

  // ProgramResolverI
  UniformProgramI* find_program(Import::FileHandleC* file) override;

private:
  std::map<CShader*, std::unique_ptr<ShaderProgram>> adapters_;
};

}  // namespace DemoEngine
