// EEMD: the mean of EMDs of the signal with white noise added, one trial per
// noise realisation, the trials' rows added up as they come, in trial order.
#include "engine/ensembles.hpp"
#include "engine/in_order.hpp"
#include "engine/row_pool.hpp"
#include "engine/sums.hpp"

#include <algorithm>

namespace sifta::engine {
namespace {

// The rows of one trial at most: imf_cap(n) modes and the residue.
std::size_t trial_rows_at_most(std::size_t n) { return static_cast<std::size_t>(imf_cap(n)) + 1; }

// Rows of one trial as the decomposition hands them out: the emd() rows, or
// with separate trends the modes and then the trend, which is the last of
// those rows (the residue when it is a row, else the last mode) or, when
// there is none, the residue.
void trial_rows(Emd& emd, Progress& p, const StopFlag& stop, bool separate_trends, PooledRows& rows) {
    for (std::size_t k = 0; k < trial_rows_at_most(p.n); ++k) {
        if (emd.next_row(p, stop, rows.add())) continue;
        rows.drop_last();
        break;
    }
    if (separate_trends && rows.count() == 0) std::copy(p.residue.begin(), p.residue.end(), rows.add());
}

// The ensemble mean as running sums, each trial's rows added in trial order
// as the trial comes: PyEMD's mean averages mode k over the trials that have
// a mode k; the complete mean puts every trial's last row on a trend row and
// averages every row over all trials. A row's sum starts from zeros, so a
// trial that adds a row later gets the same bits as when all rows were there.
class RunningMean {
public:
    // Room for every row the result can have, reserved at once: sums grown
    // row by row would be moved, and faulted in afresh, at each doubling.
    RunningMean(std::size_t n, bool trend_row, bool complete)
        : modes(n), trend(n, 0.0), trend_row(trend_row), complete(complete) {
        modes.values.reserve((trial_rows_at_most(n) + 1) * n);
    }

    void add(const PooledRows& t) {
        if (complete && t.count() == 0) return;
        const std::size_t own = t.count() - (trend_row ? 1 : 0);
        for (std::size_t k = 0; k < own; ++k) add_mode(k, t.row(k));
        if (trend_row) add_to(trend.data(), t.row(own), trend.size());
        ++trials;
    }

    EemdResult result(std::size_t all_trials) {
        EemdResult out;
        out.rows = std::move(modes);
        out.counts = std::move(counts);
        if (trend_row) {
            out.rows.append(trend.data());
            out.counts.push_back(trials);
        }
        if (complete) out.counts.assign(out.rows.count(), all_trials);
        for (std::size_t k = 0; k < out.rows.count(); ++k) {
            const double count = static_cast<double>(out.counts[k]);
            for (double* v = out.rows.row(k); v != out.rows.row(k) + out.rows.length; ++v) *v = *v / count;
        }
        return out;
    }

private:
    void add_mode(std::size_t k, const double* row) {
        if (k == modes.count()) {
            modes.append_zeros();
            counts.push_back(0);
        }
        add_to(modes.row(k), row, modes.length);
        ++counts[k];
    }

    Rows modes;
    std::vector<std::size_t> counts;
    std::vector<double> trend;
    std::size_t trials = 0;  // trials that added a trend
    bool trend_row, complete;
};

Rows copy_of(const PooledRows& t, std::size_t n) {
    Rows rows(n);
    for (std::size_t k = 0; k < t.count(); ++k) rows.append(t.row(k));
    return rows;
}

}  // namespace

std::size_t kept_rows(const EemdOptions& options, std::size_t n, unsigned workers) {
    const std::size_t in_flight = in_order_block(resolve_workers(workers)) + 1;  // the sums count as one trial
    return trial_rows_at_most(n) * (in_flight + (options.keep_trials ? options.trials : 0));
}

EemdResult eemd(const double* signal, std::size_t n, long max_imf, const EmdOptions& emd, const EemdOptions& options,
                const Noise& noise, unsigned workers, const StopFlag& stop) {
    const double spread = options.width_of_std ? numpy_std(signal, n) : range_of(signal, n);
    const double scale = options.noise_width * spread;
    const unsigned threads = resolve_workers(workers);
    RowPool pool(n);  // outlives every trial's rows
    std::vector<double*> inputs(threads);
    for (double*& x : inputs) x = pool.take();
    std::vector<Progress> progress(threads);  // per worker, reused from trial to trial
    const bool separate = options.separate_trends && !options.complete;
    RunningMean mean(n, separate || options.complete, options.complete);
    std::vector<Rows> kept;
    auto trial_of = [&](std::size_t trial, unsigned worker) {
        throw_if_stopped(stop);
        double* x = inputs[worker];
        noise.fill(trial, n, x);
        for (std::size_t i = 0; i < n; ++i) x[i] = signal[i] + scale * x[i];
        ThreadEmd decomposer(emd, n);
        Progress& p = progress[worker];
        decomposer->start(x, n, max_imf, p);
        PooledRows rows(pool);
        trial_rows(*decomposer, p, stop, separate, rows);
        return rows;
    };
    for_each_in_order(threads, options.trials, trial_of, [&](PooledRows& rows) {
        mean.add(rows);
        if (options.keep_trials) kept.push_back(copy_of(rows, n));
    });
    EemdResult out = mean.result(options.trials);
    out.trials = std::move(kept);
    return out;
}

}  // namespace sifta::engine
