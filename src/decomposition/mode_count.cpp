#include "decomposition/mode_count.hpp"

#include "capi/buffer.hpp"
#include "capi/lookup.hpp"
#include "capi/ops.hpp"
#include "decomposition/names.hpp"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace sifta {

namespace {
constexpr double peak_fraction = 0.1;
constexpr std::size_t peak_separation = 3;  // bins; a Hann main lobe is four wide
}  // namespace

long count_spectral_peaks(const double* spectrum, std::size_t n) {
    double highest = 0.0;
    for (std::size_t i = 0; i < n; ++i) highest = std::max(highest, spectrum[i]);
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < n; ++i) {
        bool rises = i == 0 || spectrum[i] >= spectrum[i - 1];
        bool falls = i + 1 == n || spectrum[i] > spectrum[i + 1];
        if (rises && falls && spectrum[i] > 0.0 && spectrum[i] >= peak_fraction * highest) candidates.push_back(i);
    }
    std::sort(candidates.begin(), candidates.end(),
              [&](std::size_t l, std::size_t r) { return spectrum[l] > spectrum[r]; });
    std::vector<std::size_t> kept;
    for (std::size_t c : candidates) {
        bool distinct = std::none_of(kept.begin(), kept.end(),
                                     [&](std::size_t k) { return (c > k ? c - k : k - c) <= peak_separation; });
        if (distinct) kept.push_back(c);
    }
    return std::clamp(static_cast<long>(kept.size()), min_estimated_modes, max_estimated_modes);
}

long estimate_mode_count(PyObject* module, PyObject* data) {
    ref np = global(module, names::np);
    ref signal = call(attr(np, names::ascontiguousarray), data);
    ref centred = sub(signal, call(attr(np, names::mean), signal));
    ref window = call(attr(np, names::hanning), integer(static_cast<long>(length(signal))));
    ref spectrum = call(attr(np, names::abs), call(attr(attr(np, names::fft), names::rfft), mul(window, centred)));
    ref contiguous = call_kw(attr(np, names::ascontiguousarray),
                             {{names::dtype, reinterpret_cast<PyObject*>(&PyFloat_Type)}}, spectrum);
    double_buffer view(contiguous.ptr());
    return count_spectral_peaks(view.data(), view.size());
}

}  // namespace sifta
