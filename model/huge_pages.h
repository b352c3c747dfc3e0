#pragma once
// Big buffers backed by huge pages where the system offers them. A model of a
// million triangles, its listing and its packed floats are hundreds of
// megabytes of fresh memory; faulting them in through 4 KiB pages costs more
// than filling them. Everything here is a hint: where huge pages are not to
// be had, nothing changes but the speed.

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace mesharo {

// Buffers from this size on are worth huge pages.
constexpr std::size_t kHugePageWorthy = std::size_t{4} << 20;

// Offers the whole 2 MiB pages inside [data, data + bytes) to the kernel for
// huge pages, when the buffer is at least kHugePageWorthy. Call it before the
// buffer is filled: pages already touched stay small.
void AdviseHugePages(const void* data, std::size_t bytes);

// AdviseHugePages for a buffer sized by HugePageCapacity that is filled from
// its start: its first huge page, which it shares with the C library's
// header of its block, is offered too. A buffer that fills less than that
// page holds all of it.
void AdviseHugePagesFromStart(const void* data, std::size_t bytes);

// The capacity, from `count` elements of `element_size` bytes on, that makes
// a std::vector's buffer a mapping of whole huge pages: the C library maps a
// big block with a 16-byte header in front, and the kernel places a mapping
// of whole huge pages on a huge-page boundary, so that all but the first
// huge page of the buffer can be huge from the first touch. Below
// kHugePageWorthy bytes, `count` itself.
std::size_t HugePageCapacity(std::size_t count, std::size_t element_size);

// The bytes from the data of a buffer of `capacity` elements sized by
// HugePageCapacity to the end of its mapping (less than an element past the
// buffer's end): what to advise, so that the last huge page of the mapping is
// offered too. A hint only: for a buffer placed otherwise, the few bytes past
// its end that are advised with it lose nothing.
std::size_t HugePageSpan(std::size_t capacity, std::size_t element_size);

// Puts in place with one call the pages of [data, data + bytes) up to the
// first huge-page boundary after `data`: memory about to be written, whose
// page faults, one trip into the kernel per 4 KiB page where huge pages are
// not to be had, cost more than the writes. At most one huge page's worth is
// made resident, so a buffer filled front to back can call it as its fill
// goes on, once the writes have begun in earnest.
void PopulateFront(void* data, std::size_t bytes);

// Maps in the pages of [data, data + bytes) for writing, in one call, before
// a fresh buffer is filled: on a virtual machine each page fault taken one at
// a time costs several times the zeroing of its page. A hint like the rest:
// buffers under 64 KiB, and systems without the call, are left as they are.
void PrefaultForWriting(void* data, std::size_t bytes);

// For a process that reads one model after another (a batch conversion):
// memory freed after one model stays with the process for the next, instead
// of going back to the system and coming again as fresh pages, each faulted
// in and, on a virtual machine that hands freed memory to its host, backed
// again by the host. Big lists up to 32 MiB then come from the heap, which
// is never trimmed; the process keeps the most any one model needed. A
// single read gains nothing by it and keeps the system's default.
void KeepFreedMemoryForReuse();

// An allocator for big buffers: from 8 MiB on, whole huge pages, aligned to
// them and advised as above; smaller ones come from operator new.
template <class T>
struct TBigAllocator {
    using value_type = T;
    TBigAllocator() = default;
    template <class U>
    TBigAllocator(const TBigAllocator<U>&) {}
    T* allocate(std::size_t n);
    void deallocate(T* p, std::size_t n);
    // Growing the buffer leaves the new elements unset: they are written next.
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const TBigAllocator<U>&) const {
        return true;
    }
};
extern template struct TBigAllocator<float>;
extern template struct TBigAllocator<char>;
using TFloatBuffer = std::vector<float, TBigAllocator<float>>;

}  // namespace mesharo
