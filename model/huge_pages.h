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

// Maps in the pages of [data, data + bytes) for writing, in one call, before
// a fresh buffer is filled: on a virtual machine each page fault taken one at
// a time costs several times the zeroing of its page. A hint like the rest:
// buffers under 64 KiB, and systems without the call, are left as they are.
void PrefaultForWriting(void* data, std::size_t bytes);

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
    bool operator==(const TBigAllocator<U>&) const { return true; }
};
extern template struct TBigAllocator<float>;
extern template struct TBigAllocator<char>;
using TFloatBuffer = std::vector<float, TBigAllocator<float>>;

}  // namespace mesharo
