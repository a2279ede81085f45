#pragma once
// `kelvanto eval`: the value a parameter's get_value gives at local effect
// times, exactly as during playback (modulation included), one line per time.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace Document {
class DocumentC;
}
namespace Composition {
class ParamI;
}

namespace Tools {

struct EvalRequestS {
  int layer = 0;
  int effect = 0;
  std::string path;  // "GIZMO/PARAM"
  std::vector<std::int32_t> times;
  // A scene file's index in the file list: LAYER and EFFECT are then those
  // of the scene it holds. -1: the document's own scene.
  int file = -1;
};

// Writes the values to `out`. Returns 0, or 1 with a message on `err` when
// the file (or its scene), layer, effect, gizmo or parameter does not exist.
int evaluate(Document::DocumentC& document, const EvalRequestS& request, std::ostream& out, std::ostream& err);

// One parameter's value at t, formatted as eval prints it: floats with
// %.9g, components separated by one space, integers as integers, files as
// "file INDEX LOCALTIME" or "none LOCALTIME".
std::string format_value(Document::DocumentC& document, Composition::ParamI& param, std::int32_t t);

}  // namespace Tools
