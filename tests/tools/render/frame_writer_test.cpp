#include "tools/render/frame_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Tools::FrameWriterC;

// What the write function saw: each frame's index, first byte and thread.
struct LogS {
  std::mutex mutex;
  std::vector<std::int64_t> indices;
  std::vector<std::uint8_t> first_bytes;
  std::vector<std::thread::id> threads;
};

FrameWriterC::WriteF logging(LogS& log, std::int64_t fail_at = -1) {
  return [&log, fail_at](std::int64_t index, std::span<const std::uint8_t> pixels, std::int32_t,
                         std::int32_t) -> std::string {
    const std::lock_guard<std::mutex> lock(log.mutex);
    log.indices.push_back(index);
    log.first_bytes.push_back(pixels.empty() ? 0 : pixels[0]);
    log.threads.push_back(std::this_thread::get_id());
    return index == fail_at ? "disk full at frame " + std::to_string(index) : std::string();
  };
}

// Submits `count` frames whose first byte is their index; stops at the first
// null buffer. Returns how many were submitted.
int submit_frames(FrameWriterC& writer, int count) {
  for (int k = 0; k < count; ++k) {
    std::vector<std::uint8_t>* buffer = writer.acquire();
    if (!buffer) return k;
    buffer->assign(16, static_cast<std::uint8_t>(k));
    writer.submit(buffer, k, 4, 1);
  }
  return count;
}

TEST(FrameWriter, StreamsGetEveryFrameOnceInOrderFromTheWriterThread) {
  LogS log;
  {
    FrameWriterC writer(logging(log), 3, FrameWriterC::OrderE::IN_ORDER);
    ASSERT_EQ(submit_frames(writer, 40), 40);
    EXPECT_EQ(writer.finish(), "");
  }
  ASSERT_EQ(log.indices.size(), 40u);
  for (int k = 0; k < 40; ++k) {
    EXPECT_EQ(log.indices[k], k);
    EXPECT_EQ(log.first_bytes[k], k) << "frame " << k << " was written from another frame's buffer";
    EXPECT_NE(log.threads[k], std::this_thread::get_id());
  }
}

// A writer thread that makes no progress (a busy machine gives the lowest
// priority nothing) must not stall a render of separate files: the drawing
// thread writes the queued frames itself, and finish() drains the rest.
TEST(FrameWriter, FilesAreWrittenByTheSubmitterWhileTheWriterThreadIsStuck) {
  LogS log;
  std::mutex gate_mutex;
  std::condition_variable gate_changed;
  bool open = false;
  const std::thread::id submitter = std::this_thread::get_id();
  const FrameWriterC::WriteF log_write = logging(log);
  FrameWriterC writer(
      [&](std::int64_t index, std::span<const std::uint8_t> pixels, std::int32_t w, std::int32_t h) {
        if (std::this_thread::get_id() != submitter) {
          std::unique_lock<std::mutex> lock(gate_mutex);
          gate_changed.wait(lock, [&] { return open; });
        }
        return log_write(index, pixels, w, h);
      },
      3, FrameWriterC::OrderE::ANY_ORDER);
  ASSERT_EQ(submit_frames(writer, 30), 30);
  // Drawing went on although the writer thread never finished a frame: it
  // holds one and two more wait in the queue; the submitter wrote the rest.
  // Counted before the gate opens, when the writer thread may take more.
  {
    const std::lock_guard<std::mutex> lock(log.mutex);
    EXPECT_GE(std::count(log.threads.begin(), log.threads.end(), submitter), 27);
  }
  {
    const std::lock_guard<std::mutex> lock(gate_mutex);
    open = true;
  }
  gate_changed.notify_all();
  EXPECT_EQ(writer.finish(), "");

  std::vector<std::int64_t> sorted = log.indices;
  std::sort(sorted.begin(), sorted.end());
  ASSERT_EQ(sorted.size(), 30u);
  for (int k = 0; k < 30; ++k) EXPECT_EQ(sorted[k], k) << "written twice or not at all";
  for (std::size_t i = 0; i < log.indices.size(); ++i) EXPECT_EQ(log.first_bytes[i], log.indices[i]);
}

TEST(FrameWriter, AFailedWriteStopsTheRenderAndIsReported) {
  for (const auto order : {FrameWriterC::OrderE::IN_ORDER, FrameWriterC::OrderE::ANY_ORDER}) {
    SCOPED_TRACE(order == FrameWriterC::OrderE::IN_ORDER ? "in order" : "any order");
    LogS log;
    FrameWriterC writer(logging(log, 5), 2, order);
    const int submitted = submit_frames(writer, 200);
    EXPECT_LT(submitted, 200) << "acquire() kept handing out buffers after the failure";
    EXPECT_EQ(writer.finish(), "disk full at frame 5");
    EXPECT_TRUE(writer.failed());
    // Frames queued behind the failure are dropped, not written.
    EXPECT_LE(log.indices.size(), 5u + 3u);
  }
}

}  // namespace
