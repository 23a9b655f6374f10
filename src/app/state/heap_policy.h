#pragma once

class QThreadPool;

// The allocator's policy for the state's bursts of work on the workers.
//
// Every thread's heap grows in large steps, set as the program loads
// (heap_policy.cpp). Each step changes the process's address space under a
// lock that also holds up every page fault of the other threads: in the
// allocator's default steps of 128 KiB, a start that decodes the cache on
// eight workers spent most of its time with each worker waiting for the
// others' steps. Memory is still taken from the system only as it is touched.

// Hands the memory that the allocator keeps after it was freed (in every
// thread's arena, not only at the top of the heap) back to the system, on a
// thread of the pool: a burst of work on worker threads otherwise leaves the
// process holding several times what it still uses.
void releaseFreedHeap(QThreadPool &pool);
