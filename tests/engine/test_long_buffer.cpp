// The long records' buffers: below 2 MiB from the heap, from 2 MiB on whole
// 2 MiB-aligned pages; each holds all it was asked for, and growing one keeps
// its values, as a heap block keeps them once huge pages are asked for it or
// its room past them is given back.
#include "engine/long_buffer.hpp"
#include "support.hpp"

#include <cstdint>
#include <vector>

namespace {

using sifta::engine::advise_huge_pages;
using sifta::engine::huge_page;
using sifta::engine::long_array;
using sifta::engine::LongVector;
using sifta::engine::release_unused;

}  // namespace

TEST_CASE("long buffers: aligned from 2 MiB on, every value writable, kept as they grow") {
    const std::size_t per_page = huge_page / sizeof(double);
    for (std::size_t n : {std::size_t{1000}, per_page - 1, per_page, per_page + 1, 3 * per_page + 5}) {
        CAPTURE(n);
        LongVector<double> v(n, 1.5);
        if (n >= per_page) CHECK(reinterpret_cast<std::uintptr_t>(v.data()) % huge_page == 0);
        v.back() = 2.5;
        v.resize(2 * n + 1, 3.5);
        CHECK(v[n - 2] == 1.5);
        CHECK(v[n - 1] == 2.5);
        CHECK(v.back() == 3.5);
        auto array = long_array(n);
        array[0] = array[n - 1] = 4.5;
        CHECK(array[0] + array[n - 1] == 9.0);
    }
}

TEST_CASE("long buffers: huge pages asked for part of a heap block keep its values") {
    std::vector<double> v(3 * huge_page / sizeof(double) + 7);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<double>(i);
    advise_huge_pages(v.data() + 3, (v.size() - 3) * sizeof(double));
    bool kept = true;
    for (std::size_t i = 0; i < v.size(); ++i) kept &= v[i] == static_cast<double>(i);
    CHECK(kept);
}

// The pages given back are those wholly past the values: the page the last
// value is on, and every value, stay; the room is written again after.
TEST_CASE_TEMPLATE("long buffers: room given back past the values keeps them", Vector, std::vector<double>,
                   LongVector<double>) {
    const std::size_t per_page = huge_page / sizeof(double);
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{511}, per_page - 1, per_page, per_page + 3}) {
        CAPTURE(size);
        Vector v(3 * per_page + 5);
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<double>(i) + 0.5;
        v.resize(size);
        release_unused(v);
        bool kept = true;
        for (std::size_t i = 0; i < size; ++i) kept &= v[i] == static_cast<double>(i) + 0.5;
        CHECK(kept);
        v.resize(v.capacity(), -1.0);
        CHECK(v.back() == -1.0);
        CHECK(v[size] == -1.0);
    }
}
