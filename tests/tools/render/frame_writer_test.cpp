// The writer's threads: every submitted frame is written once, with the
// bytes it was submitted with, writes start in submission order however
// many threads share them (taken in order), and after a failure no write starts and the
// first reason is the one given.
#include "tools/render/frame_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

struct CaseS {
  int buffers;
  int threads;
};

class FrameWriterTest : public ::testing::TestWithParam<CaseS> {};

TEST_P(FrameWriterTest, EveryFrameIsWrittenOnceAndStartsInOrder) {
  constexpr int FRAMES = 40;
  std::mutex mutex;
  std::vector<std::int64_t> started;
  std::set<std::int64_t> finished;
  std::atomic<int> running{0}, most{0};
  bool bytes_ok = true;
  {
    Tools::FrameWriterC writer(
        [&](std::int64_t index, std::span<const std::uint8_t> rgb, std::int32_t, std::int32_t) {
          {
            std::lock_guard<std::mutex> lock(mutex);
            started.push_back(index);
          }
          const int now = ++running;
          int seen = most.load();
          while (now > seen && !most.compare_exchange_weak(seen, now)) {}
          // Long enough for the other threads to start theirs meanwhile.
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          const bool ok = rgb.size() == 3 && rgb[0] == static_cast<std::uint8_t>(index);
          --running;
          std::lock_guard<std::mutex> lock(mutex);
          bytes_ok = bytes_ok && ok;
          finished.insert(index);
          return std::string();
        },
        GetParam().buffers, GetParam().threads);
    for (int k = 0; k < FRAMES; ++k) {
      std::vector<std::uint8_t>* buffer = writer.acquire();
      ASSERT_NE(buffer, nullptr);
      buffer->assign(3, static_cast<std::uint8_t>(k));
      writer.submit(buffer, k, 1, 1);
    }
    EXPECT_EQ(writer.finish(), "");
  }
  EXPECT_TRUE(bytes_ok);
  ASSERT_EQ(started.size(), static_cast<std::size_t>(FRAMES));
  EXPECT_EQ(finished.size(), static_cast<std::size_t>(FRAMES));
  const int threads = std::min(GetParam().buffers, std::max(1, GetParam().threads));
  // Taken in order; each thread notes its start a moment later, so a frame
  // may be noted at most threads - 1 places from its own.
  for (int k = 0; k < FRAMES; ++k) EXPECT_LT(std::abs(started[static_cast<std::size_t>(k)] - k), threads) << k;
  EXPECT_LE(most.load(), threads);
  if (threads == 1) {
    EXPECT_EQ(most.load(), 1) << "one thread writes one frame at a time";
  }
}

TEST_P(FrameWriterTest, AFailureStopsFurtherWritesAndGivesTheFirstReason) {
  std::atomic<int> after{0};
  std::atomic<bool> failed{false};
  Tools::FrameWriterC writer(
      [&](std::int64_t index, std::span<const std::uint8_t>, std::int32_t, std::int32_t) -> std::string {
        if (failed) ++after;
        if (index >= 5) {
          failed = true;
          return "frame " + std::to_string(index);
        }
        return {};
      },
      GetParam().buffers, GetParam().threads);
  int submitted = 0;
  for (int k = 0; k < 200; ++k) {
    std::vector<std::uint8_t>* buffer = writer.acquire();
    if (!buffer) break;
    writer.submit(buffer, k, 1, 1);
    ++submitted;
  }
  EXPECT_LT(submitted, 200) << "acquire() answers null once a write failed";
  const std::string reason = writer.finish();
  EXPECT_EQ(reason.rfind("frame ", 0), 0u) << reason;
  // Writes already running when the first failed may end; none starts later.
  EXPECT_LT(after.load(), std::max(1, GetParam().threads));
}

INSTANTIATE_TEST_SUITE_P(Threads, FrameWriterTest,
                         ::testing::Values(CaseS{3, 1}, CaseS{5, 2}, CaseS{6, 4}, CaseS{2, 8}));

}  // namespace
