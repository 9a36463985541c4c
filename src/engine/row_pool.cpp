/*
 * Hands out rows from a free list first, then by carving the newest block, and adds a block when
 * that one is used up. PooledRows records the rows a trial holds and returns them through give(),
 * so the pool must outlive it. The mutex guards the pool's lists; a PooledRows has no lock of its
 * own.
 */
#include "engine/row_pool.hpp"

#include <algorithm>
#include <utility>

namespace sifta::engine {
// carved starts at per_block, as if a block were used up, so the first take() gets one.
RowPool::RowPool(std::size_t n)
    : n(n), per_block(std::max<std::size_t>(1, block_values / std::max<std::size_t>(n, 1))), carved(per_block) {}

RowPool::~RowPool() {
    if (n <= block_values) give_blocks(blocks);
}

double* RowPool::take() {
    std::lock_guard<std::mutex> lock(mutex);
    if (!free_rows.empty()) {
        double* row = free_rows.back();
        free_rows.pop_back();
        return row;
    }
    if (carved == per_block) {
        // Room for every row to come back, so that give() cannot fail.
        free_rows.reserve((blocks.size() + 1) * per_block);
        blocks.reserve(blocks.size() + 1);
        blocks.push_back(n <= block_values ? take_block() : Block(new double[n]));
        carved = 0;
    }
    return blocks.back().get() + n * carved++;
}

void RowPool::give(double* row) {
    std::lock_guard<std::mutex> lock(mutex);
    free_rows.push_back(row);
}

PooledRows::PooledRows(PooledRows&& other) noexcept : pool(other.pool), rows(std::move(other.rows)) {
    other.rows.clear();
}

PooledRows& PooledRows::operator=(PooledRows&& other) noexcept {
    if (this == &other) return *this;
    // The rows held go back to their own pool before pool is overwritten; other ends up empty.
    clear();
    pool = other.pool;
    rows.swap(other.rows);
    return *this;
}

double* PooledRows::add() {
    // Room first: a row taken is never lost to a failed push.
    if (rows.size() == rows.capacity()) rows.reserve(rows.empty() ? 16 : 2 * rows.size());
    rows.push_back(pool->take());
    return rows.back();
}

void PooledRows::drop_last() {
    pool->give(rows.back());
    rows.pop_back();
}

void PooledRows::clear() {
    for (double* row : rows) pool->give(row);
    rows.clear();
}

}  // namespace sifta::engine
