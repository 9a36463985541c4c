#include "decomposition/mode_count.hpp"

#include "capi/buffer.hpp"
#include "capi/lookup.hpp"
#include "capi/ops.hpp"
#include "vocabulary/names.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace sifta {

namespace {

constexpr double line_fraction = 0.01;       // of the highest peak's power
constexpr std::size_t line_separation = 3;   // bins; a Hann main lobe is four wide
constexpr double false_alarm = 1e-3;         // chance that white noise alone shows a line
constexpr std::size_t floor_block = 32;      // bins per local noise-floor estimate
constexpr std::size_t poll_every = 1 << 16;  // bins between two polls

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

long estimate_mode_count(PyObject* module, PyObject* data) {
    ref np = global(module, names::np);
    ref signal = call(attr(np, names::ascontiguousarray), data);
    ref centred = sub(signal, call(attr(np, names::mean), signal));
    ref window = call(attr(np, names::hanning), integer(static_cast<long>(length(signal))));
    check_signals();
    ref spectrum = call(attr(attr(np, names::fft), names::rfft), mul(window, centred));
    check_signals();
    ref magnitude = call(attr(np, names::abs), spectrum);
    ref power = call_kw(attr(np, names::ascontiguousarray),
                        {{names::dtype, reinterpret_cast<PyObject*>(&PyFloat_Type)}}, mul(magnitude, magnitude));
    double_buffer view(power.ptr());
    return count_spectral_lines(view.data(), view.size(), [] { check_signals(); });
}

}  // namespace sifta
