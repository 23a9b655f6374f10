#pragma once

class QThreadPool;

// Hands the memory that the allocator keeps after it was freed (in every
// thread's arena, not only at the top of the heap) back to the system, on a
// thread of the pool: a burst of work on worker threads otherwise leaves the
// process holding several times what it still uses.
void releaseFreedHeap(QThreadPool &pool);
