// EEMD: the mean of EMDs of the signal with white noise added, one trial per
// noise realisation.
#include "engine/ensembles.hpp"
#include "engine/sums.hpp"
#include "engine/thread_pool.hpp"

#include <cmath>

namespace sifta::engine {
namespace {

// Rows of one trial: the emd() rows, or with separate trends the modes and
// then the trend.
Rows trial_rows(const Decomposition& d, bool separate_trends) {
    if (!separate_trends) return d.rows();
    Rows rows = d.modes_without_trend();
    rows.append(d.trend().data());
    return rows;
}

// Row k averaged over the trials that have a row k; with separate trends the
// mean trend goes last.
void pyemd_mean(const std::vector<Rows>& trials, bool separate_trends, std::size_t n, EemdResult& out) {
    std::size_t modes = 0;
    for (const Rows& t : trials) modes = std::max(modes, t.count() - (separate_trends ? 1 : 0));
    const std::size_t rows = modes + (separate_trends ? 1 : 0);
    out.rows = Rows(n);
    out.rows.values.assign(rows * n, 0.0);
    out.counts.assign(rows, 0);
    for (const Rows& t : trials) {
        const std::size_t own = t.count() - (separate_trends ? 1 : 0);
        for (std::size_t k = 0; k < own; ++k) {
            double* mean = out.rows.row(k);
            const double* row = t.row(k);
            for (std::size_t i = 0; i < n; ++i) mean[i] = mean[i] + row[i];
            ++out.counts[k];
        }
        if (separate_trends) {
            double* mean = out.rows.row(rows - 1);
            const double* trend = t.row(own);
            for (std::size_t i = 0; i < n; ++i) mean[i] = mean[i] + trend[i];
            ++out.counts[rows - 1];
        }
    }
    for (std::size_t k = 0; k < rows; ++k) {
        const double count = static_cast<double>(out.counts[k]);
        for (double* v = out.rows.row(k); v != out.rows.row(k) + n; ++v) *v = *v / count;
    }
}

// Every trial's last row (its trend) goes to the last row, every row is
// averaged over all trials: the rows add up to the signal plus the mean noise.
void complete_mean(const std::vector<Rows>& trials, std::size_t n, EemdResult& out) {
    std::size_t modes = 0;
    for (const Rows& t : trials) modes = std::max(modes, t.count() > 0 ? t.count() - 1 : 0);
    const std::size_t rows = modes + 1;
    out.rows = Rows(n);
    out.rows.values.assign(rows * n, 0.0);
    out.counts.assign(rows, trials.size());
    for (const Rows& t : trials) {
        if (t.count() == 0) continue;
        for (std::size_t k = 0; k + 1 < t.count(); ++k) {
            double* mean = out.rows.row(k);
            const double* row = t.row(k);
            for (std::size_t i = 0; i < n; ++i) mean[i] = mean[i] + row[i];
        }
        double* mean = out.rows.row(rows - 1);
        const double* trend = t.row(t.count() - 1);
        for (std::size_t i = 0; i < n; ++i) mean[i] = mean[i] + trend[i];
    }
    const double count = static_cast<double>(trials.size());
    for (double& v : out.rows.values) v = v / count;
}

}  // namespace

EemdResult eemd(const double* signal, std::size_t n, long max_imf, const EmdOptions& emd, const EemdOptions& options,
                const Noise& noise, unsigned workers, const StopFlag& stop) {
    const double spread = options.width_of_std ? numpy_std(signal, n) : std::fabs(max_of(signal, n) - min_of(signal, n));
    const double scale = options.noise_width * spread;
    const unsigned threads = resolve_workers(workers);
    std::vector<Emd> decomposers;
    for (unsigned w = 0; w < threads; ++w) decomposers.emplace_back(emd);
    std::vector<std::vector<double>> inputs(threads, std::vector<double>(n));
    std::vector<Decomposition> outputs(threads);  // per worker, reused from trial to trial
    std::vector<Rows> trials(options.trials);
    for_each(options.trials, threads, [&](std::size_t trial, unsigned worker) {
        throw_if_stopped(stop);
        std::vector<double>& x = inputs[worker];
        noise.fill(trial, n, x.data());
        for (std::size_t i = 0; i < n; ++i) x[i] = signal[i] + scale * x[i];
        Decomposition& d = outputs[worker];
        decomposers[worker].decompose(x.data(), n, max_imf, stop, d);
        trials[trial] = trial_rows(d, options.separate_trends && !options.complete);
    });
    EemdResult out;
    if (options.complete)
        complete_mean(trials, n, out);
    else
        pyemd_mean(trials, options.separate_trends, n, out);
    if (options.keep_trials) out.trials = std::move(trials);
    return out;
}

}  // namespace sifta::engine
