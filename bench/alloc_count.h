// Heap use of the benchmark process, counted by the replaced global operator
// new and delete (alloc_count.cpp). Any thread; relaxed counters.
#pragma once

#include <cstdint>

struct AllocCount {
    uint64_t allocations;  // operator new calls so far
    uint64_t frees;        // operator delete calls of non-null pointers
    int64_t liveBytes;     // usable bytes of the blocks still allocated
};
AllocCount allocCountNow();
