#pragma once
// The storage shared by effects: a base chunk (EffectI's own fields)
// followed by the effect's own chunks in a fixed order, all of one version.
// Most of those chunks are gizmos (gizmo_chunk); an effect with something
// else to keep (a file reference, shader parameters, the chunks of an older
// layout) gives that chunk its own writer and reader.
//
// On save, the base chunk is written, then every chunk that has a writer, in
// the order given. On load, chunks of another version or of an id nobody
// reads are skipped; a chunk goes to the first entry of its id that has a
// reader.
//
// Cost: one std::function per entry, made for the call; the chunk walk
// itself allocates nothing (FileIO::for_each_chunk).
#include <cstdint>
#include <functional>
#include <initializer_list>

namespace FileIO {
class LoadC;
class SaveC;
}  // namespace FileIO

namespace Composition {

class AutoGizmoC;
class EffectI;

struct EffectChunkS {
  std::uint32_t id;
  // Writes the chunk's body; empty: the chunk is not written.
  std::function<void(FileIO::SaveC&)> save;
  // Reads the chunk's body and returns an IO code; empty: the chunk is skipped.
  std::function<int(FileIO::LoadC&)> load;
};

// A gizmo's chunk; a null gizmo is neither written nor read.
EffectChunkS gizmo_chunk(std::uint32_t id, AutoGizmoC* gizmo);

// Returns the result of the last chunk closed.
int save_effect_chunks(EffectI& effect, FileIO::SaveC* save, std::uint32_t base_id, std::uint32_t version,
                       std::initializer_list<EffectChunkS> chunks);
// Returns what FileIO::for_each_chunk returns for the walk (IO_END at the
// natural end), or the first failing reader's result.
int load_effect_chunks(EffectI& effect, FileIO::LoadC* load, std::uint32_t base_id, std::uint32_t version,
                       std::initializer_list<EffectChunkS> chunks);

}  // namespace Composition
