#pragma once
// Writes rendered frames on a thread of its own, so that encoding them (PNG
// compression, feeding ffmpeg through its pipe) runs while the next frames
// are drawn and read back. Frames are written one at a time, in the order
// they were submitted, by one call of the write function each.
//
// The drawing thread takes an empty buffer with acquire(), fills it and
// hands it over with submit(); acquire() blocks while every buffer is still
// waiting to be written, which keeps drawing at most `buffers` frames ahead.
// After a write fails nothing more is written: acquire() returns null and
// finish() gives the reason.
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
  // Writes frame `index` (RGB, top row first, tightly packed); returns
  // nothing on success, else why it failed. Runs on the writer thread.
  using WriteF = std::function<std::string(std::int64_t index, std::span<const std::uint8_t> rgb, std::int32_t width,
                                           std::int32_t height)>;

  FrameWriterC(WriteF write, int buffers);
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

  WriteF write_;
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
