#pragma once
// Compiler messages of a GLSL stage, told in terms of the file as written.
//
// A driver numbers the lines of each source string it was given from 1, and
// names the string by its index (0). A stage compiled from part of a file
// (the fragment half of a shader file starts at its "//SPLIT" line) thus
// reports lines the author cannot find. GlslLogC rewrites the references it
// recognises at the start of a message line:
//   "0:12(5): error: ..."          (Mesa)            -> "FILE:LINE(5): error: ..."
//   "0(12) : error C1008: ..."     (NVIDIA)          -> "FILE(LINE) : error C1008: ..."
//   "ERROR: 0:12: ..."             (most others)     -> "ERROR: FILE:LINE: ..."
// with LINE = 12 + first_line - 1. Other lines are kept as they are.
//
// Pure; linear in the log's length.
#include <string>
#include <string_view>

namespace DemoEngine {

class GlslLogC {
public:
  // `first_line`: the file's line number of the stage's first line (1-based).
  static std::string relocate(std::string_view log, std::string_view file, int first_line);
};

}  // namespace DemoEngine
