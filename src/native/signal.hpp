// The arguments every native decomposer's run takes, read as PyEMD reads them.
#pragma once

#include "capi/python.hpp"
#include "capi/buffer.hpp"
#include "capi/handle.hpp"

#include <cstddef>
#include <vector>

namespace sifta::native {

// S as float64 samples, with T checked against it as PyEMD checks it (T
// serves only to number the samples, as with PyEMD's default extrema
// detection) and PyEMD's errors for an empty or one-sample signal.
class Signal {
public:
    Signal(PyObject* S, PyObject* T);
    const double* data() const { return view.data(); }
    std::size_t size() const { return view.size(); }
    const ref& array() const { return samples; }

private:
    ref samples;
    double_buffer view;
};

// PyEMD's normalised time for 'parabol' extrema: (T - T[0]) / min(diff(T)),
// or 0..n-1 (empty) when T is None.
std::vector<double> normalised_times(PyObject* T);

// max_imf as PyEMD compares it with the mode count: an integral number is
// that count, anything else (a negative number, a fraction, None) no limit.
long max_imf_value(PyObject* max_imf);

}  // namespace sifta::native
