/*
 * Puts counting versions of malloc and its relatives in front of glibc's own __libc_ functions.
 * grew() adds a block's usable size to the running total and raises the peak, shrinks() takes it
 * off, and the query functions read these two atomics, which all threads share. With counting
 * compiled out both stay 0, while the resident set figures still work.
 */
#include "common/heapcount.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

// The heap as this process uses it: every allocation counted by its usable size (not under the
// sanitizers, which keep the heap themselves).
#if defined(__SANITIZE_ADDRESS__)
#define TALLY_COUNT_HEAP 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALLY_COUNT_HEAP 0
#endif
#endif
#ifndef TALLY_COUNT_HEAP
#define TALLY_COUNT_HEAP 1
#endif

#if TALLY_COUNT_HEAP
extern "C" {
void* __libc_malloc(size_t size);
void __libc_free(void* p);
void* __libc_calloc(size_t n, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}
#endif

namespace {

// Constant-initialised, so both are ready for allocations made before main() starts.
std::atomic<long long> gHeap{0};
std::atomic<long long> gPeak{0};

#if TALLY_COUNT_HEAP
void grew(void* p) {
    if (p != nullptr) {
        const long long now = gHeap += static_cast<long long>(malloc_usable_size(p));
        long long peak = gPeak.load();
        // A failed exchange reloads peak, so the loop ends once this total is stored or another
        // thread has stored one at least as high.
        while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
        }
    }
}

void shrinks(void* p) {
    if (p != nullptr) {
        gHeap -= static_cast<long long>(malloc_usable_size(p));
    }
}
#endif

}  // namespace

#if TALLY_COUNT_HEAP
extern "C" {
void* malloc(size_t size) noexcept {
    void* p = __libc_malloc(size);
    grew(p);
    return p;
}
void free(void* p) noexcept {
    shrinks(p);
    __libc_free(p);
}
void* calloc(size_t n, size_t size) noexcept {
    void* p = __libc_calloc(n, size);
    grew(p);
    return p;
}
void* realloc(void* p, size_t size) noexcept {
    // The old size has to be read while p is still valid. If the call fails, p stays allocated and
    // is counted back below; a null result for size 0 adds nothing.
    shrinks(p);
    void* q = __libc_realloc(p, size);
    grew(q != nullptr ? q : (size == 0 ? nullptr : p));
    return q;
}
void* memalign(size_t alignment, size_t size) noexcept {
    void* p = __libc_memalign(alignment, size);
    grew(p);
    return p;
}
int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
    *out = __libc_memalign(alignment, size);
    grew(*out);
    return *out != nullptr ? 0 : 12;  // ENOMEM
}
void* aligned_alloc(size_t alignment, size_t size) noexcept {
    void* p = __libc_memalign(alignment, size);
    grew(p);
    return p;
}
}
#endif

namespace tally::bench {

bool heapCounted() {
    return TALLY_COUNT_HEAP != 0;
}

long long heapInUse() {
    return gHeap.load();
}

void restartHeapPeak() {
    gPeak = gHeap.load();
}

long long heapPeak() {
    return gPeak.load();
}

long residentKb() {
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(f);
    }
    // With 4096-byte pages, 2500 resident pages give 2500 * 4 = 10000 KB; an unreadable statm
    // gives 0.
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long peakResidentKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

}  // namespace tally::bench
