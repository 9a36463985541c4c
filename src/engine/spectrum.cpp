/*
 * Maps frequencies to bins, then sums sample values per bin and time block, either into a caller's
 * dense grid or into compressed columns. bin_samples() comes first: its two output arrays feed
 * add_to_grid() or sparse_columns(), which both skip bin -1. Small entries are removed after the
 * summing, because the floor is a fraction of the largest finished sum. block must be positive,
 * and add_to_grid() adds to whatever the grid already holds.
 */
#include "engine/spectrum.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sifta::engine {

FrequencyBins::FrequencyBins(double low, double high, std::size_t count, Spacing spacing) : spacing_(spacing) {
    const bool log = spacing == Spacing::logarithmic;
    // Logarithmic bins need low above zero. Two of them from 1 to 100 have edges 1, 10 and 100,
    // evenly spaced in the logarithm.
    origin_ = log ? std::log(low) : low;
    const double width = ((log ? std::log(high) : high) - origin_) / static_cast<double>(count);
    scale_ = 1 / width;
    edges_.resize(count + 1);
    for (std::size_t k = 0; k <= count; ++k) {
        const double at = origin_ + width * static_cast<double>(k);
        edges_[k] = log ? std::exp(at) : at;
    }
    // The outer edges are the limits themselves, not their round trip.
    edges_.front() = low;
    edges_.back() = high;
}

FrequencyBins::FrequencyBins(std::vector<double> edges) : edges_(std::move(edges)), spacing_(Spacing::given) {}

std::int32_t FrequencyBins::index(double f) const {
    const std::size_t bins = count();
    // A negated range test, so that NaN, which fails both comparisons, also gives -1.
    if (!(f >= edges_.front() && f <= edges_.back())) return -1;
    std::size_t k;
    if (spacing_ == Spacing::given) {
        // Finds the first edge above f: with edges 1, 2, 4, f = 2 gives 2 and so bin 1. f = 4
        // gives 3, then 2, which the final min brings back to bin 1.
        k = static_cast<std::size_t>(std::upper_bound(edges_.begin(), edges_.end(), f) - edges_.begin());
        k = k == 0 ? 0 : k - 1;
    } else {
        const double position = ((spacing_ == Spacing::logarithmic ? std::log(f) : f) - origin_) * scale_;
        // Clamped before the cast, since converting a negative double to an unsigned type is
        // undefined.
        k = static_cast<std::size_t>(std::clamp(position, 0.0, static_cast<double>(bins - 1)));
        // The position may round across an edge; the edges decide.
        if (k > 0 && f < edges_[k]) --k;
        if (k + 1 < bins && f >= edges_[k + 1]) ++k;
    }
    return static_cast<std::int32_t>(std::min(k, bins - 1));
}

std::vector<double> FrequencyBins::centres() const {
    std::vector<double> c(count());
    for (std::size_t k = 0; k < c.size(); ++k) {
        const double a = edges_[k], b = edges_[k + 1];
        // Two roots rather than the root of a * b, a product that could overflow or underflow.
        c[k] = spacing_ == Spacing::logarithmic ? std::sqrt(a) * std::sqrt(b) : 0.5 * (a + b);
    }
    return c;
}

void bin_samples(const FrequencyBins& bins, const double* amplitude, const double* frequency, std::size_t n,
                 bool energy, std::int32_t* bin, double* value) {
    for (std::size_t i = 0; i < n; ++i) {
        bin[i] = bins.index(frequency[i]);
        value[i] = energy ? amplitude[i] * amplitude[i] : amplitude[i];
    }
}

void add_to_grid(const std::int32_t* bin, const double* value, std::size_t n, std::size_t block, std::size_t blocks,
                 double* grid) {
    for (std::size_t i = 0; i < n; ++i) {
        // With block = 10 and blocks = 4, sample 25 in bin 3 lands in cell 3 * 4 + 2 = 14. blocks
        // must count a shorter last block too.
        if (bin[i] >= 0) grid[static_cast<std::size_t>(bin[i]) * blocks + i / block] += value[i];
    }
}

void clear_below(double* grid, std::size_t size, double fraction) {
    if (size == 0) return;
    const double floor = fraction * *std::max_element(grid, grid + size);
    for (std::size_t i = 0; i < size; ++i) {
        if (grid[i] < floor) grid[i] = 0;
    }
}

namespace {

// One block's sums by bin, and the bins touched, kept between blocks.
struct Column {
    std::vector<double> sum;
    std::vector<char> seen;
    std::vector<std::int32_t> touched;

    explicit Column(std::size_t bins) : sum(bins, 0.0), seen(bins, 0) {}

    void add(std::int32_t k, double v) {
        const auto at = static_cast<std::size_t>(k);
        // A touched bin's sum may still be zero, so sum alone cannot tell whether the bin is
        // already listed.
        if (!seen[at]) touched.push_back(k);
        seen[at] = 1;
        sum[at] += v;
    }

    // Appends the block's entries in ascending bin order and clears it.
    void emit(SparseColumns& out) {
        std::sort(touched.begin(), touched.end());
        for (std::int32_t k : touched) {
            const auto at = static_cast<std::size_t>(k);
            out.data.push_back(sum[at]);
            out.indices.push_back(k);
            sum[at] = 0;
            seen[at] = 0;
        }
        touched.clear();
        // Written even when the block touched no bin, so that the column exists with zero entries.
        out.indptr.push_back(static_cast<std::int64_t>(out.data.size()));
    }
};

// Keeps the entries at or above `fraction` of the largest, column by column.
void drop_below(SparseColumns& m, double fraction) {
    if (m.data.empty() || fraction <= 0) return;
    const double floor = fraction * *std::max_element(m.data.begin(), m.data.end());
    std::size_t kept = 0, begin = 0;
    for (std::size_t c = 1; c < m.indptr.size(); ++c) {
        // The old end is read before indptr[c] is overwritten, and kept never passes j, so no
        // unread entry is lost. With columns {10, 0.5} and {2} and fraction 0.1 the floor is 1,
        // and offsets 0, 2, 3 become 0, 1, 2.
        const auto end = static_cast<std::size_t>(m.indptr[c]);
        for (std::size_t j = begin; j < end; ++j) {
            if (m.data[j] < floor) continue;
            m.data[kept] = m.data[j];
            m.indices[kept++] = m.indices[j];
        }
        begin = end;
        m.indptr[c] = static_cast<std::int64_t>(kept);
    }
    m.data.resize(kept);
    m.indices.resize(kept);
}

}  // namespace

SparseColumns sparse_columns(const std::int32_t* bin, const double* value, std::size_t rows, std::size_t n,
                             std::size_t block, std::size_t bins, double fraction) {
    SparseColumns out;
    out.indptr.push_back(0);
    Column column(bins);
    for (std::size_t first = 0; first < n; first += block) {
        const std::size_t last = std::min(n, first + block);
        for (std::size_t r = 0; r < rows; ++r) {
            for (std::size_t i = r * n + first; i < r * n + last; ++i) {
                if (bin[i] >= 0) column.add(bin[i], value[i]);
            }
        }
        column.emit(out);
    }
    drop_below(out, fraction);
    return out;
}

}  // namespace sifta::engine
