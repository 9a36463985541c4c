// The Hilbert spectrum: each sample's amplitude (or energy) put into the
// frequency bin of its instantaneous frequency and the time block of its
// index, summed over the modes. Nothing per sample and bin is ever stored:
// the dense form holds bins x blocks, the sparse form one value per bin a
// block touches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sifta::engine {

// Ascending bin edges; bin k is [edges[k], edges[k+1]), the last bin closed.
class FrequencyBins {
public:
    enum class Spacing { linear, logarithmic, given };

    // count bins of equal width (or equal ratio) from low to high.
    FrequencyBins(double low, double high, std::size_t count, Spacing spacing);
    // Explicit edges, strictly increasing (at least two).
    explicit FrequencyBins(std::vector<double> edges);

    std::size_t count() const { return edges_.size() - 1; }
    const std::vector<double>& edges() const { return edges_; }

    // The bin of frequency f; -1 outside the edges (NaN included).
    std::int32_t index(double f) const;

    // Bin centres: the mean of the edges, or their geometric mean for
    // logarithmic bins.
    std::vector<double> centres() const;

private:
    std::vector<double> edges_;
    Spacing spacing_;
    double origin_ = 0, scale_ = 0;  // of the equal bins: position = (f or log f - origin) * scale
};

// Where each sample of a mode goes: its bin (-1 for none) and its value, the
// amplitude or its square.
void bin_samples(const FrequencyBins& bins, const double* amplitude, const double* frequency, std::size_t n,
                 bool energy, std::int32_t* bin, double* value);

// grid[bin * blocks + sample / block] += value, for the binned samples of one mode.
void add_to_grid(const std::int32_t* bin, const double* value, std::size_t n, std::size_t block, std::size_t blocks,
                 double* grid);

// Cells below `fraction` of the largest are set to zero.
void clear_below(double* grid, std::size_t size, double fraction);

// A sparse bins x blocks matrix in compressed columns (one column per time
// block), row indices ascending within a column.
struct SparseColumns {
    std::vector<double> data;
    std::vector<std::int64_t> indices;
    std::vector<std::int64_t> indptr;
};

// The columns of `rows` binned modes of n samples each (stored mode after
// mode), summed over the modes; entries below `fraction` of the largest are
// left out.
SparseColumns sparse_columns(const std::int32_t* bin, const double* value, std::size_t rows, std::size_t n,
                             std::size_t block, std::size_t bins, double fraction);

}  // namespace sifta::engine
