#pragma once
// A document shaped like a real production, for the load, frame and memory
// benchmarks: about 44 MB holding 121 file handles (8 folders, 87 PNG
// pictures from 256 x 256 to 1920 x 1080 in every PNG colour type and
// several bit depths, 11 LZO-stored pictures standing where a production
// keeps its LZO-compressed engine scenes, 12 shader sources, 3 shared
// buffers) and one layer of 43 effects (40 image effects with animated
// parameters, 3 shader post-process passes), about ten of them on at a
// time as the production runs.
//
// The variant with engine scenes adds four 3D scenes (a lit torus knot of
// 65,536 vertices in two mesh parts and a camera each, made here as glTF
// and converted as `build` converts models) and four engine effects
// showing them in turn.
//
// Made once and kept in a cache folder (the pictures take a while to
// encode); a later call finds it there. Deterministic: the same version of
// this generator always writes the same bytes. Shared by the benchmarks and
// the tests that load, play and render production-sized documents.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace BenchSupport {

enum class SyntheticVariantE { PICTURES, WITH_ENGINE_SCENES };

struct SyntheticProductionS {
  std::filesystem::path document;
  std::uint64_t document_bytes = 0;
};

// The document, made in `cache_dir` when it is not there yet. False with a
// reason when it cannot be made.
bool synthetic_production(const std::filesystem::path& cache_dir, SyntheticProductionS& out, std::string& error,
                          SyntheticVariantE variant = SyntheticVariantE::PICTURES);

// The cache folder: $KELVANTO_BENCH_DATA when set, otherwise the build
// tree's bench-data folder.
std::filesystem::path default_cache_dir();

// Reads a whole file; empty on failure.
std::vector<std::uint8_t> read_file(const std::filesystem::path& path);

// The stored picture data of a document, as the loader meets it: every PNG
// file and every LZO block (with its decompressed size), in document order.
struct StoredPicturesS {
  struct LzoS {
    std::vector<std::uint8_t> bytes;
    std::uint64_t decoded_size = 0;
    int bits_per_pixel = 0;
  };
  std::vector<std::vector<std::uint8_t>> png;
  std::vector<LzoS> lzo;
};
bool stored_pictures(const std::vector<std::uint8_t>& document, StoredPicturesS& out, std::string& error);

}  // namespace BenchSupport
