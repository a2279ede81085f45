#pragma once
// What an importable of the shader-program family offers its users: the
// GLSL program built from its source. Effects and the 3D engine reach a
// program through this interface, never through the importer's own class,
// so that no plug-in depends on another.
//
// A user checks the family first (get_super_class_id() ==
// PluginClass::SUPERCLASS_SHADER); every class of that family derives from
// this interface.
#include "composition/import/importable.h"

namespace DemoEngine {

class CShader;

class ProgramImportableI : public Import::ImportableI {
public:
  ProgramImportableI() = default;
  explicit ProgramImportableI(Edit::EditableI* snapshot_source) : Import::ImportableI(snapshot_source) {}

  // The program, built now if needed (needs the OpenGL device's context
  // current); null when there is none. A program that failed to compile or
  // link is returned all the same. The importable keeps ownership; the
  // pointer stays valid until its next load, initialise or destruction.
  virtual CShader* get_program() = 0;

  // The program of a file's importable when it is of the shader-program
  // family; null otherwise (any file may be patched into a parameter).
  static CShader* program_of(Import::ImportableI* importable);
};

}  // namespace DemoEngine
