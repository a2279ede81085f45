#pragma once
// The storage shared by effects that keep nothing but their base fields and
// their gizmos: a base chunk (EffectI's own fields) followed by one chunk
// per gizmo, all of one version. On load, chunks of another version or of
// an unknown id are skipped, and a gizmo the effect does not have is not
// read.
#include <cstdint>
#include <initializer_list>

namespace FileIO {
class LoadC;
class SaveC;
}  // namespace FileIO

namespace Composition {

class AutoGizmoC;
class EffectI;

struct GizmoChunkS {
  std::uint32_t id;
  AutoGizmoC* gizmo;  // may be null
};

// Returns the result of the last chunk closed.
int save_effect_chunks(EffectI& effect, FileIO::SaveC* save, std::uint32_t base_id, std::uint32_t version,
                       std::initializer_list<GizmoChunkS> gizmos);
int load_effect_chunks(EffectI& effect, FileIO::LoadC* load, std::uint32_t base_id, std::uint32_t version,
                       std::initializer_list<GizmoChunkS> gizmos);

}  // namespace Composition
