#include "state/heap_policy.h"

#include <QThreadPool>

#include <malloc.h>

namespace {

// A thread's heap takes its first step when it is made, and grows by no more
// than each allocation needs after that: so the step is set as the program
// loads, before the workers have heaps of their own. It is half of what
// one of glibc's thread heaps holds (64 MiB). The allocator also keeps up
// to a step free at the top of each heap, and from now on maps blocks of
// 128 KiB or more apart instead of raising that threshold as it goes:
// measured, the process then held less, not more (1.32 times its live heap
// after 10,000 events, against 1.55).
[[maybe_unused]] const bool heapsGrowInLargeSteps = mallopt(M_TOP_PAD, 32 << 20) == 1;

}  // namespace

void releaseFreedHeap(QThreadPool &pool) {
    pool.start([] { malloc_trim(0); });
}
