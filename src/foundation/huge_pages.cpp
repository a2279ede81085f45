#include "foundation/huge_pages.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace TivaSystem {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#else
constexpr bool SANITIZED = false;
#endif

bool kernel_offers_huge_pages() {
  std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string text;
  std::getline(setting, text);
  // "always [madvise] never": the bracket marks the mode in force.
  return !text.empty() && text.find("[never]") == std::string::npos;
}

}  // namespace

bool HugePagesC::wanted() {
  if (SANITIZED) return false;
  if (const char* on = std::getenv(SWITCH_VARIABLE); on && std::strcmp(on, "0") == 0) return false;
  if (const char* tunables = std::getenv("GLIBC_TUNABLES"); tunables && std::strstr(tunables, "glibc.malloc.hugetlb"))
    return false;
  return kernel_offers_huge_pages();
}

void HugePagesC::adopt(int argc, char** argv) {
  if (argc < 1 || !argv || !wanted()) return;
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  const std::string value = tunables && *tunables ? std::string(tunables) + ":" + TUNABLE : std::string(TUNABLE);
  if (setenv("GLIBC_TUNABLES", value.c_str(), 1) != 0) return;
  std::vector<char*> args(argv, argv + argc);
  args.push_back(nullptr);
  execv("/proc/self/exe", args.data());
  // Not executed again (no /proc, say): go on without, and leave the
  // environment as it was for the programs this one starts.
  if (tunables)
    setenv("GLIBC_TUNABLES", tunables, 1);
  else
    unsetenv("GLIBC_TUNABLES");
}

}  // namespace TivaSystem
