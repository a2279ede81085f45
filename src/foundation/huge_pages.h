#pragma once
// Huge pages for the process's large allocations, decided at start.
//
// A production's start fills hundreds of megabytes at once: decoded
// pictures, their mipmaps and the driver's texture storage. On 4 KiB pages
// every first touch of a page is a fault, and on the virtual machines demos
// are shown and rendered on, the fault path was a quarter of a start's CPU.
// The C library backs its allocations with transparent huge pages when its
// `glibc.malloc.hugetlb=1` tunable is set, which can only be read from the
// environment when the process starts; so a program that wants it sets it
// and executes itself again, once, before doing anything else.
//
// Off when KELVANTO_HUGE_PAGES=0, when the tunable is already given (the
// user's choice stands), when the kernel has transparent huge pages off
// ("never"), under the sanitizers (their allocator is not the C library's),
// and when the program cannot be executed again (it then goes on as it
// is). The second run sees the tunable and goes on.
namespace TivaSystem {

class HugePagesC {
public:
  // Returns only when the process goes on as it is; otherwise the program
  // is replaced by itself with the same arguments and the tunable set.
  // Call first thing in main(), before any thread starts.
  static void adopt(int argc, char** argv);
  // Whether adopt() would execute the program again in this environment.
  static bool wanted();
  // The variable that turns it off, and the tunable it sets.
  static constexpr const char* SWITCH_VARIABLE = "KELVANTO_HUGE_PAGES";
  static constexpr const char* TUNABLE = "glibc.malloc.hugetlb=1";
};

}  // namespace TivaSystem
