#include "composition/effect_chunks.h"

#include "composition/effect.h"
#include "composition/gizmo.h"
#include "fileio/chunk_loop.h"
#include "fileio/io_result.h"
#include "fileio/load.h"
#include "fileio/save.h"

namespace Composition {

int save_effect_chunks(EffectI& effect, FileIO::SaveC* save, std::uint32_t base_id, std::uint32_t version,
                       std::initializer_list<GizmoChunkS> gizmos) {
  save->begin_chunk(base_id, version);
  effect.EffectI::save(save);
  int result = save->end_chunk();
  for (const GizmoChunkS& g : gizmos) {
    if (!g.gizmo) continue;
    save->begin_chunk(g.id, version);
    g.gizmo->save(save);
    result = save->end_chunk();
  }
  return result;
}

int load_effect_chunks(EffectI& effect, FileIO::LoadC* load, std::uint32_t base_id, std::uint32_t version,
                       std::initializer_list<GizmoChunkS> gizmos) {
  return FileIO::for_each_chunk(*load, [&](std::uint32_t id, std::uint32_t chunk_version) -> int {
    if (chunk_version != version) return FileIO::IO_OK;
    if (id == base_id) return effect.EffectI::load(load);
    for (const GizmoChunkS& g : gizmos)
      if (id == g.id && g.gizmo) return g.gizmo->load(load);
    return FileIO::IO_OK;
  });
}

}  // namespace Composition
