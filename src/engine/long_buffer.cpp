#include "engine/long_buffer.hpp"

#include <cstdint>
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace sifta::engine {
namespace {

// x rounded up to a multiple of `page`.
std::uintptr_t round_up(std::uintptr_t x, std::size_t page) { return (x + page - 1) / page * page; }

// x rounded up to a 2 MiB boundary.
std::uintptr_t page_up(std::uintptr_t x) { return round_up(x, huge_page); }

std::size_t whole_pages(std::size_t bytes) {
    if (bytes > static_cast<std::size_t>(-1) - 2 * huge_page) throw std::bad_alloc();
    return page_up(bytes);
}

}  // namespace

#if defined(__linux__)

namespace {

// `advice` for the whole pages of `page` bytes inside [p, p + bytes).
void advise_whole_pages(void* p, std::size_t bytes, std::size_t page, int advice) noexcept {
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t from = round_up(start, page);
    const std::uintptr_t to = (start + bytes) / page * page;
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, advice);
}

}  // namespace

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
void advise_huge_pages(void* p, std::size_t bytes) noexcept { advise_whole_pages(p, bytes, huge_page, MADV_HUGEPAGE); }

void free_pages(void* p, std::size_t bytes) noexcept { munmap(p, page_up(bytes)); }

// To the system's page: a block that is not whole huge pages gives back its
// ends too (a huge page cut is split).
void release_pages(void* p, std::size_t bytes) noexcept {
    static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    advise_whole_pages(p, bytes, page, MADV_DONTNEED);
}

#else

void* allocate_pages(std::size_t bytes) { return ::operator new(whole_pages(bytes), std::align_val_t{huge_page}); }

void free_pages(void* p, std::size_t) noexcept { ::operator delete(p, std::align_val_t{huge_page}); }

void advise_huge_pages(void*, std::size_t) noexcept {}

void release_pages(void*, std::size_t) noexcept {}

#endif

}  // namespace sifta::engine
