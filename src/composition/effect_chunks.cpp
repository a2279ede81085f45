/*
 * Writes and reads the chunk layout shared by effects: a base chunk with EffectI's own fields,
 * then entries whose save and load callbacks do the work. On load, each chunk goes by id either to
 * the base reader or to the first matching entry.
 */
#include "composition/effect_chunks.h"

#include "composition/effect.h"
#include "composition/gizmo.h"
#include "fileio/chunk_loop.h"
#include "fileio/io_result.h"
#include "fileio/load.h"
#include "fileio/save.h"

namespace Composition {

EffectChunkS gizmo_chunk(std::uint32_t id, AutoGizmoC* gizmo) {
  // Empty callbacks make both save and load pass over this id.
  if (!gizmo) return {id, {}, {}};
  return {id, [gizmo](FileIO::SaveC& save) { gizmo->save(&save); },
          [gizmo](FileIO::LoadC& load) { return gizmo->load(&load); }};
}

int save_effect_chunks(EffectI& effect, FileIO::SaveC* save, std::uint32_t base_id, std::uint32_t version,
                       std::initializer_list<EffectChunkS> chunks) {
  save->begin_chunk(base_id, version);
  // The qualified call writes the base fields even when the concrete effect overrides save().
  effect.EffectI::save(save);
  int result = save->end_chunk();
  for (const EffectChunkS& c : chunks) {
    if (!c.save) continue;
    save->begin_chunk(c.id, version);
    c.save(*save);
    result = save->end_chunk();
  }
  return result;
}

int load_effect_chunks(EffectI& effect, FileIO::LoadC* load, std::uint32_t base_id, std::uint32_t version,
                       std::initializer_list<EffectChunkS> chunks) {
  return FileIO::for_each_chunk(*load, [&](std::uint32_t id, std::uint32_t chunk_version) -> int {
    // A chunk of another version returns IO_OK, so the walk moves on to the next chunk.
    if (chunk_version != version) return FileIO::IO_OK;
    if (id == base_id) return effect.EffectI::load(load);
    for (const EffectChunkS& c : chunks)
      if (id == c.id && c.load) return c.load(*load);
    return FileIO::IO_OK;
  });
}

}  // namespace Composition
