/*
 * Tests the LZO codec from outside: round trips of empty, tiny, constant, random and text-like
 * inputs, the output size bounds, and how the decoder reports truncated, corrupted, wrongly sized
 * and malformed streams. The local compress() helper records a failed compression and hands back
 * an empty buffer, so each test goes on to the decoding step. Decoding is tested through two entry
 * points. decompress allocates from a stated size and writes a StatusE through an optional
 * pointer. decompress_into fills a caller's span and returns the status together with the count of
 * bytes produced. Inputs and outputs sit in GuardedBufferC objects sized to exactly their data,
 * which the truncation and corruption tests use to keep every access inside both buffers.
 */
#include "fileio/lzo_codec.h"

#include "fileio/guarded_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using FileIO::LzoCodecC;
using Bytes = std::vector<std::uint8_t>;
using StatusE = LzoCodecC::StatusE;

// Text-like data with repeats and literals, so the stream mixes every kind
// of instruction.
Bytes mixed_data(std::size_t size, std::uint32_t seed) {
  // A fixed seed makes each data set the same on every run, so a failure can be reproduced.
  std::mt19937 random(seed);
  Bytes data;
  data.reserve(size);
  const std::string words[] = {"uniform ", "sampler2D ", "gl_FragColor", " = texture2D(", "vec4(", "0.5", ";\r\n"};
  while (data.size() < size) {
    // About one step in four appends a random byte, which the encoder can only emit as a literal.
    // The other steps append a whole word from the list, and these repeats give the encoder
    // matches to find.
    if (random() % 4 == 0) {
      data.push_back(static_cast<std::uint8_t>(random()));
    } else {
      const std::string& word = words[random() % std::size(words)];
      data.insert(data.end(), word.begin(), word.end());
    }
  }
  // The last word can overshoot the target, so the buffer is trimmed to exactly the requested
  // size; mixed_data(3000, 2) is 3000 bytes long.
  data.resize(size);
  return data;
}

Bytes compress(const Bytes& data) {
  auto packed = LzoCodecC::compress(data);
  EXPECT_TRUE(packed.has_value());
  // The failure has already been recorded by EXPECT_TRUE. Returning an empty buffer lets the
  // caller continue instead of stopping on an empty optional.
  return packed.value_or(Bytes{});
}

struct RoundTripCase {
  const char* name;
  Bytes data;
};

TEST(LzoCodec, RoundTripsEveryKindOfInput) {
  std::mt19937 random(7);
  // 100000 uniformly random bytes are close to incompressible, so this case tests the expansion
  // side of compress_bound.
  Bytes noise(100000);
  for (auto& byte : noise) {
    byte = static_cast<std::uint8_t>(random());
  }
  const RoundTripCase cases[] = {
      {"empty", {}},
      {"one byte", {0x42}},
      {"short text", {'#', 'v', 'e', 'r', 's', 'i', 'o', 'n', ' ', '1', '0', '0'}},
      {"zeros", Bytes(1 << 20, 0)},
      {"noise", noise},
      {"mixed", mixed_data(300000, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes packed = compress(c.data);
    EXPECT_LE(packed.size(), LzoCodecC::compress_bound(c.data.size()));
    // The status starts as CORRUPT, so the later OK check passes only if decompress actually
    // writes a status.
    StatusE status = StatusE::CORRUPT;
    const auto unpacked = LzoCodecC::decompress(packed, c.data.size(), &status);
    // ASSERT rather than EXPECT, so that *unpacked below is never read from an empty optional;
    // status_text explains the failure.
    ASSERT_TRUE(unpacked.has_value()) << LzoCodecC::status_text(status);
    EXPECT_EQ(status, StatusE::OK);
    EXPECT_EQ(*unpacked, c.data);
  }
}

TEST(LzoCodec, CompressesRepetitiveDataAndStaysWithinTheExpansionLimit) {
  // Long runs are where the decoder expands most; the allocation guard must
  // still let them through.
  const Bytes zeros(4 << 20, 0);
  const Bytes packed = compress(zeros);
  // 4 << 20 is 4194304 zeros, so the packed size must be under 41943 bytes.
  EXPECT_LT(packed.size(), zeros.size() / 100);
  // If this bound fell below 4 MiB, decompress would refuse the true size of this stream as
  // impossible, as it does for the sizes in HostileSizeIsRefusedBeforeAllocating.
  EXPECT_LE(zeros.size(), LzoCodecC::max_decompressed_size(packed.size()));
}

TEST(LzoCodec, EveryTruncationFailsWithoutReadingPastTheInput) {
  const Bytes data = mixed_data(3000, 2);
  const Bytes packed = compress(data);
  // One output buffer serves every prefix, since each of these decodes is expected to fail.
  GuardedBufferC output(data.size());
  // Every proper prefix is tried, from the empty one up to packed.size() - 1 bytes; the full
  // stream is left out.
  for (std::size_t length = 0; length < packed.size(); ++length) {
    SCOPED_TRACE(length);
    // The prefix is copied into a buffer of exactly length bytes, so the decoder has no readable
    // bytes past the cut.
    GuardedBufferC input(std::span<const std::uint8_t>(packed).first(length));
    const auto result = LzoCodecC::decompress_into(input.cspan(), output.span());
    EXPECT_FALSE(result.stream_ok());
    // Even a failed decode may not report more bytes than the output holds.
    EXPECT_LE(result.produced, data.size());
    EXPECT_FALSE(LzoCodecC::decompress(input.cspan(), data.size()).has_value());
  }
}

TEST(LzoCodec, CorruptedStreamsStayInsideBothBuffers) {
  const Bytes data = mixed_data(2000, 3);
  const Bytes packed = compress(data);
  std::mt19937 random(11);
  int rejected = 0;
  int trials = 0;
  for (std::size_t position = 0; position < packed.size(); ++position) {
    // 0xFF inverts the whole byte, 0x01 flips only the lowest bit, and the third mask is random
    // but forced odd, so it is never zero and each trial really changes the byte.
    for (const std::uint8_t mask : {std::uint8_t{0xFF}, std::uint8_t{0x01}, static_cast<std::uint8_t>(random() | 1)}) {
      // Each trial starts from a fresh copy, so exactly one byte differs from the valid stream.
      Bytes damaged = packed;
      damaged[position] ^= mask;
      GuardedBufferC input(damaged);
      // The output holds exactly the original length, so any stream that decodes completely must
      // fill it exactly.
      GuardedBufferC output(data.size());
      const auto result = LzoCodecC::decompress_into(input.cspan(), output.span());
      ++trials;
      // ASSERT stops at the first overflow and names the damaged position.
      ASSERT_LE(result.produced, data.size()) << "position " << position;
      // A flip inside a literal can still decode completely, into different bytes of the same
      // length.
      if (result.complete()) {
        EXPECT_EQ(result.produced, data.size());
      } else {
        ++rejected;
      }
    }
  }
  // Flips in literal bytes decode to other data; flips in instructions must
  // be caught, and those are the majority.
  EXPECT_GT(rejected, trials / 4);
}

TEST(LzoCodec, WrongStatedSizesAreReported) {
  const Bytes data = mixed_data(5000, 4);
  const Bytes packed = compress(data);
  GuardedBufferC input(packed);

  struct SizeCase {
    const char* name;
    std::size_t stated;
    StatusE expected;
  };
  // For 5000 bytes of data, a smaller output must give OUTPUT_OVERRUN (4999, 2500 and 0 bytes) and
  // a larger one SHORT_OUTPUT (5001 and 10000 bytes).
  const SizeCase cases[] = {
      {"one byte short", data.size() - 1, StatusE::OUTPUT_OVERRUN},
      {"half", data.size() / 2, StatusE::OUTPUT_OVERRUN},
      {"nothing", 0, StatusE::OUTPUT_OVERRUN},
      {"one byte more", data.size() + 1, StatusE::SHORT_OUTPUT},
      {"double", data.size() * 2, StatusE::SHORT_OUTPUT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The guarded output has exactly the stated size, so any write past the stated size falls
    // outside the buffer.
    GuardedBufferC output(c.stated);
    const auto result = LzoCodecC::decompress_into(input.cspan(), output.span());
    EXPECT_EQ(result.status, c.expected);
    // Too small an output stops before the instruction that would overflow
    // it; too large a one receives the whole stream.
    if (c.expected == StatusE::SHORT_OUTPUT) {
      EXPECT_EQ(result.produced, data.size());
    } else {
      EXPECT_LE(result.produced, c.stated);
    }
    // The bytes that did come out are the real data.
    EXPECT_TRUE(std::equal(output.cspan().begin(),
                           output.cspan().begin() + static_cast<std::ptrdiff_t>(result.produced), data.begin()));
    // The status starts as OK, so a matching error code must really come from decompress.
    StatusE status = StatusE::OK;
    // The allocating path must refuse the same wrong size, with the same status as
    // decompress_into.
    EXPECT_FALSE(LzoCodecC::decompress(input.cspan(), c.stated, &status).has_value());
    EXPECT_EQ(status, c.expected);
  }
}

TEST(LzoCodec, HostileSizeIsRefusedBeforeAllocating) {
  const Bytes packed = compress(mixed_data(100, 5));
  StatusE status = StatusE::OK;
  // 1 << 40 bytes (1 TiB) cannot come from a 100-byte stream, so decompress must fail with
  // IMPOSSIBLE_SIZE.
  EXPECT_FALSE(LzoCodecC::decompress(packed, std::size_t{1} << 40, &status).has_value());
  EXPECT_EQ(status, StatusE::IMPOSSIBLE_SIZE);
  EXPECT_FALSE(LzoCodecC::decompress(packed, SIZE_MAX, &status).has_value());
  EXPECT_EQ(status, StatusE::IMPOSSIBLE_SIZE);
}

TEST(LzoCodec, MalformedFramingIsRejected) {
  const Bytes data = mixed_data(1000, 6);
  Bytes packed = compress(data);

  Bytes trailing = packed;
  // One extra zero byte after a complete stream must be reported as INPUT_NOT_CONSUMED rather than
  // ignored.
  trailing.push_back(0);
  StatusE status = StatusE::OK;
  EXPECT_FALSE(LzoCodecC::decompress(trailing, data.size(), &status).has_value());
  EXPECT_EQ(status, StatusE::INPUT_NOT_CONSUMED);

  GuardedBufferC empty_input(0);
  GuardedBufferC output(16);
  // A zero-length input fails as INPUT_OVERRUN, both into a span and through decompress with size
  // 0.
  EXPECT_EQ(LzoCodecC::decompress_into(empty_input.cspan(), output.span()).status, StatusE::INPUT_OVERRUN);
  EXPECT_FALSE(LzoCodecC::decompress({}, 0, &status).has_value());
  EXPECT_EQ(status, StatusE::INPUT_OVERRUN);

  // A first instruction that copies from before the start of the output:
  // four literals, then a short match reaching back 2048 bytes.
  const Bytes lookbehind = {0x15, 'a', 'b', 'c', 'd', 0x7C, 0xFF, 0x11, 0x00, 0x00};
  GuardedBufferC bad_input(lookbehind);
  // The same 16-byte output is reused. Only four bytes have been written when the match runs, so a
  // copy from 2048 bytes back would start before the buffer.
  EXPECT_EQ(LzoCodecC::decompress_into(bad_input.cspan(), output.span()).status, StatusE::LOOKBEHIND_OVERRUN);
}

}  // namespace
