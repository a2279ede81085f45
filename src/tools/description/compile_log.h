#pragma once
// The messages of a GLSL program that did not build, rewritten for the
// person who wrote the shader file: each driver message that names a line
// is given the file's name and the file's own line number, as compilers
// write them ("shaders/tunnel.shader:31:10: error: ..."), so an editor can
// jump there. A shader file holds two sources (vertex part, "//SPLIT",
// fragment part) and the driver numbers the lines of each from 1; the
// fragment part's numbers are moved down by where it starts in the file.
//
// Pure text work, no GL.
#include <string>

namespace Tools {

class CompileLogC {
public:
  // `log` as the program wrapper collects it (CShader::get_build_log):
  // sections headed "vertex shader:", "fragment shader:" and "program:",
  // with " (failed)" or " (link failed)" before the colon for the step that
  // failed. `fragment_first_line` is the file's line the fragment source
  // starts on (the line holding "//SPLIT"). Lines without a location keep
  // their text, prefixed with the file's name.
  static std::string with_file_lines(const std::string& file, const std::string& log, int fragment_first_line);

  // The line (and column, -1 when not given) a driver message names, and
  // the message without that location. Understands "0:12(5): msg" and
  // "ERROR: 0:12: msg" and "0(12) : msg". False when the line names none.
  static bool split_location(const std::string& line, int& source_line, int& column, std::string& message);
};

}  // namespace Tools
