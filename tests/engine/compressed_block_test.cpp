// Compressed arrays keep their stored bytes as read, as a view into the
// document's block when the reader's block outlives the scene and as a copy
// otherwise; copies and moves of a block write the same bytes back, and a
// copy of a block holding its own bytes does not point into the original.
#include "engine/compressed_block.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/pf.h"
#include "fileio/load.h"
#include "fileio/lzo_codec.h"
#include "fileio/save.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One chunk holding a compressed array as scene blocks store it.
Bytes stored_array(const Bytes& data) {
  const Bytes packed = *FileIO::LzoCodecC::compress(data);
  FileIO::SaveC save;
  save.begin(nullptr, 0);
  save.begin_chunk(0x1000, 1);
  save.write_value(static_cast<std::uint32_t>(packed.size()));
  save.write_value(static_cast<std::uint32_t>(data.size()));
  save.write(packed.data(), static_cast<std::uint32_t>(packed.size()));
  save.end_chunk();
  return save.take();
}

Bytes written(const DemoEngine::CompressedBlock& block) {
  FileIO::SaveC save;
  save.begin(nullptr, 0);
  save.begin_chunk(0x1000, 1);
  DemoEngine::PF out(nullptr, &save);
  EXPECT_EQ(block.write(out), FileIO::IO_OK);
  save.end_chunk();
  return save.take();
}

TEST(CompressedBlock, StoredBytesSurviveCopiesMovesAndTheirSources) {
  Bytes data(40000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 / 300);
  const Bytes stored = stored_array(data);
  for (const bool outlives : {true, false}) {
    SCOPED_TRACE(outlives ? "view" : "copy");
    FileIO::LoadMemC load(nullptr);
    load.set_block_outlives_load(outlives);
    ASSERT_EQ(load.open_memory(stored.data(), static_cast<std::uint32_t>(stored.size()), "", 0), FileIO::IO_OK);
    ASSERT_EQ(load.open_chunk(), FileIO::IO_OK);
    DemoEngine::PF in(&load, nullptr);
    auto original = std::make_unique<DemoEngine::CompressedBlock>();
    ASSERT_EQ(original->read(in, data.size(), "array"), FileIO::IO_OK);
    EXPECT_EQ(original->data(), data);
    ASSERT_TRUE(original->keeps_stored_bytes());

    DemoEngine::CompressedBlock copied(*original);
    DemoEngine::CompressedBlock assigned;
    assigned = *original;
    DemoEngine::CompressedBlock moved(std::move(*std::make_unique<DemoEngine::CompressedBlock>(*original)));
    original.reset();
    for (const DemoEngine::CompressedBlock* block : {&copied, &assigned, &moved}) {
      EXPECT_EQ(written(*block), stored);
      EXPECT_EQ(block->data(), data);
    }
  }
}

// A released array is decoded again from the stored bytes, whole, as often
// as asked; an array set in code has no stored bytes and stays.
TEST(CompressedBlock, ReleasedArraysDecodeAgainFromTheStoredBytes) {
  Bytes data(70000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 13 / 700);
  const Bytes stored = stored_array(data);
  for (const bool outlives : {true, false}) {
    SCOPED_TRACE(outlives ? "view" : "copy");
    FileIO::LoadMemC load(nullptr);
    load.set_block_outlives_load(outlives);
    ASSERT_EQ(load.open_memory(stored.data(), static_cast<std::uint32_t>(stored.size()), "", 0), FileIO::IO_OK);
    ASSERT_EQ(load.open_chunk(), FileIO::IO_OK);
    DemoEngine::PF in(&load, nullptr);
    DemoEngine::CompressedBlock block;
    ASSERT_EQ(block.read(in, data.size(), "array"), FileIO::IO_OK);
    for (int round = 0; round < 2; ++round) {
      block.release();
      EXPECT_FALSE(block.is_decoded());
      EXPECT_EQ(block.size(), data.size());
      Bytes out(data.size());
      ASSERT_TRUE(block.decode_into(out));
      EXPECT_EQ(out, data);
      EXPECT_FALSE(block.is_decoded()) << "decoding into the caller's memory keeps no copy";
      Bytes short_out(data.size() - 1);
      EXPECT_FALSE(block.decode_into(short_out));
      EXPECT_EQ(block.data(), data);
      EXPECT_TRUE(block.is_decoded());
    }
    block.release();
    DemoEngine::CompressedBlock copied(block);
    EXPECT_EQ(copied.data(), data) << "a copy of a released block decodes too";
    EXPECT_EQ(written(block), stored) << "writing needs no decoded array";
  }

  DemoEngine::CompressedBlock set;
  set.set_data(data);
  set.release();
  EXPECT_TRUE(set.is_decoded()) << "nothing to decode it from";
  EXPECT_EQ(set.data(), data);
}

}  // namespace
