#include "decomposition/mode_count.hpp"

#include "capi/buffer.hpp"
#include "capi/lookup.hpp"
#include "capi/ops.hpp"
#include "engine/rows.hpp"
#include "native/arrays.hpp"
#include "vocabulary/names.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace sifta {

namespace {

constexpr double line_fraction = 0.01;       // of the highest peak's power
constexpr std::size_t line_separation = 3;   // bins; a Hann main lobe is four wide
constexpr double false_alarm = 1e-3;         // chance that white noise alone shows a line
constexpr std::size_t floor_block = 32;      // bins per local noise-floor estimate
constexpr std::size_t poll_every = 1 << 16;  // bins between two polls
constexpr double bins_per_mode = 8;          // segment bins across one mode's width
constexpr std::size_t min_segment = 16;      // samples
constexpr std::size_t segments_per_fft = 512;
constexpr int bisection_steps = 60;
constexpr double two_pi = 6.283185307179586;

// The spectrum cut into blocks of about `floor_block` bins, the last one
// taking the remainder, so that no block is too short to have a median.
struct Blocks {
    std::size_t n, count;
    std::size_t start(std::size_t b) const { return b * n / count; }
    std::size_t of(std::size_t bin) const { return std::min(count - 1, bin * count / n); }
};

// The median of each block. A periodogram bin of white noise is exponentially
// distributed, so its median is ln 2 times its mean; the blocks are long beside
// a line's main lobe, so a line barely moves its block's median.
std::vector<double> block_medians(const double* power, const Blocks& blocks, void (*poll)()) {
    std::vector<double> medians, block;
    for (std::size_t b = 0; b < blocks.count; ++b) {
        if (b % (poll_every / floor_block) == 0) poll();
        block.assign(power + blocks.start(b), power + blocks.start(b + 1));
        auto middle = block.begin() + static_cast<std::ptrdiff_t>(block.size() / 2);
        std::nth_element(block.begin(), middle, block.end());
        medians.push_back(*middle);
    }
    return medians;
}

}  // namespace

long count_spectral_lines(const double* power, std::size_t n, void (*poll)()) {
    if (n == 0) return min_estimated_modes;
    const Blocks blocks{n, std::max<std::size_t>(1, n / floor_block)};
    const std::vector<double> medians = block_medians(power, blocks, poll);
    // Exceeding t times the mean has chance exp(-t) per bin; over n bins the
    // chance of any false line stays at `false_alarm`.
    const double exceed = std::log(static_cast<double>(n) / false_alarm) / std::log(2.0);
    const double highest = *std::max_element(power, power + n);

    long lines = 0;
    std::size_t last_line = 0;
    double last_power = 0.0;
    bool have_line = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (i % poll_every == 0) poll();
        const bool rises = i == 0 || power[i] >= power[i - 1];
        const bool falls = i + 1 == n || power[i] > power[i + 1];
        if (!(rises && falls) || power[i] <= 0.0) continue;
        const double floor = medians[blocks.of(i)];
        if (power[i] < line_fraction * highest || power[i] <= exceed * floor) continue;
        if (have_line && i - last_line <= line_separation) {
            // Within the previous line's lobe: one line, at the stronger bin.
            if (power[i] > last_power) last_line = i, last_power = power[i];
            continue;
        }
        ++lines;
        have_line = true;
        last_line = i;
        last_power = power[i];
    }
    return std::clamp(lines, min_estimated_modes, max_estimated_modes);
}

namespace {

// vmdpy's mode k passes 1 / (1 + alpha (f - omega_k)^2), f in cycles per
// sample: its half-power width.
double mode_width(double alpha) { return 2.0 / std::sqrt(alpha); }

ref power_of(PyObject* module, ref spectrum) {
    ref magnitude = call(attr(global(module, names::np), names::abs), spectrum);
    return call_kw(attr(global(module, names::np), names::ascontiguousarray),
                   {{names::dtype, reinterpret_cast<PyObject*>(&PyFloat_Type)}}, mul(magnitude, magnitude));
}

// The mean periodogram of `segments` Hann-windowed segments of length L of
// the mean-removed signal, spread evenly from its start to its end (half
// overlapping or closer). The FFTs go in batches, so that the segments held
// at once stay few.
std::vector<double> mean_periodogram(PyObject* module, const double* x, std::size_t m, std::size_t L, std::size_t segments) {
    const double centre = std::accumulate(x, x + m, 0.0) / static_cast<double>(m);
    std::vector<double> window(L, 1.0);
    for (std::size_t i = 0; L > 1 && i < L; ++i)
        window[i] = 0.5 - 0.5 * std::cos(two_pi * static_cast<double>(i) / (static_cast<double>(L) - 1.0));
    std::vector<double> power(L / 2 + 1, 0.0);
    ref rfft = attr(attr(global(module, names::np), names::fft), names::rfft);
    for (std::size_t first = 0; first < segments; first += segments_per_fft) {
        check_signals();
        engine::Rows batch(L);
        for (std::size_t s = first; s < std::min(segments, first + segments_per_fft); ++s) {
            const std::size_t start = segments == 1 ? 0 : s * (m - L) / (segments - 1);
            batch.append_zeros();
            double* row = batch.row(batch.count() - 1);
            for (std::size_t i = 0; i < L; ++i) row[i] = window[i] * (x[start + i] - centre);
        }
        ref rows = power_of(module, call(rfft, native::rows_array(batch)));
        double_buffer view(rows.ptr());
        for (std::size_t i = 0; i < view.size(); ++i) power[i % power.size()] += view.data()[i];
    }
    for (double& p : power) p /= static_cast<double>(segments);
    return power;
}

// The t at which the mean of `segments` exponential bins of mean 1 exceeds t
// with chance at most `chance` (Chernoff: exp(-segments (t - 1 - ln t))).
double noise_threshold(std::size_t segments, double chance) {
    const double target = std::log(1.0 / chance) / static_cast<double>(segments);
    double low = 1.0, high = 3.0 * (target + 2.0);
    for (int step = 0; step < bisection_steps; ++step) {
        const double mid = 0.5 * (low + high);
        (mid - 1.0 - std::log(mid) < target ? low : high) = mid;
    }
    return high;
}

// The energy above the noise floor of each bin that stands out from it.
std::vector<double> excess_energy(std::vector<double> power, std::size_t segments) {
    std::vector<double> sorted = power;
    auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    // The median of a mean of `segments` exponential bins, over their mean
    // (Wilson and Hilferty).
    const double dof = 2.0 * static_cast<double>(segments);
    const double floor = *middle / std::pow(1.0 - 2.0 / (9.0 * dof), 3);
    const double line = floor * noise_threshold(segments, false_alarm / static_cast<double>(power.size()));
    for (double& p : power) p = p > line ? p - floor : 0.0;
    return power;
}

// Which bins, strongest first, hold `kept_energy` of the excess.
std::vector<bool> strongest_bins(const std::vector<double>& excess) {
    std::vector<std::size_t> order(excess.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return excess[a] > excess[b]; });
    const double total = std::accumulate(excess.begin(), excess.end(), 0.0);
    std::vector<bool> kept(excess.size(), false);
    double held = 0.0;
    for (std::size_t bin : order) {
        if (held >= kept_energy * total || excess[bin] <= 0.0) break;
        kept[bin] = true;
        held += excess[bin];
    }
    return kept;
}

// One mode for each mode width that a band of kept bins spans.
long band_modes(const std::vector<bool>& kept, double width_bins) {
    long modes = 0;
    bool open = false;
    std::size_t first = 0, last = 0;
    auto close = [&] { modes += static_cast<long>(std::ceil((last - first + 1) / width_bins)); };
    for (std::size_t bin = 0; bin < kept.size(); ++bin) {
        if (!kept[bin]) continue;
        if (open && bin - last > width_bins) close(), open = false;
        if (!open) first = bin, open = true;
        last = bin;
    }
    if (open) close();
    return modes;
}

long occupied_modes(PyObject* module, const double* x, std::size_t m, double alpha) {
    const double width = mode_width(alpha);
    const auto L = std::min(m, std::max(min_segment, static_cast<std::size_t>(std::lround(bins_per_mode / width))));
    const std::size_t segments = L == m ? 1 : 1 + (2 * (m - L) + L - 1) / L;
    const std::vector<double> power = mean_periodogram(module, x, m, L, segments);
    check_signals();
    return band_modes(strongest_bins(excess_energy(power, segments)), width * static_cast<double>(L));
}

long spectral_lines(PyObject* module, const ref& signal) {
    ref np = global(module, names::np);
    ref centred = sub(signal, call(attr(np, names::mean), signal));
    ref window = call(attr(np, names::hanning), integer(static_cast<long>(length(signal))));
    check_signals();
    ref power = power_of(module, call(attr(attr(np, names::fft), names::rfft), mul(window, centred)));
    double_buffer view(power.ptr());
    return count_spectral_lines(view.data(), view.size(), [] { check_signals(); });
}

}  // namespace

long estimate_mode_count(PyObject* module, PyObject* data, double alpha) {
    ref signal = call_kw(attr(global(module, names::np), names::ascontiguousarray),
                         {{names::dtype, reinterpret_cast<PyObject*>(&PyFloat_Type)}}, data);
    const long lines = spectral_lines(module, signal);
    double_buffer x(signal.ptr());
    const long bands = occupied_modes(module, x.data(), x.size(), alpha);
    return std::clamp(std::max(lines, bands), min_estimated_modes, max_estimated_modes);
}

}  // namespace sifta
