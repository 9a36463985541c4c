#include "engine/emd.hpp"

#include "engine/extrema.hpp"
#include "engine/mirror.hpp"
#include "engine/spline.hpp"
#include "engine/sums.hpp"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace sifta::engine {

struct Emd::Workspace {
    explicit Workspace(const EmdOptions& options) : options(options) {}

    EmdOptions options;
    std::size_t n = 0;
    const double* signal = nullptr;
    std::vector<double> imf, imf_old;    // the mode being sifted, before and after one sift
    std::vector<double> sum_of_imfs;     // np.sum(IMF, axis=0), row after row
    std::vector<double> upper_envelope, lower_envelope;
    Extrema extrema;
    Knots upper_knots, lower_knots;
    Envelopes envelopes;

    void run(long max_imf, const StopFlag& stop, Decomposition& out);

    // One sift: imf minus the mean of its envelopes (extrema of imf given).
    // Returns whether every maximum knot is >= 0 and every minimum knot <= 0.
    bool sift();
    bool check_imf() const;
    bool end_condition() const;
};

namespace {

bool close_to_zero(const std::vector<double>& x) {
    for (double v : x)
        if (!(std::fabs(v) <= 1e-8)) return false;
    return true;
}

}  // namespace

bool Emd::Workspace::sift() {
    mirror_ends(imf.data(), n, extrema, options.nbsym, upper_knots, lower_knots);
    upper_envelope.resize(n);
    lower_envelope.resize(n);
    envelopes.evaluate(upper_knots, lower_knots, n, upper_envelope.data(), lower_envelope.data());
    imf_old.swap(imf);
    imf.resize(n);
    for (std::size_t i = 0; i < n; ++i) imf[i] = imf_old[i] - 0.5 * (upper_envelope[i] + lower_envelope[i]);
    bool signs = true;
    for (double v : upper_knots.value) signs = signs && !(v < 0);
    for (double v : lower_knots.value) signs = signs && !(v > 0);
    return signs;
}

// The proto-mode has converged when one sift changed it little: scaled
// variance, relative change or energy ratio below their thresholds.
bool Emd::Workspace::check_imf() const {
    const double* now = imf.data();
    const double* old = imf_old.data();
    if (numpy_sum([now](std::size_t i) { return now[i] * now[i]; }, n) < 1e-10) return false;
    const double change = numpy_sum(
        [now, old](std::size_t i) {
            const double d = now[i] - old[i];
            return d * d;
        },
        n);
    const double svar = change / (max_of(old, n) - min_of(old, n));
    if (svar < options.svar_thr) return true;
    const double relative = numpy_sum(
        [now, old](std::size_t i) {
            const double r = (now[i] - old[i]) / now[i];
            return r * r;
        },
        n);
    if (relative < options.std_thr) return true;
    const double energy_ratio = change / numpy_sum([old](std::size_t i) { return old[i] * old[i]; }, n);
    return energy_ratio < options.energy_ratio_thr;
}

// The decomposition is done when what is left is small in range or in sum.
bool Emd::Workspace::end_condition() const {
    const double* s = signal;
    const double* acc = sum_of_imfs.data();
    double largest = s[0] - acc[0], smallest = largest;
    bool nan = std::isnan(largest);
    for (std::size_t i = 1; i < n; ++i) {
        const double left = s[i] - acc[i];
        nan = nan || std::isnan(left);
        largest = left > largest ? left : largest;
        smallest = left < smallest ? left : smallest;
    }
    if (!nan && largest - smallest < options.range_thr) return true;
    const double sum = numpy_sum([s, acc](std::size_t i) { return std::fabs(s[i] - acc[i]); }, n);
    return sum < options.total_power_thr;
}

void Emd::Workspace::run(long max_imf, const StopFlag& stop, Decomposition& out) {
    const EmdOptions& o = options;
    out.imfs.length = n;
    out.imfs.clear();
    sum_of_imfs.assign(n, 0.0);
    imf.resize(n);
    long imf_count = 0;
    long extrema_count = -1;
    bool finished = false;
    while (!finished) {
        for (std::size_t i = 0; i < n; ++i) imf[i] = signal[i] - sum_of_imfs[i];
        bool extrema_known = false;  // extrema of the current imf already found
        long iteration = 0;
        long proto_count = 0;  // consecutive sifts with as many zero crossings as extrema (FIXE_H)
        while (true) {
            ++iteration;
            if (iteration >= o.MAX_ITERATION) break;
            throw_if_stopped(stop);
            if (!extrema_known) find_extrema(imf.data(), n, extrema);
            extrema_count = static_cast<long>(extrema.count());
            if (extrema_count <= 2) {  // a trend: nothing left to sift
                finished = true;
                break;
            }
            const bool signs = sift();
            if (o.FIXE) {
                extrema_known = false;
                if (iteration >= o.FIXE) break;
                continue;
            }
            find_extrema(imf.data(), n, extrema);
            extrema_known = true;
            extrema_count = static_cast<long>(extrema.count());
            // As many zero crossings as extrema, give or take one.
            auto balanced = [&] {
                const long crossings = static_cast<long>(count_zero_crossings(imf.data(), n));
                return std::labs(extrema_count - crossings) < 2;
            };
            if (o.FIXE_H) {
                if (iteration == 1) continue;
                proto_count = balanced() ? proto_count + 1 : 0;
                if (proto_count >= o.FIXE_H) break;
                continue;
            }
            if (signs && balanced() && check_imf()) break;
        }
        out.imfs.append(imf.data());
        ++imf_count;
        for (std::size_t i = 0; i < n; ++i) sum_of_imfs[i] = sum_of_imfs[i] + imf[i];
        if (end_condition() || imf_count == max_imf) finished = true;
    }
    // A last row sifted from 2 or fewer extrema is the trend, left in the residue.
    if (extrema_count <= 2) out.imfs.drop_last();
    out.residue.assign(n, 0.0);
    sum_of_imfs.assign(n, 0.0);
    for (std::size_t k = 0; k < out.imfs.count(); ++k) {
        const double* row = out.imfs.row(k);
        for (std::size_t i = 0; i < n; ++i) sum_of_imfs[i] = sum_of_imfs[i] + row[i];
    }
    for (std::size_t i = 0; i < n; ++i) out.residue[i] = signal[i] - sum_of_imfs[i];
    out.residue_is_row = !close_to_zero(out.residue);
}

Emd::Emd(const EmdOptions& options) : work(std::make_unique<Workspace>(options)) {
    if (options.nbsym < 1) throw std::invalid_argument("nbsym must be at least 1");
}
Emd::~Emd() = default;
Emd::Emd(Emd&&) noexcept = default;
Emd& Emd::operator=(Emd&&) noexcept = default;

const EmdOptions& Emd::options() const { return work->options; }

void Emd::decompose(const double* signal, std::size_t n, long max_imf, const StopFlag& stop, Decomposition& out) {
    if (n < 2) throw std::invalid_argument("EMD needs at least 2 samples");
    Workspace& w = *work;
    w.n = n;
    w.signal = signal;
    w.run(max_imf, stop, out);
}

Decomposition Emd::decompose(const double* signal, std::size_t n, long max_imf, const StopFlag& stop) {
    Decomposition out;
    decompose(signal, n, max_imf, stop, out);
    return out;
}

Rows Decomposition::rows() const {
    Rows all(imfs.length);
    all.values.reserve(imfs.values.size() + (residue_is_row ? residue.size() : 0));
    all.values.assign(imfs.values.begin(), imfs.values.end());
    if (residue_is_row) all.append(residue.data());
    return all;
}

Rows Decomposition::modes_without_trend() const {
    Rows modes = imfs;
    if (!residue_is_row && modes.count() > 0) modes.drop_last();
    return modes;
}

std::vector<double> Decomposition::trend() const {
    if (residue_is_row || imfs.count() == 0) return residue;
    const double* last = imfs.row(imfs.count() - 1);
    return std::vector<double>(last, last + imfs.length);
}

}  // namespace sifta::engine
