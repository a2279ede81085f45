#pragma once
// Writes rendered frames on a thread of its own, so that encoding them (PNG
// compression, feeding ffmpeg through its pipe) runs while the next frames
// are drawn and read back. Each frame is written by one call of the write
// function.
//
// The drawing thread takes an empty buffer with acquire(), fills it and
// hands it over with submit(); at most `buffers` frames are on their way.
// After a write fails nothing more is written: acquire() returns null and
// finish() gives the reason.
//
// Two ways to share the cores, chosen by what the frames go to:
//   IN_ORDER   one stream (ffmpeg's pipe): frames are written one at a time,
//              in the order submitted, by the writer thread alone; acquire()
//              waits while every buffer is still queued.
//   ANY_ORDER  one file per frame: the writer thread runs at the lowest
//              priority, so it takes little more than drawing leaves of the
//              cores (a software renderer's threads leave gaps at every
//              pass, which a writer at equal priority cannot fill once it
//              has caught up); where the drawing thread would wait for a
//              buffer, and in finish(), it writes the oldest queued frame
//              itself. The write function is then called from both threads
//              at once and must allow it.
//
// Thread-safe between one submitting thread and the writer thread it owns.
// Memory: `buffers` frames.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace Tools {

class FrameWriterC {
public:
  // Writes frame `index`, its pixels as the submitter put them in the
  // buffer; returns nothing on success, else why it failed.
  using WriteF = std::function<std::string(std::int64_t index, std::span<const std::uint8_t> pixels, std::int32_t width,
                                           std::int32_t height)>;

  enum class OrderE { IN_ORDER, ANY_ORDER };

  FrameWriterC(WriteF write, int buffers, OrderE order = OrderE::IN_ORDER);
  FrameWriterC(const FrameWriterC&) = delete;
  FrameWriterC& operator=(const FrameWriterC&) = delete;
  // finish(), then the thread is gone.
  ~FrameWriterC();

  // An empty buffer for the next frame, or null once a write has failed.
  std::vector<std::uint8_t>* acquire();
  // Queues a buffer from acquire() as frame `index`.
  void submit(std::vector<std::uint8_t>* buffer, std::int64_t index, std::int32_t width, std::int32_t height);
  // Returns a buffer from acquire() that holds no frame after all.
  void give_back(std::vector<std::uint8_t>* buffer);
  // Waits until everything submitted is written (or a write failed) and
  // stops the thread. Empty when every frame was written, else the reason
  // of the first failure.
  std::string finish();
  bool failed();

private:
  struct JobS {
    std::vector<std::uint8_t>* buffer;
    std::int64_t index;
    std::int32_t width;
    std::int32_t height;
  };

  void run();
  // Takes the oldest queued frame and writes it on this thread; called and
  // returns with the lock held.
  void write_oldest(std::unique_lock<std::mutex>& lock);

  WriteF write_;
  const OrderE order_;
  std::vector<std::unique_ptr<std::vector<std::uint8_t>>> owned_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<std::uint8_t>*> free_;
  std::deque<JobS> queue_;
  std::string failure_;
  bool failed_ = false;
  bool closing_ = false;
  std::thread thread_;
};

}  // namespace Tools
