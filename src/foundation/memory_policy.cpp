#include "foundation/memory_policy.h"

#include <malloc.h>

namespace Foundation {

void MemoryPolicyC::apply() {
  // A fixed threshold also turns off the library's raising of it.
  mallopt(M_MMAP_THRESHOLD, MAP_THRESHOLD);
  mallopt(M_ARENA_MAX, HEAPS);
}

}  // namespace Foundation
