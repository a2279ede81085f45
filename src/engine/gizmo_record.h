#pragma once
// One gizmo as scene blocks store it: a chunk holding the gizmo's name and
// flags, then each parameter as type code, identifier, name and a chunk
// with the parameter's own stored data. Unlike a document gizmo, the
// parameters are not known in advance: the record creates them.
//
// Parameter type codes 1 int, 2 float, 3 vector2, 4 vector3, 5 colour,
// 7 file (image files), 9 quaternion. Any other code cannot be skipped (the
// record carries no length for it), so it fails the read.
#include <cstdint>
#include <memory>
#include <string>

#include "composition/gizmo.h"

namespace FileIO {
class LoadC;
class SaveC;
}  // namespace FileIO

namespace DemoEngine {

// Document objects are destroyed through release().
struct ReleaseEditable {
  void operator()(Edit::DataBlockI* object) const { Edit::release(object); }
};
using GizmoPtr = std::unique_ptr<Composition::AutoGizmoC, ReleaseEditable>;

class GizmoRecord {
public:
  static constexpr std::uint32_t CHUNK_GIZMO = 0x4000;
  static constexpr std::uint32_t CHUNK_FIRST_PARAM = 0x4001;
  static constexpr std::uint32_t VERSION = 12;

  // Reads one record at the reader's position into a new gizmo. Any chunk
  // id and version are accepted. On failure `out` is null, the result is
  // the stream's error (a record that ends early gives IO_READ_ERROR) and,
  // for damage the stream cannot see, a message prefixed with `context` is
  // added to the reader.
  static int read(FileIO::LoadC* load, const std::string& context, GizmoPtr& out);
  // The mirror of read: chunk 0x4000, parameters in chunks 0x4001, 0x4002,
  // ... (all version 12). The name is cut to 255 bytes. Parameters of a
  // type the record cannot hold (links) are left out.
  static int write(FileIO::SaveC* save, Composition::AutoGizmoC& gizmo);

  // A parameter of the class for a stored type code with its stored name
  // and identifier; null for a code without a class here.
  static Composition::ParamI* create_param(std::uint32_t type, const std::string& name, std::int32_t id);
  static bool is_storable_type(std::uint32_t type);
};

}  // namespace DemoEngine
