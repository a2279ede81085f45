/*
 * Tracks the peak anonymous and file-backed resident bytes by polling /proc/self/status. The
 * constructor takes a first sample, then starts a thread that samples every period until stop()
 * clears running_ and joins it. stop() then takes one more sample. A sample only ever raises the
 * stored peaks.
 */
#include "support/memory_sampler.h"

#include <cstdio>
#include <cstring>

namespace BenchSupport {

namespace {

// RssAnon and RssFile (kB) from /proc/self/status; C stdio because this
// runs hundreds of times a second.
void read_status(std::uint64_t& anonymous, std::uint64_t& file) {
  // Both stay 0 when the file cannot be opened or a field is absent.
  anonymous = file = 0;
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return;
  char line[256];
  unsigned long long kib = 0;
  while (std::fgets(line, sizeof line, status)) {
    if (std::sscanf(line, "RssAnon: %llu", &kib) == 1) anonymous = kib * 1024u;
    if (std::sscanf(line, "RssFile: %llu", &kib) == 1) file = kib * 1024u;
  }
  std::fclose(status);
}

}  // namespace

MemorySamplerC::MemorySamplerC(std::chrono::microseconds period) : period_(period) {
  sample();
  thread_ = std::thread([this] {
    while (running_.load()) {
      sample();
      std::this_thread::sleep_for(period_);
    }
  });
}

MemorySamplerC::~MemorySamplerC() { stop(); }

void MemorySamplerC::stop() {
  // Makes stop() idempotent, so the destructor's call after an explicit stop() does nothing.
  if (!thread_.joinable()) return;
  running_.store(false);
  thread_.join();
  sample();
}

void MemorySamplerC::sample() {
  std::uint64_t anonymous = 0, file = 0;
  read_status(anonymous, file);
  // A reading smaller than the stored peak leaves the peak unchanged.
  if (anonymous > anonymous_.load()) anonymous_.store(anonymous);
  if (file > file_.load()) file_.store(file);
}

std::uint64_t MemorySamplerC::anonymous_bytes() {
  std::uint64_t anonymous = 0, file = 0;
  read_status(anonymous, file);
  return anonymous;
}

std::uint64_t MemorySamplerC::file_bytes() {
  std::uint64_t anonymous = 0, file = 0;
  read_status(anonymous, file);
  return file;
}

}  // namespace BenchSupport
