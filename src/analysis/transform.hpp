// What every analysis function does first: the mode matrix and the sampling
// checked, then each mode's instantaneous amplitude, phase and frequency,
// computed a block of rows at a time so that no more than one block's
// analytic signal is held at once.
#pragma once

#include "capi/python.hpp"

#include "capi/handle.hpp"
#include "capi/names.hpp"

#include <array>
#include <cstddef>
#include <functional>

namespace sifta::analysis {

// imf as a C-contiguous (rows, samples) float64 array: a 1-D imf is one row.
// At least one row of at least two finite samples. *vector (when given)
// tells whether imf was 1-D.
ref checked_modes(const char* function, PyObject* imf, bool* vector = nullptr);

// The modes' columns must be the signal's samples.
void check_columns(const char* function, const ref& modes, Py_ssize_t samples);

// A time vector whose spacing varies by more than this fraction of its mean
// spacing is refused: the transforms need uniform samples.
constexpr double spacing_tolerance = 1e-4;

// The spacing of the samples and the time of the first: 1/Fs and 0 for a
// sampling frequency; the mean spacing and t[0] for a time vector, which
// must increase uniformly (within spacing_tolerance).
struct Sampling {
    double dt;
    double start;
};
Sampling checked_sampling(const char* function, PyObject* FsOrT, Py_ssize_t samples);

enum class Transform { hilbert, nht, dq };

struct TransformChoice {
    Transform method = Transform::hilbert;
    bool mask_negative = false;  // negative frequencies as NaN
};

// The options 'method' and 'negativeFrequency'.
TransformChoice transform_choice(const Name& function, const ref& options);

// The instantaneous values of each row of a checked mode matrix.
class Transformer {
public:
    Transformer(const ref& modes, Sampling sampling, TransformChoice choice);

    const ref& modes() const { return modes_; }
    const Sampling& sampling() const { return sampling_; }
    std::size_t rows() const { return rows_; }
    std::size_t samples() const { return n_; }
    // Rows per block: about a million samples.
    std::size_t block_rows() const;

    // Rows [first, first + count) into amplitude and frequency (count x
    // samples values, row after row) and phase, a writable C-contiguous
    // (count, samples) float64 array.
    void run(std::size_t first, std::size_t count, double* amplitude, double* frequency, const ref& phase) const;

private:
    ref quadrature(const ref& rows) const;

    ref modes_;
    std::size_t rows_, n_;
    Sampling sampling_;
    TransformChoice choice_;
};

// The transform of checked modes: the sampling of FsOrT (as many samples as
// the modes have columns), the options 'method' and 'negativeFrequency'.
Transformer transformer(const Name& function, const ref& modes, PyObject* FsOrT, const ref& options);

// The amplitude, frequency and phase of every row, as three arrays of the
// modes' shape.
std::array<ref, 3> instantaneous(const Transformer& transform);

// array[first : first + count], a view.
ref row_block(const ref& array, std::size_t first, std::size_t count);

// body(row, amplitude, frequency) for every row in turn, each row's
// samples-long values, a block of rows transformed at a time; body runs with
// the GIL released.
void each_transformed_row(const Transformer& transform,
                          const std::function<void(std::size_t, const double*, const double*)>& body);

// body(r) for r in [0, count) with the GIL released, Ctrl-C answered between rows.
void each_row(std::size_t count, const std::function<void(std::size_t)>& body);

}  // namespace sifta::analysis
