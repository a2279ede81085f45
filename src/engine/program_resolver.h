#pragma once
// Turns a program file of the document into the program built from it
// (file handle -> importer -> program). The scene holds one, set by whoever
// owns the rendering context; without one every material has no program.
namespace Import {
class FileHandleC;
}

namespace DemoEngine {

class UniformProgramI;

class ProgramResolverI {
public:
  virtual ~ProgramResolverI() = default;
  // Null when the handle is null, holds no program importer, or the
  // importer has no program. The program stays owned by its importer.
  virtual UniformProgramI* find_program(Import::FileHandleC* file) = 0;
};

}  // namespace DemoEngine
