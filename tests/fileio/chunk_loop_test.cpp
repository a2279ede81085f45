/*
 * Tests for_each_chunk, which opens the chunks at the reader's current level one after another,
 * passes each chunk's id and version to a visit callback, closes it, and can then call an
 * after-close callback. sample() saves a small nested document with SaveC. WalkerS walks that
 * document through a LoadMemC and records what each visit read. From inside the visit of 0x20 it
 * starts a nested walk on the same reader. The cases check the order of visits, which results stop
 * a walk, that cut or resized data ends the walk with IO_READ_ERROR, and where the reader stands
 * afterwards.
 */
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fileio/chunk_loop.h"
#include "fileio/load.h"
#include "fileio/save.h"

using namespace FileIO;

namespace {

using Bytes = std::vector<std::uint8_t>;

// 0x10 v1 {1}, 0x20 v2 {2, 0x21 v1 {3}, 0x22 v1 {4}}, 0x30 v1 {5}: each
// chunk holds one u32, and 0x20 holds two chunks of its own.
struct SampleS {
  Bytes bytes;
  std::vector<std::size_t> ends;  // where each top-level chunk ends
};

SampleS sample() {
  SampleS out;
  SaveC s;
  s.begin(DOCUMENT_MAGIC, DOCUMENT_MAGIC_SIZE);
  s.begin_chunk(0x10, 1);
  s.write_value(std::uint32_t{1});
  s.end_chunk();
  // Each top-level end_chunk is followed by the data size at that moment, which is the offset
  // where the next chunk header begins.
  out.ends.push_back(s.data().size());
  s.begin_chunk(0x20, 2);
  s.write_value(std::uint32_t{2});
  s.begin_chunk(0x21, 1);
  s.write_value(std::uint32_t{3});
  s.end_chunk();
  s.begin_chunk(0x22, 1);
  s.write_value(std::uint32_t{4});
  s.end_chunk();
  s.end_chunk();
  out.ends.push_back(s.data().size());
  s.begin_chunk(0x30, 1);
  s.write_value(std::uint32_t{5});
  s.end_chunk();
  out.ends.push_back(s.data().size());
  out.bytes = s.take();
  return out;
}

struct SeenS {
  std::uint32_t id;
  std::uint32_t version;
  std::uint32_t value;
  // A defaulted == lets the tests compare whole vectors of visits against an expected list.
  bool operator==(const SeenS&) const = default;
};

// Reads every chunk's value and walks into 0x20; the chunk fail_on answers
// fail_with instead, without reading anything.
struct WalkerS {
  // The default fail_on of 0 matches no chunk in the sample, so by default every visit reads.
  explicit WalkerS(LoadC& l, std::uint32_t on = 0, int with = IO_OK) : load(l), fail_on(on), fail_with(with) {}

  LoadC& load;
  std::uint32_t fail_on;
  int fail_with;
  std::vector<SeenS> seen;

  int walk() {
    return for_each_chunk(load, [&](std::uint32_t id, std::uint32_t version) -> int {
      if (id == fail_on) {
        // The value is 0 because nothing is read for the failing chunk.
        seen.push_back({id, version, 0});
        return fail_with;
      }
      std::uint32_t value = 0;
      const int r = load.read_value(value);
      // The visit is recorded before r is checked, so a read that fails still shows up in seen.
      seen.push_back({id, version, value});
      if (r != IO_OK) return r;
      // The nested walk runs while 0x20 is open, so it covers only 0x21 and 0x22. Its result
      // becomes this visit's result, so an IO_END from it lets the outer walk go on, and a failure
      // inside it stops both walks.
      return id == 0x20 ? walk() : IO_OK;
    });
  }

  std::vector<std::uint32_t> ids() const {
    std::vector<std::uint32_t> out;
    for (const SeenS& s : seen) out.push_back(s.id);
    return out;
  }
};

// The reader does not copy: bytes must outlive it.
void open_on(LoadMemC& load, const Bytes& bytes) {
  ASSERT_EQ(
      load.open_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), DOCUMENT_MAGIC, DOCUMENT_MAGIC_SIZE),
      IO_OK);
}

}  // namespace

TEST(ChunkWalk, VisitsEveryChunkInOrderAndEndsWithTheData) {
  const Bytes bytes = sample().bytes;
  LoadMemC load(nullptr);
  open_on(load, bytes);
  WalkerS walker(load);
  // A complete walk returns IO_END. A depth of 0 shows that every chunk it opened, nested ones
  // included, was closed again.
  EXPECT_EQ(walker.walk(), IO_END);
  const std::vector<SeenS> expected = {{0x10, 1, 1}, {0x20, 2, 2}, {0x21, 1, 3}, {0x22, 1, 4}, {0x30, 1, 5}};
  EXPECT_EQ(walker.seen, expected);
  EXPECT_EQ(load.get_chunk_depth(), 0);
}

TEST(ChunkWalk, AVisitResultStopsTheWalkOnlyWhenItIsAFailure) {
  struct CaseS {
    const char* name;
    std::uint32_t fail_on;
    int fail_with;
    std::vector<std::uint32_t> visited;
    int result;
  };
  // In the first case the IO_END from 0x21 is treated like IO_OK. In the second, 0x20 fails before
  // its nested walk starts, so 0x21 and 0x22 are never opened. In the third, the IO_WRONG_FORMAT
  // of the inner walk also becomes the result for 0x20.
  const CaseS cases[] = {
      {"IO_END from a visit goes on", 0x21, IO_END, {0x10, 0x20, 0x21, 0x22, 0x30}, IO_END},
      {"a failing visit stops the walk", 0x20, IO_ERROR, {0x10, 0x20}, IO_ERROR},
      {"a failure in a nested walk stops both", 0x21, IO_WRONG_FORMAT, {0x10, 0x20, 0x21}, IO_WRONG_FORMAT},
  };
  for (const CaseS& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = sample().bytes;
    LoadMemC load(nullptr);
    open_on(load, bytes);
    WalkerS walker(load, c.fail_on, c.fail_with);
    EXPECT_EQ(walker.walk(), c.result);
    EXPECT_EQ(walker.ids(), c.visited);
    // The failing chunk (and its parent) were closed, and what follows is
    // still there unread: the next chunk to open is the last top-level one.
    EXPECT_EQ(load.get_chunk_depth(), 0);
    // This check is skipped for IO_END, because that walk has already consumed 0x30.
    if (c.result != IO_END) {
      ASSERT_EQ(load.open_chunk(), IO_OK);
      EXPECT_EQ(load.get_chunk_id(), 0x30u);
    }
  }
}

TEST(ChunkWalk, DamagedDataEndsTheWalkWithAReadError) {
  const SampleS good = sample();
  const std::size_t second = good.ends[0];  // header of 0x20
  const std::size_t third = good.ends[1];   // header of 0x30
  struct CaseS {
    const char* name;
    Bytes bytes;
    std::vector<std::uint32_t> visited;
  };
  // The cut is six bytes into the twelve-byte header of 0x20 (id, version, size), so the header
  // itself cannot be read.
  Bytes cut_in_header(good.bytes.begin(), good.bytes.begin() + static_cast<std::ptrdiff_t>(second + 6));
  // The cut is two bytes short of the end of 0x22, which is also where 0x20 ends. Because 0x20
  // never appears in visited, opening 0x20 itself fails, before its visit starts.
  Bytes cut_in_nested(good.bytes.begin(), good.bytes.begin() + static_cast<std::ptrdiff_t>(third - 2));
  // 0x30 is missing from visited, so its open is refused, not the read of its value.
  Bytes cut_in_last(good.bytes.begin(), good.bytes.end() - 2);
  Bytes too_small = good.bytes;
  const std::uint32_t four = 4;
  // Offset third + 8 is the size field of the 0x30 header, after its id and version. Sizes count
  // the header, so 4 is below the 12 bytes the header takes.
  std::memcpy(too_small.data() + third + 8, &four, 4);  // size below a header's own
  const CaseS cases[] = {
      {"cut inside a chunk header", cut_in_header, {0x10}},
      {"cut inside a nested chunk", cut_in_nested, {0x10}},
      {"cut inside the last chunk", cut_in_last, {0x10, 0x20, 0x21, 0x22}},
      {"a chunk smaller than its header", too_small, {0x10, 0x20, 0x21, 0x22}},
  };
  for (const CaseS& c : cases) {
    SCOPED_TRACE(c.name);
    LoadMemC load(nullptr);
    open_on(load, c.bytes);
    WalkerS walker(load);
    EXPECT_EQ(walker.walk(), IO_READ_ERROR);
    EXPECT_EQ(walker.ids(), c.visited);
  }
}

TEST(ChunkWalk, AfterCloseRunsPastEachChunkAndCanStopTheWalk) {
  const SampleS good = sample();
  LoadMemC load(nullptr);
  open_on(load, good.bytes);
  std::vector<std::uint32_t> visited;
  std::vector<std::size_t> positions;
  // Stops after the second chunk; the third is never opened.
  const int result = for_each_chunk(
      load,
      [&](std::uint32_t id, std::uint32_t) -> int {
        visited.push_back(id);
        return IO_OK;
      },
      [&]() -> int {
        EXPECT_EQ(load.get_chunk_depth(), 0);
        positions.push_back(load.get_position());
        // After-close runs with the reader just past the closed chunk, so the positions equal
        // ends[0] and ends[1]. IO_ERROR on the second call ends the walk.
        return positions.size() == 2 ? IO_ERROR : IO_OK;
      });
  EXPECT_EQ(result, IO_ERROR);
  EXPECT_EQ(visited, (std::vector<std::uint32_t>{0x10, 0x20}));
  EXPECT_EQ(positions, (std::vector<std::size_t>{good.ends[0], good.ends[1]}));
}

TEST(ChunkWalk, AFailingVisitStillGetsAfterCloseAndItsResultComesFirst) {
  const Bytes bytes = sample().bytes;
  LoadMemC load(nullptr);
  open_on(load, bytes);
  int after_calls = 0;
  const int result = for_each_chunk(
      load, [](std::uint32_t, std::uint32_t) -> int { return IO_WRONG_FORMAT; },
      [&]() -> int {
        ++after_calls;
        return IO_ERROR;
      });
  // Both callbacks fail. The walk returns the visit's IO_WRONG_FORMAT, not the IO_ERROR from
  // after-close. After-close still ran exactly once, since the walk stopped at the first chunk.
  EXPECT_EQ(result, IO_WRONG_FORMAT);
  EXPECT_EQ(after_calls, 1);
}
