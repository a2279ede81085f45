// Copies and storage of the engine effect.
#include "engine/engine_effect.h"

#include "fileio/chunk_loop.h"
#include "fileio/load.h"
#include "fileio/save.h"

namespace EnginePlugin {

using namespace Composition;
using FileIO::IO_OK;

namespace {

// Each part is saved in its own chunk: the base effect, then the transform gizmo and then the
// attributes gizmo, all at VERSION.
constexpr std::uint32_t CHUNK_BASE = 0x1000;
constexpr std::uint32_t CHUNK_TRANSFORM = 0x2000;
constexpr std::uint32_t CHUNK_ATTRIBUTES = 0x3000;
constexpr std::uint32_t VERSION = 1;

}  // namespace

void EngineEffectC::copy(Edit::EditableI* source) {
  EffectI::copy(source);
  auto* s = static_cast<EngineEffectC*>(source);
  // Gizmo contents are copied into this effect's existing gizmos, and only when both effects have
  // one. restore instead takes over the source's gizmo pointers.
  if (transform_gizmo_ && s->transform_gizmo_) transform_gizmo_->copy(s->transform_gizmo_);
  if (attributes_gizmo_ && s->attributes_gizmo_) attributes_gizmo_->copy(s->attributes_gizmo_);
}

void EngineEffectC::restore(Edit::EditableI* source) {
  EffectI::restore(source);
  auto* s = static_cast<EngineEffectC*>(source);
  transform_gizmo_ = s->transform_gizmo_;
  attributes_gizmo_ = s->attributes_gizmo_;
}

int EngineEffectC::save(FileIO::SaveC* save) {
  save->begin_chunk(CHUNK_BASE, VERSION);
  EffectI::save(save);
  // The returned status is that of the last end_chunk call made.
  int result = save->end_chunk();
  const std::pair<std::uint32_t, AutoGizmoC*> gizmos[] = {{CHUNK_TRANSFORM, transform_gizmo_},
                                                          {CHUNK_ATTRIBUTES, attributes_gizmo_}};
  for (const auto& [chunk, gizmo] : gizmos) {
    // A missing gizmo writes no chunk, so load never meets that id.
    if (!gizmo) continue;
    save->begin_chunk(chunk, VERSION);
    gizmo->save(save);
    result = save->end_chunk();
  }
  return result;
}

int EngineEffectC::load(FileIO::LoadC* load) {
  return FileIO::for_each_chunk(*load, [&](std::uint32_t id, std::uint32_t version) -> int {
    // A chunk of another version, an unknown id, or a gizmo chunk for a gizmo this effect lacks is
    // answered with IO_OK without being read, and that part stays unchanged.
    if (version != VERSION) return IO_OK;
    if (id == CHUNK_BASE) return EffectI::load(load);
    if (id == CHUNK_TRANSFORM && transform_gizmo_) return transform_gizmo_->load(load);
    if (id == CHUNK_ATTRIBUTES && attributes_gizmo_) return attributes_gizmo_->load(load);
    return IO_OK;
  });
}

}  // namespace EnginePlugin
