// Rows carved out of the pool's blocks: each row its own, a row given back
// taken again, a block given back by one run taken by the next.
#include "engine/row_pool.hpp"

#include <doctest/doctest.h>

#include <set>
#include <vector>

namespace {

using sifta::engine::block_values;
using sifta::engine::PooledRows;
using sifta::engine::RowPool;

}  // namespace

TEST_CASE("row pool: rows of short, block-long and longer lengths hold their own values") {
    for (std::size_t n : {std::size_t{1}, std::size_t{1000}, block_values, block_values + 3}) {
        CAPTURE(n);
        RowPool pool(n);
        // More rows than one block holds, for the short lengths.
        const std::size_t count = n <= 1000 ? block_values / n + 5 : 3;
        std::vector<double*> rows(count);
        for (std::size_t k = 0; k < count; ++k) {
            rows[k] = pool.take();
            rows[k][0] = static_cast<double>(k);
            rows[k][n - 1] = static_cast<double>(k);
        }
        for (std::size_t k = 0; k < count; ++k) {
            CHECK(rows[k][0] == static_cast<double>(k));
            CHECK(rows[k][n - 1] == static_cast<double>(k));
        }
        pool.give(rows[1]);
        CHECK(pool.take() == rows[1]);
    }
}

TEST_CASE("row pool: a trial's rows go back when cleared, moved over or gone") {
    RowPool pool(16);
    std::set<double*> first;
    {
        PooledRows t(pool);
        for (int k = 0; k < 3; ++k) first.insert(t.add());
        t.drop_last();
        PooledRows u(pool);
        u = std::move(t);  // u's rows (none) go back, t's are u's
        CHECK(u.count() == 2);
        CHECK(t.count() == 0);
    }
    // Every row of the trial is free again: the next three are those rows.
    std::set<double*> again{pool.take(), pool.take(), pool.take()};
    CHECK(again == first);
}

TEST_CASE("row pool: the next run takes the blocks the last one gave back") {
    double* first = nullptr;
    {
        RowPool pool(1000);
        first = pool.take();
    }
    RowPool pool(500);
    CHECK(pool.take() == first);
}
