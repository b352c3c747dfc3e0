#include "model/huge_pages.h"

#include <sys/mman.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace mesharo {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Rounding an allocation up to whole huge pages wastes up to one of them:
// only buffers of four and more take that.
constexpr std::size_t kAlignedFrom = 4 * kHugePage;

// The C library's header in front of a block it maps on its own: the data
// starts this far into the mapping.
constexpr std::size_t kBlockHeader = 16;
// What the C library maps beyond a request: the header, and the size word it
// rounds the request up with. A request of up to a mapping less this fits it.
constexpr std::size_t kBlockOverhead = 24;

// The whole huge pages that a mapped block of `bytes` takes.
std::size_t mappingOf(std::size_t bytes) { return (bytes + kBlockOverhead + kHugePage - 1) / kHugePage * kHugePage; }

// Gives `advice` for the whole pages of `page` bytes inside [data, data + bytes).
void adviseWholePages(const void* data, std::size_t bytes, std::size_t page, int advice) {
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + page - 1) & ~std::uintptr_t{page - 1};
    const std::uintptr_t last = (begin + bytes) & ~std::uintptr_t{page - 1};
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, advice);
}

}  // namespace

void AdviseHugePages(const void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    if (bytes >= kHugePageWorthy) adviseWholePages(data, bytes, kHugePage, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

void AdviseHugePagesFromStart(const void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // The block's header shares the first huge page with the buffer.
    if (bytes >= kHugePageWorthy && ((begin - kBlockHeader) & (kHugePage - 1)) == 0)
        return adviseWholePages(reinterpret_cast<const void*>(begin - kBlockHeader), bytes + kBlockHeader, kHugePage,
                                MADV_HUGEPAGE);
#endif
    AdviseHugePages(data, bytes);
}

void PrefaultForWriting(void* data, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    if (bytes >= (std::size_t{64} << 10)) adviseWholePages(data, bytes, 4096, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}

std::size_t HugePageCapacity(std::size_t count, std::size_t element_size) {
    const std::size_t bytes = count * element_size;
    if (element_size == 0 || bytes < kHugePageWorthy) return count;
    return std::max(count, (mappingOf(bytes) - kBlockOverhead) / element_size);
}

std::size_t HugePageSpan(std::size_t capacity, std::size_t element_size) {
    const std::size_t bytes = capacity * element_size;
    return bytes < kHugePageWorthy ? bytes : mappingOf(bytes) - kBlockHeader;
}

void PopulateFront(void* data, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    // Only whole 4 KiB pages inside the buffer, so the bytes around it are
    // never touched. Where the call is not known (kernels before 5.14), the
    // writes fault the pages in as before.
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t boundary = (begin + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
    adviseWholePages(data, std::min<std::uintptr_t>(bytes, boundary - begin), 4096, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}

void KeepFreedMemoryForReuse() {
#if defined(__GLIBC__)
    // The C library's largest threshold for mapping a block on its own; past
    // it, blocks are mapped and unmapped as before.
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, INT32_MAX);
#endif
}

template <class T>
T* TBigAllocator<T>::allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kAlignedFrom) return static_cast<T*>(::operator new(bytes));
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (p == nullptr) throw std::bad_alloc();
    AdviseHugePages(p, rounded);
    return static_cast<T*>(p);
}

template <class T>
void TBigAllocator<T>::deallocate(T* p, std::size_t n) {
    if (n * sizeof(T) < kAlignedFrom)
        ::operator delete(p);
    else
        std::free(p);
}

template struct TBigAllocator<float>;
template struct TBigAllocator<char>;

}  // namespace mesharo
