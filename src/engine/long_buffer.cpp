#include "engine/long_buffer.hpp"

#include <cstdint>
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace sifta::engine {
namespace {

// x rounded up to a 2 MiB boundary.
std::uintptr_t page_up(std::uintptr_t x) { return (x + huge_page - 1) / huge_page * huge_page; }

std::size_t whole_pages(std::size_t bytes) {
    if (bytes > static_cast<std::size_t>(-1) - 2 * huge_page) throw std::bad_alloc();
    return page_up(bytes);
}

}  // namespace

#if defined(__linux__)

// Mapped with a page's slack, the ends cut to the 2 MiB boundaries.
void* allocate_pages(std::size_t bytes) {
    const std::size_t size = whole_pages(bytes);
    void* mapped = mmap(nullptr, size + huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = page_up(start);
    char* base = static_cast<char*>(mapped);
    if (aligned > start) munmap(base, aligned - start);
    const std::size_t tail = start + huge_page - aligned;
    if (tail) munmap(reinterpret_cast<char*>(aligned) + size, tail);
    void* block = reinterpret_cast<void*>(aligned);
    advise_huge_pages(block, size);
    return block;
}

// Without huge pages the memory stays ordinary pages.
void advise_huge_pages(void* p, std::size_t bytes) noexcept {
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t from = page_up(start);
    const std::uintptr_t to = (start + bytes) / huge_page * huge_page;
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

void free_pages(void* p, std::size_t bytes) noexcept { munmap(p, page_up(bytes)); }

#else

void* allocate_pages(std::size_t bytes) { return ::operator new(whole_pages(bytes), std::align_val_t{huge_page}); }

void free_pages(void* p, std::size_t) noexcept { ::operator delete(p, std::align_val_t{huge_page}); }

void advise_huge_pages(void*, std::size_t) noexcept {}

#endif

}  // namespace sifta::engine
