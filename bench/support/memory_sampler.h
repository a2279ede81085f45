#pragma once
// Peak memory of the process split by kind, sampled: /proc keeps a
// high-water mark of the whole resident set only, which mixes what the
// process allocated (anonymous pages: heap, the driver's buffers) with the
// file-backed pages of the libraries it runs (the driver's code is tens of
// megabytes). A thread reads /proc/self/status every `period` and keeps the
// largest anonymous and file-backed sizes seen, until stop().
//
// Cost: one small file read per period on a thread of its own. A peak
// shorter than the period can be missed; 2 ms is well below what an
// allocation of a texture takes to fill.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace BenchSupport {

class MemorySamplerC {
public:
  explicit MemorySamplerC(std::chrono::microseconds period = std::chrono::microseconds(2000));
  MemorySamplerC(const MemorySamplerC&) = delete;
  MemorySamplerC& operator=(const MemorySamplerC&) = delete;
  ~MemorySamplerC();

  // Stops sampling (after one last sample); the peaks stay readable.
  void stop();
  std::uint64_t peak_anonymous_bytes() const { return anonymous_.load(); }
  std::uint64_t peak_file_bytes() const { return file_.load(); }

  // The current sizes, read once.
  static std::uint64_t anonymous_bytes();
  static std::uint64_t file_bytes();

private:
  void sample();

  std::chrono::microseconds period_;
  std::atomic<bool> running_{true};
  std::atomic<std::uint64_t> anonymous_{0};
  std::atomic<std::uint64_t> file_{0};
  std::thread thread_;
};

}  // namespace BenchSupport
