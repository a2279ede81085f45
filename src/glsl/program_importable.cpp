/*
 * Returns a file importable's GLSL program, casting to the interface only after its super class id
 * shows the shader-program family.
 */
#include "glsl/program_importable.h"

#include "foundation/plugin_class/class_id.h"

namespace DemoEngine {

CShader* ProgramImportableI::program_of(Import::ImportableI* importable) {
  if (!importable || importable->get_super_class_id() != PluginClass::SUPERCLASS_SHADER) return nullptr;
  return static_cast<ProgramImportableI*>(importable)->get_program();
}

}  // namespace DemoEngine
