// A stack of equal-length rows (modes, trials), stored row after row.
#pragma once

#include <cstddef>
#include <vector>

namespace sifta::engine {

struct Rows {
    explicit Rows(std::size_t length = 0) : length(length) {}

    std::size_t length;          // samples per row
    std::vector<double> values;  // count() * length values, row-major

    std::size_t count() const { return length == 0 ? 0 : values.size() / length; }
    double* row(std::size_t k) { return values.data() + k * length; }
    const double* row(std::size_t k) const { return values.data() + k * length; }

    void append(const double* row) { values.insert(values.end(), row, row + length); }
    void append_zeros() { values.resize(values.size() + length, 0.0); }
    void drop_last() { values.resize(values.size() - length); }
    void clear() { values.clear(); }
};

}  // namespace sifta::engine
