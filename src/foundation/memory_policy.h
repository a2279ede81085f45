#pragma once
// How the process's allocator treats large blocks, set once at start by the
// programs that load productions (the player, `kelvanto`).
//
// A start decodes every picture into a block of its own, uploads it and
// frees it: hundreds of megabytes pass through blocks of one to eight
// megabytes within a second or two. Left to itself the C library raises its
// threshold for mapping blocks from the system to the largest freed so far
// and then keeps freed pictures in its heaps, so the process ends its start
// holding tens of megabytes of freed pixels beside the textures made from
// them. Blocks of 1 MiB and more are mapped and returned to the system when
// freed instead: on the synthetic production (45 MB, 323 MB of textures)
// that takes about 19 MB off the peak of the process's own memory for about
// 4 % more processor time (the pages of each block are faulted in anew).
// And one heap serves every thread: the decoding workers and the driver's
// threads would otherwise each keep a heap of their own, about 6 MB more at
// the peak; the large blocks, which are most of the traffic, do not go
// through a heap at all, so the threads hardly ever wait for it.
//
// Huge pages (the C library's glibc.malloc.hugetlb tunable) were measured
// too and are not used: the same start took 35 to 45 % more processor time
// and about 30 % longer, zeroing 2 MiB pages for blocks that use part of
// them.
namespace Foundation {

class MemoryPolicyC {
public:
  // Blocks from this size up are mapped from the system and returned to it
  // when freed.
  static constexpr int MAP_THRESHOLD = 1 << 20;
  static constexpr int HEAPS = 1;
  // Sets the allocator's policy; call first thing in main(), before threads
  // start. Idempotent.
  static void apply();
};

}  // namespace Foundation
