// CEEMDAN: each mode is the residue minus the mean local mean of the residue
// with a scaled mode of white noise added. Stage k reads mode k of each
// trial's noise once: the noise decompositions advance a mode per stage, and
// a trial keeps only what its modes so far add up to, its noise drawn again
// from its stream whenever it is sifted.
#include "engine/ensembles.hpp"
#include "engine/in_order.hpp"
#include "engine/sums.hpp"
#include "engine/thread_pool.hpp"

#include <algorithm>
#include <cmath>

namespace sifta::engine {

NoiseWithoutModes::NoiseWithoutModes()
    : std::out_of_range(
          "ceemdan: 有一次试验的噪声分解不出任何模态（noise_scale 为 0 或过小）\n"
          "ceemdan: the noise of a trial decomposes into no modes (noise_scale is 0 or too small)") {}

namespace {

void add_to(std::vector<double>& sum, const double* row) {
    for (std::size_t i = 0; i < sum.size(); ++i) sum[i] = sum[i] + row[i];
}

// The last row an EMD returns; a decomposition with no rows left nothing
// but its (near-zero) residue.
const double* last_row(const Rows& rows, const Decomposition& d) {
    return rows.count() > 0 ? rows.row(rows.count() - 1) : d.residue.data();
}

struct Ceemdan {
    Ceemdan(std::size_t n, const EmdOptions& emd, const CeemdanOptions& options, const Noise& noise, unsigned workers,
            const StopFlag& stop)
        : n(n),
          emd_options(emd),
          options(options),
          noise(noise),
          stop(stop),
          workers(resolve_workers(workers)),
          inputs(this->workers, std::vector<double>(n)),
          noise_inputs(this->workers, std::vector<double>(n)),
          noise_rows(this->workers, std::vector<double>(n)),
          outputs(this->workers),
          noise_progress(options.trials),
          first_stds(options.trials, 1.0) {}

    std::size_t n;
    const EmdOptions& emd_options;
    const CeemdanOptions& options;
    const Noise& noise;
    const StopFlag& stop;
    unsigned workers;
    std::vector<std::vector<double>> inputs;
    std::vector<std::vector<double>> noise_inputs;  // per worker, the noise of the trial in hand
    std::vector<std::vector<double>> noise_rows;    // per worker, the noise mode in use
    std::vector<Decomposition> outputs;             // per worker, reused from trial to trial
    std::vector<Progress> noise_progress;           // per trial
    std::vector<double> first_stds;                 // per trial, the std of its noise's first mode

    // The rows of one EMD; the worker's decomposition keeps its residue.
    Rows emd(const double* x, long max_imf, unsigned worker) {
        ThreadEmd(emd_options, n)->decompose(x, n, max_imf, stop, outputs[worker]);
        return outputs[worker].rows();
    }

    // The next mode of the trial's noise, scaled by the std of its first mode;
    // nullptr when it has no more.
    const double* next_noise_mode(std::size_t trial, unsigned worker) {
        std::vector<double>& w = noise_inputs[worker];
        noise.fill(trial, n, w.data());
        for (double& v : w) v = 0.0 + options.noise_scale * v;
        Progress& p = noise_progress[trial];
        ThreadEmd decomposer(emd_options, n);
        if (!p.signal) decomposer->start(w.data(), n, -1, p);
        p.signal = w.data();
        double* row = noise_rows[worker].data();
        if (!decomposer->next_row(p, stop, row)) return nullptr;
        if (!options.beta_progress) return row;
        if (p.rows_given == 1) first_stds[trial] = numpy_std(row, n);
        for (std::size_t i = 0; i < n; ++i) row[i] = row[i] / first_stds[trial];
        return row;
    }

    // Mean over the trials of row(trial), added up in trial order, into
    // mean; false, with nothing added, when dropped() (run meanwhile) says so.
    template <class Dropped, class Trial>
    bool trial_mean_unless(const Dropped& dropped, const Trial& row_of_trial, std::vector<double>& mean) {
        const double trials = static_cast<double>(options.trials);
        auto produce = [&](std::size_t trial, unsigned worker) {
            throw_if_stopped(stop);
            return row_of_trial(trial, worker);
        };
        return for_each_in_order_unless(dropped, workers, options.trials, produce, [&](const std::vector<double>& row) {
            for (std::size_t i = 0; i < n; ++i) mean[i] = mean[i] + row[i] / trials;
        });
    }

    static bool enough_modes(const Rows& cimfs, long max_imf) {
        return max_imf > 0 && max_imf <= static_cast<long>(cimfs.count());
    }

    // The end condition on what the modes leave of S. Its EMD runs on the
    // calling thread's worker number.
    bool residue_ended(const std::vector<double>& S, const Rows& cimfs) {
        std::vector<double> sum(n, 0.0), R(n);
        for (std::size_t k = 0; k < cimfs.count(); ++k) add_to(sum, cimfs.row(k));
        for (std::size_t i = 0; i < n; ++i) R[i] = S[i] - sum[i];
        if (emd(R.data(), 1, 0).count() == 1) return true;
        if (range_of(R.data(), n) < options.range_thr) return true;
        const double power = numpy_sum([&R](std::size_t i) { return std::fabs(R[i]); }, n);
        return power < options.total_power_thr;
    }
};

}  // namespace

std::size_t kept_rows(const CeemdanOptions& options, std::size_t, unsigned workers) {
    const std::size_t modes = static_cast<std::size_t>(std::max(0L, options.max_stages)) + 2;
    return options.trials + modes + in_order_block(resolve_workers(workers));
}

Rows ceemdan(const double* signal, std::size_t n, long max_imf, const EmdOptions& emd, const CeemdanOptions& options,
             const Noise& noise, unsigned workers, const StopFlag& stop) {
    Ceemdan c(n, emd, options, noise, workers, stop);
    const double scale = safe_std(signal, n);
    std::vector<double> S(signal, signal + n);
    for (double& v : S) v = v / scale;

    // First mode: the mean first mode of the signal with the noises' first modes added.
    std::vector<double> first(n, 0.0);
    auto first_mode = [&](std::size_t trial, unsigned worker) {
        throw_if_stopped(stop);
        std::vector<double>& x = c.inputs[worker];
        const double* w = c.next_noise_mode(trial, worker);
        if (!w) throw NoiseWithoutModes();
        for (std::size_t i = 0; i < n; ++i) x[i] = S[i] + options.epsilon * w[i];
        Rows rows = c.emd(x.data(), 1, worker);
        const double* row = rows.count() > 0 ? rows.row(0) : c.outputs[worker].residue.data();
        return std::vector<double>(row, row + n);
    };
    for_each_in_order(c.workers, options.trials, first_mode,
                      [&](const std::vector<double>& f) { add_to(first, f.data()); });
    const double trials = static_cast<double>(options.trials);
    for (double& v : first) v = v / trials;
    Rows cimfs(n);
    cimfs.append(first.data());
    std::vector<double> previous(n);
    for (std::size_t i = 0; i < n; ++i) previous[i] = S[i] - first[i];

    // A stage's trials need only the previous residue: they start while the
    // calling thread checks whether the modes so far end the run, and are
    // dropped when they do (the noise decompositions they advanced are not
    // read again).
    for (long stage = 0; stage < options.max_stages; ++stage) {
        throw_if_stopped(stop);
        if (Ceemdan::enough_modes(cimfs, max_imf)) break;
        const double beta = options.epsilon * numpy_std(previous.data(), n);
        std::vector<double> local_mean(n, 0.0);
        auto ended = [&] { return c.residue_ended(S, cimfs); };
        const bool went_on = c.trial_mean_unless(
            ended,
            [&](std::size_t trial, unsigned worker) {
                std::vector<double>& x = c.inputs[worker];
                x = previous;
                if (const double* w = c.next_noise_mode(trial, worker))
                    for (std::size_t i = 0; i < n; ++i) x[i] = x[i] + beta * w[i];
                Rows rows = c.emd(x.data(), 1, worker);
                const double* last = last_row(rows, c.outputs[worker]);
                return std::vector<double>(last, last + n);
            },
            local_mean);
        if (!went_on) break;
        std::vector<double> mode(n);
        for (std::size_t i = 0; i < n; ++i) mode[i] = previous[i] - local_mean[i];
        cimfs.append(mode.data());
        previous = std::move(local_mean);
    }

    std::vector<double> sum(n, 0.0), residue(n);
    for (std::size_t k = 0; k < cimfs.count(); ++k) add_to(sum, cimfs.row(k));
    for (std::size_t i = 0; i < n; ++i) residue[i] = S[i] - sum[i];
    cimfs.append(residue.data());
    for (double& v : cimfs.values) v = v * scale;
    return cimfs;
}

}  // namespace sifta::engine
