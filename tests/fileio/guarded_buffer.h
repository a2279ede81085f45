#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>

// A buffer whose last byte sits right before an inaccessible page, so that a
// decoder reading or writing even one byte past the end faults at once
// instead of silently touching neighbouring heap memory. Test use only: one
// mapping per buffer.
class GuardedBufferC {
public:
  explicit GuardedBufferC(std::size_t size) : size_(size) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t data_pages = (size + page - 1) / page;
    mapped_size_ = (data_pages + 1) * page;
    void* base = mmap(nullptr, mapped_size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
      throw std::runtime_error("mmap failed");
    }
    base_ = static_cast<std::uint8_t*>(base);
    if (mprotect(base_ + data_pages * page, page, PROT_NONE) != 0) {
      munmap(base_, mapped_size_);
      throw std::runtime_error("mprotect failed");
    }
    data_ = base_ + data_pages * page - size;
  }

  explicit GuardedBufferC(std::span<const std::uint8_t> content) : GuardedBufferC(content.size()) {
    if (!content.empty()) {
      std::memcpy(data_, content.data(), content.size());
    }
  }

  GuardedBufferC(const GuardedBufferC&) = delete;
  GuardedBufferC& operator=(const GuardedBufferC&) = delete;
  ~GuardedBufferC() { munmap(base_, mapped_size_); }

  std::span<std::uint8_t> span() { return {data_, size_}; }
  std::span<const std::uint8_t> cspan() const { return {data_, size_}; }

private:
  std::uint8_t* base_ = nullptr;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_size_ = 0;
};
