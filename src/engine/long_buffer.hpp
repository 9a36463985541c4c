// Memory for the working arrays of a long record. From 2 MiB on, a block is
// whole 2 MiB pages, which the kernel may back with huge pages (Linux, where
// they are given on request): a sift streams through its arrays, and at 4 KiB
// per page every few hundred samples cost a TLB miss and, when the block is
// fresh, a page fault. Smaller blocks come from the ordinary heap.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace sifta::engine {

// The size from which a block is made of huge pages.
inline constexpr std::size_t huge_page = std::size_t{1} << 21;

// Asks for huge pages under the whole 2 MiB pages inside [p, p + bytes) of
// memory obtained elsewhere (a block the heap gave); only a hint.
void advise_huge_pages(void* p, std::size_t bytes) noexcept;

// A block of at least `bytes` (>= huge_page) bytes, 2 MiB-aligned; throws
// std::bad_alloc. Given back with free_pages(p, bytes).
void* allocate_pages(std::size_t bytes);
void free_pages(void* p, std::size_t bytes) noexcept;

// Gives the whole pages inside [p, p + bytes) back to the system, the block
// itself kept: they read as zeros when next touched, and only then cost
// memory again.
void release_pages(void* p, std::size_t bytes) noexcept;

// v's room past its values given back (from a long record's lists, once a
// mode needs less): the room stays v's, and what the next mode writes of it
// is all that comes back.
template <class Vector>
void release_unused(Vector& v) {
    release_pages(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(v[0]));
}

// Room for at least n values in v; where v must grow, its values are dropped
// and room for twice as many (or twice the old room) is asked for in huge
// pages, so that the next growth seldom comes. Room never written costs no
// memory.
template <class Vector>
void room_in_huge_pages(Vector& v, std::size_t n) {
    if (v.capacity() >= n) return;
    const std::size_t room = 2 * std::max(n, v.capacity());
    v.clear();
    v.reserve(room);
    advise_huge_pages(v.data(), v.capacity() * sizeof(v[0]));
}

template <class T>
struct LongAllocator {
    using value_type = T;

    LongAllocator() = default;
    template <class U>
    LongAllocator(const LongAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        if (n * sizeof(T) < huge_page) return std::allocator<T>().allocate(n);
        return static_cast<T*>(allocate_pages(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n * sizeof(T) < huge_page) return std::allocator<T>().deallocate(p, n);
        free_pages(p, n * sizeof(T));
    }

    template <class U>
    bool operator==(const LongAllocator<U>&) const noexcept {
        return true;
    }
    template <class U>
    bool operator!=(const LongAllocator<U>&) const noexcept {
        return false;
    }
};

template <class T>
using LongVector = std::vector<T, LongAllocator<T>>;

// n doubles left as they come: pages never written cost no memory.
struct GiveBack {
    std::size_t n = 0;
    void operator()(double* p) const noexcept { LongAllocator<double>().deallocate(p, n); }
};
using LongArray = std::unique_ptr<double[], GiveBack>;

inline LongArray long_array(std::size_t n) { return LongArray(LongAllocator<double>().allocate(n), GiveBack{n}); }

}  // namespace sifta::engine
