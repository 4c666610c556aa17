// Replaced global operator new and delete that count calls and live bytes, so
// the benchmarks can report allocations per tick. Any thread; never throws
// except std::bad_alloc, as the standard ones do.
#include "alloc_count.h"

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

static struct {
    std::atomic<uint64_t> allocations;
    std::atomic<uint64_t> frees;
    std::atomic<int64_t> liveBytes;
} g_alloc;

AllocCount allocCountNow() {
    return AllocCount{g_alloc.allocations.load(std::memory_order_relaxed),
                      g_alloc.frees.load(std::memory_order_relaxed),
                      g_alloc.liveBytes.load(std::memory_order_relaxed)};
}

static void* countedAlloc(size_t size, size_t alignment) {
    if (size == 0) size = 1;
    void* p;
    if (alignment > alignof(std::max_align_t))
        p = aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    else
        p = malloc(size);
    if (!p) return nullptr;
    g_alloc.allocations.fetch_add(1, std::memory_order_relaxed);
    g_alloc.liveBytes.fetch_add((int64_t)malloc_usable_size(p), std::memory_order_relaxed);
    return p;
}

static void countedFree(void* p) {
    if (!p) return;
    g_alloc.frees.fetch_add(1, std::memory_order_relaxed);
    g_alloc.liveBytes.fetch_sub((int64_t)malloc_usable_size(p), std::memory_order_relaxed);
    free(p);
}

static void* allocOrThrow(size_t size, size_t alignment) {
    void* p = countedAlloc(size, alignment);
    if (!p) throw std::bad_alloc();
    return p;
}

void* operator new(size_t size) { return allocOrThrow(size, 0); }
void* operator new[](size_t size) { return allocOrThrow(size, 0); }
void* operator new(size_t size, std::align_val_t a) { return allocOrThrow(size, (size_t)a); }
void* operator new[](size_t size, std::align_val_t a) { return allocOrThrow(size, (size_t)a); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return countedAlloc(size, 0); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return countedAlloc(size, 0); }
void* operator new(size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return countedAlloc(size, (size_t)a);
}
void* operator new[](size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return countedAlloc(size, (size_t)a);
}

void operator delete(void* p) noexcept { countedFree(p); }
void operator delete[](void* p) noexcept { countedFree(p); }
void operator delete(void* p, size_t) noexcept { countedFree(p); }
void operator delete[](void* p, size_t) noexcept { countedFree(p); }
void operator delete(void* p, std::align_val_t) noexcept { countedFree(p); }
void operator delete[](void* p, std::align_val_t) noexcept { countedFree(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { countedFree(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { countedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { countedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { countedFree(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { countedFree(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    countedFree(p);
}
