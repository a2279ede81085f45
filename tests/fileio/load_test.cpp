/*
 * Tests the chunked document reader and writer. SaveC writes a magic and then nested chunks, each
 * with a 12-byte header of id, version and a size that counts the header; LoadC reads them back.
 * ReaderTest runs each reader case twice: once through LoadMemC over a buffer, and once through
 * LoadC over a temporary file with the same bytes. The cases cover magic checks, nested walking,
 * skipping unread content, sticky errors, damaged sizes and strings, the byte limits and
 * UTF-8-aware cutting of saved names and strings, and LoadMemC viewing an open chunk in place.
 */
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fileio/load.h"
#include "fileio/save.h"

using namespace FileIO;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A document with two top-level chunks: 0x10 {u32 7, string "abc",
// nested 0x11 {u32 9}} and 0x20 {u32 5}.
Bytes two_chunks() {
  // After the magic come the 0x10 header (12 bytes), u32 7 (4), "abc" as a 2-byte length plus 3
  // bytes (5), and 0x11 with its header and u32 (16), for 37 bytes. Chunk 0x20 follows with 16
  // bytes.
  SaveC s;
  s.begin(DOCUMENT_MAGIC, DOCUMENT_MAGIC_SIZE);
  s.begin_chunk(0x10, 3);
  s.write_value(std::uint32_t{7});
  s.write_string("abc");
  s.begin_chunk(0x11, 1);
  s.write_value(std::uint32_t{9});
  s.end_chunk();
  s.end_chunk();
  s.begin_chunk(0x20, 1);
  s.write_value(std::uint32_t{5});
  s.end_chunk();
  return s.take();
}

// The value is written in host byte order, the same way the tests read sizes back.
void put_u32(Bytes& b, size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Runs every test against both readers: the memory reader and the file
// reader over the same bytes.
class ReaderTest : public ::testing::TestWithParam<bool> {
protected:
  void TearDown() override {
    if (!path_.empty()) std::remove(path_.c_str());
  }

  // The bytes are copied into bytes_ first, so the memory reader's pointer stays valid for the
  // whole test. expected is checked with EXPECT, so a refused open still returns the reader for
  // later checks.
  LoadC& open(const Bytes& bytes, int expected = IO_OK) {
    bytes_ = bytes;
    if (GetParam()) {
      auto mem = std::make_unique<LoadMemC>(nullptr);
      EXPECT_EQ(mem->open_memory(bytes_.data(), static_cast<std::uint32_t>(bytes_.size()), DOCUMENT_MAGIC,
                                 DOCUMENT_MAGIC_SIZE),
                expected);
      reader_ = std::move(mem);
    } else {
      path_ = (std::filesystem::temp_directory_path() / ("kelvanto_load_test_" + std::to_string(::getpid()) + ".bin"))
                  .string();
      std::FILE* f = std::fopen(path_.c_str(), "wb");
      std::fwrite(bytes_.data(), 1, bytes_.size(), f);
      std::fclose(f);
      reader_ = std::make_unique<LoadC>(nullptr);
      EXPECT_EQ(reader_->open(path_.c_str(), DOCUMENT_MAGIC, DOCUMENT_MAGIC_SIZE), expected);
    }
    return *reader_;
  }

  Bytes bytes_;
  std::string path_;
  std::unique_ptr<LoadC> reader_;
};

}  // namespace

TEST_P(ReaderTest, MagicOnlyOpensAndHasNoChunk) {
  LoadC& r = open(Bytes(DOCUMENT_MAGIC, DOCUMENT_MAGIC + DOCUMENT_MAGIC_SIZE));
  EXPECT_EQ(r.open_chunk(), IO_EOF);
}

TEST_P(ReaderTest, WrongOrShortMagicLeavesTheReaderClosed) {
  Bytes wrong = two_chunks();
  // Flips one bit inside the magic.
  wrong[3] ^= 1;
  // After a refused open the reader stays closed, so open_chunk answers IO_ERROR.
  EXPECT_EQ(open(wrong, IO_WRONG_FORMAT).open_chunk(), IO_ERROR);
  // Only five magic bytes are given. Short data is also IO_WRONG_FORMAT, and the position stays at
  // 0.
  EXPECT_EQ(open(Bytes(DOCUMENT_MAGIC, DOCUMENT_MAGIC + 5), IO_WRONG_FORMAT).get_position(), 0u);
}

TEST_P(ReaderTest, WalksNestedChunksAndEndsStickyAtTheEnd) {
  LoadC& r = open(two_chunks());
  ASSERT_EQ(r.open_chunk(), IO_OK);
  EXPECT_EQ(r.get_chunk_id(), 0x10u);
  EXPECT_EQ(r.get_chunk_version(), 3u);
  // get_chunk_size counts content only: 4 for the u32, 5 for the string and 16 for the nested
  // chunk. The stored size field adds the 12-byte header and is 37.
  EXPECT_EQ(r.get_chunk_size(), 4u + 5u + 16u);
  std::uint32_t v = 0;
  std::uint32_t before = r.get_position();
  // peek fills v but leaves the position where it was.
  ASSERT_EQ(r.peek(&v, 4), IO_OK);
  EXPECT_EQ(r.get_position(), before);
  ASSERT_EQ(r.read_value(v), IO_OK);
  EXPECT_EQ(v, 7u);
  std::string s;
  ASSERT_EQ(r.read_string(s), IO_OK);
  EXPECT_EQ(s, "abc");
  ASSERT_EQ(r.open_chunk(), IO_OK);
  EXPECT_EQ(r.get_chunk_depth(), 2);
  ASSERT_EQ(r.read_value(v), IO_OK);
  EXPECT_EQ(v, 9u);
  // Here IO_END means no chunk is left inside the open one, not the end of the data, and
  // close_chunk still succeeds.
  EXPECT_EQ(r.open_chunk(), IO_END);  // nothing left inside 0x11
  EXPECT_EQ(r.close_chunk(), IO_OK);
  EXPECT_EQ(r.open_chunk(), IO_END);  // nothing left inside 0x10
  EXPECT_EQ(r.close_chunk(), IO_OK);
  ASSERT_EQ(r.open_chunk(), IO_OK);
  EXPECT_EQ(r.get_chunk_id(), 0x20u);
  EXPECT_EQ(r.close_chunk(), IO_OK);
  // Once the last top-level chunk is closed, the reader's error is IO_END, and every later open or
  // read answers IO_END.
  EXPECT_EQ(r.get_error(), IO_END);
  EXPECT_EQ(r.open_chunk(), IO_END);
  EXPECT_EQ(r.read_value(v), IO_END);
}

TEST_P(ReaderTest, CloseChunkSkipsUnreadContent) {
  LoadC& r = open(two_chunks());
  ASSERT_EQ(r.open_chunk(), IO_OK);
  std::uint32_t v = 0;
  r.read_value(v);
  r.close_chunk();
  ASSERT_EQ(r.open_chunk(), IO_OK);
  EXPECT_EQ(r.get_chunk_id(), 0x20u);
}

TEST_P(ReaderTest, OperationsWithoutAnOpenChunkFail) {
  LoadC& r = open(two_chunks());
  std::uint32_t v = 0;
  EXPECT_EQ(r.read_value(v), IO_ERROR);
  EXPECT_EQ(r.leave_chunk(), IO_ERROR);
  EXPECT_EQ(r.close_chunk(), IO_ERROR);
  // The three refused calls left the reader in front of the first chunk.
  EXPECT_EQ(r.open_chunk(), IO_OK);  // nothing was disturbed
}

TEST_P(ReaderTest, ShortReadsAreSticky) {
  LoadC& r = open(two_chunks());
  ASSERT_EQ(r.open_chunk(), IO_OK);
  std::uint8_t big[64];
  // The chunk has only 25 content bytes, so asking for 64 fails without reading past the chunk.
  // The failure sticks: every later call, close and open included, answers IO_READ_ERROR.
  EXPECT_EQ(r.read(big, sizeof big), IO_READ_ERROR);  // never past the chunk
  std::uint32_t v = 0;
  EXPECT_EQ(r.read_value(v), IO_READ_ERROR);
  EXPECT_EQ(r.close_chunk(), IO_READ_ERROR);
  EXPECT_EQ(r.open_chunk(), IO_READ_ERROR);
}

TEST_P(ReaderTest, EmptyAndOverlongStrings) {
  SaveC s;
  s.begin(DOCUMENT_MAGIC, DOCUMENT_MAGIC_SIZE);
  s.begin_chunk(1, 1);
  s.write_string("");
  // The raw u16 is read back as a string length prefix of 60000, while only the four bytes of "xy"
  // and its length follow.
  s.write_value(std::uint16_t{60000});  // a length reaching far past the data
  s.write_string("xy");
  s.end_chunk();
  LoadC& r = open(s.take());
  ASSERT_EQ(r.open_chunk(), IO_OK);
  std::string text = "stale";
  EXPECT_EQ(r.read_string(text), IO_OK);
  EXPECT_EQ(text, "");
  // The overlong length fails. The next read fails too, although "xy" follows, because the error
  // sticks.
  EXPECT_EQ(r.read_string(text), IO_READ_ERROR);
  EXPECT_EQ(r.read_string(text), IO_READ_ERROR);
}

TEST_P(ReaderTest, DamagedChunkSizesAreRejected) {
  struct CaseS {
    const char* what;
    size_t offset;
    std::uint32_t size;
  };
  // Offsets of the size fields: 0x10 at 14+8, nested 0x11 at 14+12+9+8.
  const CaseS cases[] = {
      {"below the header size", 22, 11},
      {"zero", 22, 0},
      {"past the data", 22, 0xFFFFFFF0u},
      {"nested past its parent", 14 + 12 + 9 + 8, 40},
  };
  for (const CaseS& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = two_chunks();
    put_u32(b, c.offset, c.size);
    LoadC& r = open(b);
    int result = r.open_chunk();
    // Only the nested case needs 0x10 opened and read up to 0x11: 25 - 9 = 16 bytes are left in
    // 0x10, and 40 exceeds them. Whichever call fails, the result and get_error must both be
    // IO_READ_ERROR.
    if (result == IO_OK) {
      std::uint32_t v;
      std::string s;
      r.read_value(v);
      r.read_string(s);
      result = r.open_chunk();
    }
    EXPECT_EQ(result, IO_READ_ERROR);
    EXPECT_EQ(r.get_error(), IO_READ_ERROR);
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, ReaderTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Memory" : "File"; });

TEST(SaveC, ChunkSizesIncludeTheHeaderAndNest) {
  SaveC s;
  s.begin("", 0);
  s.begin_chunk(1, 2);
  s.begin_chunk(3, 4);
  s.write_value(std::uint8_t{0xAB});
  s.end_chunk();
  s.end_chunk();
  const Bytes& b = s.data();
  // With an empty magic the data is 12 bytes of outer header, 12 of inner header and 1 byte, which
  // is 25. The outer size field sits at offset 8. The inner header starts at 12, so its size field
  // is at 20, and the inner size is 12 + 1 = 13.
  ASSERT_EQ(b.size(), 25u);
  std::uint32_t outer = 0, inner = 0;
  std::memcpy(&outer, b.data() + 8, 4);
  std::memcpy(&inner, b.data() + 20, 4);
  EXPECT_EQ(outer, 25u);
  EXPECT_EQ(inner, 13u);
  // A third end_chunk with no chunk open is refused.
  EXPECT_EQ(s.end_chunk(), IO_ERROR);
}

TEST(SaveC, NamesAreCutTo255Bytes) {
  SaveC s;
  s.begin("", 0);
  s.write_name(std::string(300, 'n'));
  std::uint16_t length = 0;
  // The magic is empty, so the u16 length prefix is the first two bytes.
  std::memcpy(&length, s.data().data(), 2);
  EXPECT_EQ(length, 255);
}

TEST(SaveC, CutsNeverSplitACharacterAndKeepOtherBytes) {
  struct CaseS {
    std::string text;
    bool name;  // write_name (255) or write_string (65535)
    std::string stored;
  };
  const std::string e_acute = "\xC3\xA9";
  // In the first case, 254 bytes plus the 2 bytes of é make 256, which is over 255, so é is
  // dropped whole. In the second, 253 + 2 = 255 fits, and only x is dropped. In the third, 65534 +
  // 2 exceeds 65535.
  const CaseS cases[] = {
      // 254 bytes, then a character whose second byte would be the 256th.
      {std::string(254, 'n') + e_acute + "x", true, std::string(254, 'n')},
      {std::string(253, 'n') + e_acute + "x", true, std::string(253, 'n') + e_acute},
      {std::string(65534, 's') + e_acute, false, std::string(65534, 's')},
      // Not UTF-8: kept byte for byte when it fits, cut at the limit if not.
      {"caf\xE9 \xFF\x1B[0m", true, "caf\xE9 \xFF\x1B[0m"},
      {std::string(300, '\xE9'), true, std::string(255, '\xE9')},
  };
  for (const CaseS& c : cases) {
    SaveC s;
    s.begin("", 0);
    if (c.name)
      s.write_name(c.text);
    else
      s.write_string(c.text);
    std::uint16_t length = 0;
    std::memcpy(&length, s.data().data(), 2);
    // The length prefix must equal the cut size, and nothing but the prefix and the kept bytes may
    // be written.
    ASSERT_EQ(length, c.stored.size());
    EXPECT_EQ(std::string(s.data().begin() + 2, s.data().end()), c.stored);
  }
}

// A nested reader may read a chunk in place: the open chunk whole, header
// first, as a span of the block, only where the block outlives the load.
TEST(LoadMemC, ViewsTheOpenChunkInPlaceOnlyWhereTheBlockOutlivesTheLoad) {
  const Bytes bytes = two_chunks();
  for (const bool outlives : {true, false}) {
    SCOPED_TRACE(outlives ? "outlives" : "copied");
    LoadMemC load(nullptr);
    // The reader hands out views only when told that the block stays valid after the load.
    load.set_block_outlives_load(outlives);
    ASSERT_EQ(
        load.open_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), DOCUMENT_MAGIC, DOCUMENT_MAGIC_SIZE),
        IO_OK);
    EXPECT_TRUE(load.view_open_chunk().empty()) << "no chunk open";
    ASSERT_EQ(load.open_chunk(), IO_OK);
    const std::span<const std::uint8_t> outer = load.view_open_chunk();
    std::uint32_t value = 0;
    ASSERT_EQ(load.read_value(value), IO_OK);
    // Reading 7 right after taking the view shows that the view did not move the position.
    EXPECT_EQ(value, 7u) << "viewing reads nothing";
    std::string text;
    ASSERT_EQ(load.read_string(text), IO_OK);
    ASSERT_EQ(load.open_chunk(), IO_OK);
    const std::span<const std::uint8_t> inner = load.view_open_chunk();
    // In copied mode both views are empty, and nothing else is checked.
    if (!outlives) {
      EXPECT_TRUE(outer.empty());
      EXPECT_TRUE(inner.empty());
      continue;
    }
    // The first chunk header comes right after the magic.
    const std::uint8_t* first = bytes.data() + DOCUMENT_MAGIC_SIZE;
    ASSERT_EQ(outer.data(), first) << "the header's first byte, in the block";
    // The stored size field equals the span's size, because it counts the header.
    const std::uint32_t header[3] = {0x10, 3, static_cast<std::uint32_t>(outer.size())};
    EXPECT_EQ(std::memcmp(outer.data(), header, sizeof header), 0);
    // 12 header + 4 u32 + 2 length + 3 "abc" + 16 nested = 37.
    EXPECT_EQ(outer.size(), 12u + 4 + 2 + 3 + 16);
    // The inner chunk starts after the outer chunk's 12-byte header, its u32 and its 5-byte
    // string. Its size is 12 + 4 = 16.
    EXPECT_EQ(inner.data(), first + 12 + 4 + 2 + 3);
    EXPECT_EQ(inner.size(), 16u);
  }
}
