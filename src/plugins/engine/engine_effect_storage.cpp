// Copies and storage of the engine effect.
#include "plugins/engine/engine_effect.h"

#include "composition/effect_chunks.h"
#include "composition/gizmo.h"

namespace EnginePlugin {

using namespace Composition;

namespace {

// Chunk ids and version shared by save and load, so the two always agree.
constexpr std::uint32_t CHUNK_BASE = 0x1000;
constexpr std::uint32_t CHUNK_TRANSFORM = 0x2000;
constexpr std::uint32_t CHUNK_ATTRIBUTES = 0x3000;
constexpr std::uint32_t VERSION = 1;

}  // namespace

// The base state is copied first; either gizmo is skipped when one side lacks it, as a snapshot
// does.
void EngineEffectC::copy(Edit::EditableI* source) {
  EffectI::copy(source);
  auto* s = static_cast<EngineEffectC*>(source);
  if (transform_gizmo_ && s->transform_gizmo_) transform_gizmo_->copy(s->transform_gizmo_);
  if (attributes_gizmo_ && s->attributes_gizmo_) attributes_gizmo_->copy(s->attributes_gizmo_);
}

// Takes the source's gizmo pointers rather than copying them, so the two share the gizmos, as the
// header's ownership rule describes.
void EngineEffectC::restore(Edit::EditableI* source) {
  EffectI::restore(source);
  auto* s = static_cast<EngineEffectC*>(source);
  transform_gizmo_ = s->transform_gizmo_;
  attributes_gizmo_ = s->attributes_gizmo_;
}

int EngineEffectC::save(FileIO::SaveC* save) {
  // The base chunk comes first, then one chunk per gizmo, "Transform" then "Attributes".
  return Composition::save_effect_chunks(*this, save, CHUNK_BASE, VERSION,
                                         {Composition::gizmo_chunk(CHUNK_TRANSFORM, transform_gizmo_),
                                          Composition::gizmo_chunk(CHUNK_ATTRIBUTES, attributes_gizmo_)});
}

int EngineEffectC::load(FileIO::LoadC* load) {
  return Composition::load_effect_chunks(*this, load, CHUNK_BASE, VERSION,
                                         {Composition::gizmo_chunk(CHUNK_TRANSFORM, transform_gizmo_),
                                          Composition::gizmo_chunk(CHUNK_ATTRIBUTES, attributes_gizmo_)});
}

}  // namespace EnginePlugin
