// ModelSourceC: the library's trial read in a child process under a
// budget, before the same read here.
#include "tools/model_import/model_source.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include "tools/model_import/model_file_guard.h"

#if defined(__SANITIZE_ADDRESS__)
#define KELVANTO_MODEL_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVANTO_MODEL_UNDER_ASAN 1
#endif
#endif

namespace Tools {

namespace fs = std::filesystem;

namespace {

// What the child sends: one kind byte, then the message of a failed read.
constexpr char SENT_READ = 'R';
constexpr char SENT_ERROR = 'E';

bool write_all(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

#ifndef KELVANTO_MODEL_UNDER_ASAN
// The process's address space now: the child's memory budget comes on top.
std::uint64_t address_space_bytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (f) {
    if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}
#endif

std::string mib(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// The child's limits: processor seconds, and memory on top of the address
// space the process has when it forks.
struct ChildBudgetS {
  double seconds = 0.0;
  std::uint64_t memory = 0;
  std::uint64_t address_space = 0;
};

// In the child: reads under the budget and sends the outcome down `fd`
// (SENT_READ, or SENT_ERROR and why); never returns.
[[noreturn]] void read_and_report(int fd, const ChildBudgetS& budget,
                                  const std::function<const aiScene*(std::string& why)>& read) {
  // A crash of the library is the parent's to report: handlers inherited
  // from the parent (a sanitizer's, a fuzzer's) would report it as their
  // own finding.
  for (const int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) ::signal(sig, SIG_DFL);
  const auto cpu = static_cast<rlim_t>(budget.seconds + 1);
  struct rlimit cpu_limit = {cpu, cpu + 1};
  ::setrlimit(RLIMIT_CPU, &cpu_limit);
#ifndef KELVANTO_MODEL_UNDER_ASAN
  // The address sanitizer reserves terabytes of shadow up front, so under
  // it only the time is bounded.
  const auto memory = static_cast<rlim_t>(budget.address_space + budget.memory);
  struct rlimit memory_limit = {memory, memory};
  ::setrlimit(RLIMIT_AS, &memory_limit);
#endif
  std::string why;
  try {
    const aiScene* scene = read(why);
    if (scene && (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE)) {
      scene = nullptr;
      why = "the file is incomplete";
    }
    if (scene) {
      const char kind = SENT_READ;
      ::_exit(write_all(fd, &kind, 1) ? 0 : 3);
    }
  } catch (const std::bad_alloc&) {
    why = "the model needs more than its budget of " + mib(budget.memory);
  } catch (const std::exception& e) {
    why = e.what();
  }
  if (why.find("bad_alloc") != std::string::npos) why = "the model needs more than its budget of " + mib(budget.memory);
  const char kind = SENT_ERROR;
  const bool sent = write_all(fd, &kind, 1) && write_all(fd, why.data(), why.size());
  ::_exit(sent ? 0 : 3);
}

// What came back from the child, once it has ended.
struct ChildOutcomeS {
  std::vector<std::uint8_t> received;
  int status = 0;
  bool timed_out = false;
};

// Reads what the child sends until it closes the pipe or `wait_seconds`
// pass (then it is killed), and reaps it. Closes `fd`.
ChildOutcomeS collect(pid_t pid, int fd, double wait_seconds) {
  ChildOutcomeS outcome;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait_seconds);
  std::uint8_t chunk[65536];
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      outcome.timed_out = true;
      break;
    }
    struct pollfd p = {fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    outcome.received.insert(outcome.received.end(), chunk, chunk + n);
  }
  ::close(fd);
  if (outcome.timed_out) ::kill(pid, SIGKILL);
  while (::waitpid(pid, &outcome.status, 0) < 0 && errno == EINTR) {}
  return outcome;
}

// Why the child did not read the file; nothing when it did.
std::optional<std::string> failure_of(const ChildOutcomeS& outcome, double seconds, double wait_seconds) {
  const int status = outcome.status;
  if (outcome.timed_out)
    return "the model reader did not finish within " + std::to_string(static_cast<int>(wait_seconds)) + " s";
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    if (sig == SIGXCPU || sig == SIGKILL)
      return "the model reader used up its " + std::to_string(static_cast<int>(seconds)) + " s of processor time";
    return "the model reader stopped on this file (signal " + std::to_string(sig) + ": " + strsignal(sig) + ")";
  }
  if (outcome.received.empty() || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "the model reader stopped on this file without a result (status " +
           std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
  if (outcome.received[0] == SENT_ERROR) return std::string(outcome.received.begin() + 1, outcome.received.end());
  return std::nullopt;
}

}  // namespace

const aiScene* ModelSourceC::read_in_child(const fs::path& path, unsigned post_process, std::string& error) {
  // The model file and, for a glTF, the buffers it names: what the check
  // has read so far.
  const std::uint64_t file_bytes = guard_->get_bytes_read();
  ChildBudgetS budget;
  budget.seconds = child_seconds_ + CHILD_SECONDS_PER_MIB * static_cast<double>(file_bytes) / (1 << 20);
  budget.memory = CHILD_BYTES + CHILD_BYTES_PER_BYTE * file_bytes;
#ifndef KELVANTO_MODEL_UNDER_ASAN
  budget.address_space = address_space_bytes();
#endif

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    error = std::string("cannot start the model reader (") + std::strerror(errno) + ")";
    return nullptr;
  }
  std::fflush(nullptr);  // the child must not write our buffered output again
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    error = std::string("cannot start the model reader (") + std::strerror(errno) + ")";
    return nullptr;
  }
  if (pid == 0) {
    ::close(fds[0]);
    read_and_report(fds[1], budget, [&](std::string& why) { return library_read(path, post_process, why); });
  }
  ::close(fds[1]);
  const double wait_seconds = 2 * budget.seconds + 10;
  const ChildOutcomeS outcome = collect(pid, fds[0], wait_seconds);
  if (std::optional<std::string> failure = failure_of(outcome, budget.seconds, wait_seconds)) {
    error = std::move(*failure);
    return nullptr;
  }
  // The child read the same bytes within its budget, so this read ends
  // the same way, here, where the scene is needed.
  return library_read(path, post_process, error);
}

}  // namespace Tools
