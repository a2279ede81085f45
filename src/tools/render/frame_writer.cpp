#include "tools/render/frame_writer.h"

#include <algorithm>

namespace Tools {

FrameWriterC::FrameWriterC(WriteF write, int buffers) : write_(std::move(write)) {
  for (int i = 0; i < std::max(1, buffers); ++i) {
    owned_.push_back(std::make_unique<std::vector<std::uint8_t>>());
    free_.push_back(owned_.back().get());
  }
  thread_ = std::thread([this] { run(); });
}

FrameWriterC::~FrameWriterC() { finish(); }

std::vector<std::uint8_t>* FrameWriterC::acquire() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return failed_ || !free_.empty(); });
  if (failed_) return nullptr;
  std::vector<std::uint8_t>* buffer = free_.back();
  free_.pop_back();
  return buffer;
}

void FrameWriterC::submit(std::vector<std::uint8_t>* buffer, std::int64_t index, std::int32_t width,
                          std::int32_t height) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back({buffer, index, width, height});
  }
  changed_.notify_all();
}

void FrameWriterC::give_back(std::vector<std::uint8_t>* buffer) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(buffer);
  }
  changed_.notify_all();
}

bool FrameWriterC::failed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return failed_;
}

std::string FrameWriterC::finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  return failure_;
}

void FrameWriterC::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    changed_.wait(lock, [&] { return closing_ || !queue_.empty(); });
    if (queue_.empty()) return;  // closing, everything written
    const JobS job = queue_.front();
    queue_.pop_front();
    if (failed_) {
      free_.push_back(job.buffer);
      continue;
    }
    lock.unlock();
    const std::string failure = write_(job.index, *job.buffer, job.width, job.height);
    lock.lock();
    if (!failure.empty() && !failed_) {
      failed_ = true;
      failure_ = failure;
    }
    free_.push_back(job.buffer);
    changed_.notify_all();
  }
}

}  // namespace Tools
