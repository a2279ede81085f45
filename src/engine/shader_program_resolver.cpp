#include "engine/shader_program_resolver.h"

#include "composition/import/file_handle.h"
#include "glsl/program_importable.h"

namespace DemoEngine {

ShaderProgramResolver& ShaderProgramResolver::instance() {
  static ShaderProgramResolver resolver;
  return resolver;
}

UniformProgramI* ShaderProgramResolver::find_program(Import::FileHandleC* file) {
  CShader* program = file ? ProgramImportableI::program_of(file->get_importable()) : nullptr;
  if (!program) return nullptr;
  // A program rebuilt at the address of one that is gone gets the same
  // adapter, which is right: the adapter holds nothing but the address.
  std::unique_ptr<ShaderProgram>& adapter = adapters_[program];
  if (!adapter) adapter = std::make_unique<ShaderProgram>(program);
  return adapter.get();
}

}  // namespace DemoEngine
