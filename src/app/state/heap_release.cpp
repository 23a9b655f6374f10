#include "state/heap_release.h"

#include <QThreadPool>

#include <malloc.h>

// Queues the trim as a pool task, so callers do not wait.
void releaseFreedHeap(QThreadPool &pool) {
    pool.start([] { malloc_trim(0); });
}
