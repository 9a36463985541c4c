// Rows of n values for the trials of one run, taken and given back as the
// trials come and go, carved out of the pool's blocks (thread_pool.hpp) and
// left unset until a trial writes them: no row is allocated or freed trial
// by trial, and the next run finds the memory in place. A row longer than a
// block has a block of its own, freed with the run.
#pragma once

#include "engine/thread_pool.hpp"

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace sifta::engine {

class RowPool {
public:
    explicit RowPool(std::size_t n);
    ~RowPool();
    RowPool(const RowPool&) = delete;
    RowPool& operator=(const RowPool&) = delete;

    std::size_t length() const { return n; }
    // A row of n values, unset or as it was given back; from any thread.
    double* take();
    // The row is free for a later take; from any thread.
    void give(double* row);

private:
    std::size_t n, per_block;
    std::mutex mutex;  // guards what follows
    std::vector<Block> blocks;
    std::size_t carved;  // rows of the last block handed out so far
    std::vector<double*> free_rows;
};

// The rows of one trial, taken from a pool one by one and given back
// together when the trial's rows are cleared or go.
class PooledRows {
public:
    PooledRows() = default;
    explicit PooledRows(RowPool& pool) : pool(&pool) {}
    PooledRows(PooledRows&& other) noexcept;
    PooledRows& operator=(PooledRows&& other) noexcept;
    ~PooledRows() { clear(); }

    std::size_t count() const { return rows.size(); }
    double* row(std::size_t k) { return rows[k]; }
    const double* row(std::size_t k) const { return rows[k]; }
    // A new last row, unset.
    double* add();
    void drop_last();
    void clear();

private:
    RowPool* pool = nullptr;
    std::vector<double*> rows;
};

}  // namespace sifta::engine
