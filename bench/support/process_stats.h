#pragma once
// What the benchmarks read about their own process from /proc and the
// clocks: resident memory and its peak, CPU time of the process, of the
// calling thread and of threads found by name.
#include <cstdint>
#include <string>

namespace BenchSupport {

// Resident set now and its high-water mark, in bytes (0 when unknown).
std::uint64_t resident_bytes();
std::uint64_t peak_resident_bytes();
// Starts the high-water mark again from the current resident set; false
// when the kernel does not offer it.
bool reset_peak_resident();

// CPU seconds (user + system) of the whole process and of the calling
// thread.
double process_cpu_seconds();
double thread_cpu_seconds();
// CPU seconds of every thread of this process whose name starts with
// `prefix`, summed; -1 when there is none.
double named_threads_cpu_seconds(const std::string& prefix);

}  // namespace BenchSupport
