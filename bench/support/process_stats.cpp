/*
 * Reads this process's memory and CPU figures from /proc and the POSIX clocks. Memory figures come
 * from fields of /proc/self/status, scaled from kB to bytes. CPU time of named threads is summed
 * over /proc/self/task, taken from schedstat when it can be read and from stat otherwise.
 */
#include "support/process_stats.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

namespace BenchSupport {

namespace {

std::uint64_t status_kilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t length = std::strlen(field);
  while (std::getline(status, line)) {
    // Matches the field as a prefix and parses past the colon; stoull skips the spaces and stops
    // at "kB", so "VmRSS:   2048 kB" gives 2,097,152.
    if (line.compare(0, length, field) == 0) return std::stoull(line.substr(length + 1)) * 1024u;
  }
  return 0;
}

double clock_seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  // Example: 2 s and 500,000,000 ns give 2.5.
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

std::uint64_t resident_bytes() { return status_kilobytes("VmRSS"); }
std::uint64_t peak_resident_bytes() { return status_kilobytes("VmHWM"); }

bool reset_peak_resident() {
  std::ofstream clear("/proc/self/clear_refs");
  // Writing 5 to clear_refs resets the kernel's high-water mark of the resident set.
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

double process_cpu_seconds() { return clock_seconds(CLOCK_PROCESS_CPUTIME_ID); }
double thread_cpu_seconds() { return clock_seconds(CLOCK_THREAD_CPUTIME_ID); }

double named_threads_cpu_seconds(const std::string& prefix) {
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return -1.0;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  // Stays -1 until a thread matches; the first match starts the sum at 0.
  double total = -1.0;
  while (dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    const std::string base = std::string("/proc/self/task/") + entry->d_name;
    std::ifstream comm(base + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    // schedstat counts nanoseconds on the CPU; stat only clock ticks.
    std::ifstream schedstat(base + "/schedstat");
    double nanoseconds = -1;
    if (schedstat >> nanoseconds) {
      total = (total < 0 ? 0 : total) + nanoseconds * 1e-9;
      continue;
    }
    std::ifstream stat(base + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the name (which may hold spaces) start past the last ')'.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    // Skips ") "; the first field read is stat's third, so utime and stime are the 14th and 15th.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) utime = std::stod(field);
      if (i == 15) stime = std::stod(field);
    }
    // Clock ticks to seconds: utime 250 and stime 50 at 100 ticks a second add 3.0.
    total = (total < 0 ? 0 : total) + (utime + stime) / tick;
  }
  closedir(tasks);
  return total;
}

}  // namespace BenchSupport
