#include "tools/render/frame_writer.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace Tools {

namespace {

constexpr int LOWEST_PRIORITY = 19;

}  // namespace

FrameWriterC::FrameWriterC(WriteF write, int buffers, OrderE order) : write_(std::move(write)), order_(order) {
  for (int i = 0; i < std::max(1, buffers); ++i) {
    owned_.push_back(std::make_unique<std::vector<std::uint8_t>>());
    free_.push_back(owned_.back().get());
  }
  thread_ = std::thread([this] { run(); });
}

FrameWriterC::~FrameWriterC() { finish(); }

void FrameWriterC::write_oldest(std::unique_lock<std::mutex>& lock) {
  const JobS job = queue_.front();
  queue_.pop_front();
  if (!failed_) {
    lock.unlock();
    const std::string failure = write_(job.index, *job.buffer, job.width, job.height);
    lock.lock();
    if (!failure.empty() && !failed_) {
      failed_ = true;
      failure_ = failure;
    }
  }
  free_.push_back(job.buffer);
  changed_.notify_all();
}

std::vector<std::uint8_t>* FrameWriterC::acquire() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Waiting here would leave the cores to a writer that only takes what
  // is idle: write a frame instead.
  if (order_ == OrderE::ANY_ORDER)
    while (!failed_ && free_.empty() && !queue_.empty()) write_oldest(lock);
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
    std::unique_lock<std::mutex> lock(mutex_);
    if (order_ == OrderE::ANY_ORDER)
      while (!queue_.empty()) write_oldest(lock);
    closing_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  return failure_;
}

void FrameWriterC::run() {
  if (order_ == OrderE::ANY_ORDER) {
    // Lowering one's own priority needs no privilege; where the system
    // refuses, the writer keeps the normal one and everything still works.
    // The lowest nice value rather than the idle class: on a machine busy
    // with other work the writer still moves, if slowly, so the frame it
    // holds at the end is not held up for long.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), LOWEST_PRIORITY);
  }
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    changed_.wait(lock, [&] { return closing_ || !queue_.empty(); });
    if (queue_.empty()) return;  // closing, everything written
    write_oldest(lock);
  }
}

}  // namespace Tools
