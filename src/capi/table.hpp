// A table declared as an array of rows (methods, option keys, a folder's
// functions), seen as a range: its length is the array's, never written by hand.
#pragma once

#include <cstddef>

namespace sifta {

template <class Row>
struct Table {
    const Row* items;
    std::size_t count;

    template <std::size_t N>
    constexpr Table(const Row (&rows)[N]) : items(rows), count(N) {}
    const Row* begin() const { return items; }
    const Row* end() const { return items + count; }
};

}  // namespace sifta
