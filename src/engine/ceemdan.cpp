// CEEMDAN: each mode is the residue minus the mean local mean of the residue
// with a scaled mode of white noise added. Stage k reads mode k of each
// trial's noise once: the noise decompositions advance a mode per stage, and
// a trial keeps only what its modes so far add up to, its noise drawn again
// from its stream whenever it is sifted.
//
// A run is one job on the pool. Stage k hands out its trials, then the noise
// modes of stage k + 1 for the first trials, which keep the threads busy
// while the last trials of stage k end. The trials' rows are summed in trial
// order by the threads that make them; the thread that adds the last one
// closes the stage and hands out the next, then checks whether the modes so
// far end the run while that stage goes on (its trials are dropped if so).
#include "engine/ensembles.hpp"
#include "engine/in_order.hpp"
#include "engine/row_pool.hpp"
#include "engine/sums.hpp"
#include "engine/thread_pool.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace sifta::engine {

NoiseWithoutModes::NoiseWithoutModes()
    : std::out_of_range(
          "ceemdan: 有一次试验的噪声分解不出任何模态（noise_scale 为 0 或过小）\n"
          "ceemdan: the noise of a trial decomposes into no modes (noise_scale is 0 or too small)") {}

namespace {

// How many trials have the noise mode of the next stage made ahead.
std::size_t ahead_count(std::size_t trials, unsigned workers) {
    return std::min(trials, 8 * static_cast<std::size_t>(workers));
}

// The noise of a trial whose next mode is made ahead: mode k in
// modes[k % 2], made by the trial's item of stage k or ahead of it.
struct NoiseAhead {
    std::mutex mutex;
    std::size_t made = 0;                   // modes made so far
    bool exhausted = false;                 // no mode after those
    double* modes[2] = {nullptr, nullptr};  // rows of the run's pool, taken when first made
};

struct Ceemdan {
    Ceemdan(std::size_t n, const EmdOptions& emd, const CeemdanOptions& options, const Noise& noise, unsigned workers,
            const StopFlag& stop)
        : n(n),
          emd_options(emd),
          options(options),
          noise(noise),
          stop(stop),
          workers(resolve_workers(workers)),
          pool(n),
          inputs(rows_of(pool, this->workers)),
          noise_inputs(rows_of(pool, this->workers)),
          noise_rows(rows_of(pool, this->workers)),
          outputs(this->workers),
          noise_progress(options.trials),
          first_stds(options.trials, 1.0),
          ahead(ahead_count(options.trials, this->workers)),
          noise_ahead(ahead) {}

    std::size_t n;
    const EmdOptions& emd_options;
    const CeemdanOptions& options;
    const Noise& noise;
    const StopFlag& stop;
    unsigned workers;
    RowPool pool;                          // every row of n values the run holds, each trial's rows summed in order too
    std::vector<double*> inputs;           // per worker
    std::vector<double*> noise_inputs;     // per worker, the noise of the trial in hand
    std::vector<double*> noise_rows;       // per worker, the noise mode in use
    std::vector<Decomposition> outputs;    // per worker, reused from trial to trial
    std::vector<Progress> noise_progress;  // per trial
    std::vector<double> first_stds;        // per trial, the std of its noise's first mode
    std::size_t ahead;                     // trials [0, ahead) have their next noise mode made ahead
    std::vector<NoiseAhead> noise_ahead;

    static std::vector<double*> rows_of(RowPool& pool, unsigned count) {
        std::vector<double*> rows(count);
        for (double*& r : rows) r = pool.take();
        return rows;
    }

    // One EMD, into the worker's decomposition.
    const Decomposition& emd(const double* x, long max_imf, unsigned worker) {
        ThreadEmd(emd_options, n)->decompose(x, n, max_imf, stop, outputs[worker]);
        return outputs[worker];
    }

    // The next mode of the trial's noise into row, scaled by the std of its
    // first mode; false when it has no more.
    bool next_noise_mode(std::size_t trial, unsigned worker, double* row) {
        double* w = noise_inputs[worker];
        noise.fill(trial, n, w);
        for (std::size_t i = 0; i < n; ++i) w[i] = 0.0 + options.noise_scale * w[i];
        Progress& p = noise_progress[trial];
        ThreadEmd decomposer(emd_options, n);
        if (!p.signal) decomposer->start(w, n, -1, p);
        p.signal = w;
        if (!decomposer->next_row(p, stop, row)) return false;
        if (!options.beta_progress) return true;
        if (p.rows_given == 1) first_stds[trial] = numpy_std(row, n);
        for (std::size_t i = 0; i < n; ++i) row[i] = row[i] / first_stds[trial];
        return true;
    }

    // Mode `stage` of the trial's noise, read once by the trial's item of
    // that stage; nullptr when it has no more.
    const double* noise_mode(std::size_t trial, std::size_t stage, unsigned worker) {
        if (trial >= ahead) {
            double* row = noise_rows[worker];
            return next_noise_mode(trial, worker, row) ? row : nullptr;
        }
        NoiseAhead& a = noise_ahead[trial];
        std::lock_guard<std::mutex> lock(a.mutex);
        while (a.made <= stage && !a.exhausted) {
            double*& row = a.modes[a.made % 2];
            if (!row) row = pool.take();
            if (next_noise_mode(trial, worker, row))
                ++a.made;
            else
                a.exhausted = true;
        }
        return a.made > stage ? a.modes[stage % 2] : nullptr;
    }

    static bool enough_modes(const Rows& cimfs, long max_imf) {
        return max_imf > 0 && max_imf <= static_cast<long>(cimfs.count());
    }

    // The end condition on what the modes leave of S.
    bool residue_ended(const std::vector<double>& S, const Rows& cimfs, unsigned worker) {
        std::vector<double> sum(n, 0.0), R(n);
        for (std::size_t k = 0; k < cimfs.count(); ++k) add_to(sum.data(), cimfs.row(k), n);
        for (std::size_t i = 0; i < n; ++i) R[i] = S[i] - sum[i];
        if (emd(R.data(), 1, worker).row_count() == 1) return true;
        if (range_of(R.data(), n) < options.range_thr) return true;
        const double power = numpy_sum([&R](std::size_t i) { return std::fabs(R[i]); }, n);
        return power < options.total_power_thr;
    }
};

// The stages of one run: stage 0 makes the first mode, stage k >= 1 mode k + 1.
// Items k (T + A) .. k (T + A) + T - 1 are the T trials of stage k, the A
// after them the noise modes of stage k + 1 for trials [0, A).
class Stages {
public:
    Stages(Ceemdan& c, const std::vector<double>& S, long max_imf)
        : c(c),
          S(S),
          max_imf(max_imf),
          trials(c.options.trials),
          per_stage(trials + c.ahead),
          window(std::min(in_order_block(c.workers), trials)),
          previous(S),
          mean(c.n, 0.0),
          results(window),
          made(window, 0),
          cimfs(c.n) {
        task =
            telling_failures([this](std::size_t item, unsigned worker) { run_item(item, worker); }, [this] { failed(); });
        job = std::make_unique<Job>((last_stage() + 1) * per_stage, c.workers - 1, task, 0);
        job->make_available(handed_out());
        std::unique_lock<std::mutex> lock(mutex);
        go_on(lock, 0);  // a run without trials closes its stages at once
    }

    // The calling thread takes items too, and waits (looking for Ctrl-C)
    // while there is none; the modes once the run is complete.
    Rows finish() {
        while (!ended()) {
            if (job->run_next()) continue;
            throw_if_stopped(c.stop);
            const std::size_t seen = steps.load(std::memory_order_acquire);
            if (ended()) break;
            spin_while([&] { return steps.load(std::memory_order_acquire) == seen; });
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait_for(lock, look_interval,
                             [&] { return complete || failure || steps.load(std::memory_order_acquire) != seen; });
        }
        job->cancel();  // the threads still in a stage that does not count end it
        if (failure) std::rethrow_exception(failure);
        return std::move(cimfs);
    }

private:
    std::size_t last_stage() const { return static_cast<std::size_t>(std::max(0L, c.options.max_stages)); }

    bool ended() {
        std::lock_guard<std::mutex> lock(mutex);
        return complete || failure;
    }

    void run_item(std::size_t item, unsigned worker) {
        throw_if_stopped(c.stop);
        const std::size_t s = item / per_stage, i = item % per_stage;
        if (i >= trials) {
            if (s < last_stage()) c.noise_mode(i - trials, s + 1, worker);
            return;
        }
        add(i, s == 0 ? first_trial(i, worker) : later_trial(i, s, worker), worker);
    }

    // The first mode of the signal with the trial's first noise mode added.
    double* first_trial(std::size_t trial, unsigned worker) {
        const double* w = c.noise_mode(trial, 0, worker);
        if (!w) throw NoiseWithoutModes();
        double* x = c.inputs[worker];
        for (std::size_t i = 0; i < c.n; ++i) x[i] = S[i] + c.options.epsilon * w[i];
        return copy_to_pool(c.emd(x, 1, worker).first_row());
    }

    // The local mean of the residue with mode s of the trial's noise added
    // (without noise once it has no more).
    double* later_trial(std::size_t trial, std::size_t s, unsigned worker) {
        double* x = c.inputs[worker];
        std::copy(previous.begin(), previous.end(), x);
        if (const double* w = c.noise_mode(trial, s, worker))
            for (std::size_t i = 0; i < c.n; ++i) x[i] = x[i] + beta * w[i];
        return copy_to_pool(c.emd(x, 1, worker).last_row());
    }

    double* copy_to_pool(const double* row) {
        double* copy = c.pool.take();
        std::copy(row, row + c.n, copy);
        return copy;
    }

    // The stage's items that may be handed out: its trials a window past the
    // ones summed, then the noise modes made ahead.
    std::size_t handed_out() const {
        const std::size_t base = stage * per_stage;
        return consumed + window >= trials ? base + per_stage : base + consumed + window;
    }

    // Trial i's row, summed as soon as those before it are, by this thread
    // when it is the next and no other thread is summing.
    void add(std::size_t i, double* row, unsigned worker) {
        std::unique_lock<std::mutex> lock(mutex);
        if (complete || failure) {
            c.pool.give(row);
            return;
        }
        results[i % window] = row;
        made[i % window] = 1;
        if (summing || i != consumed) return;
        summing = true;
        const double count = static_cast<double>(trials);
        while (!complete && consumed < trials && made[consumed % window] != 0) {
            const std::size_t slot = consumed % window;
            lock.unlock();
            const double* r = results[slot];
            // The first mode is the sum over the trials, divided once all are in.
            if (stage == 0)
                add_to(mean.data(), r, c.n);
            else
                add_quotient_to(mean.data(), r, count, c.n);
            c.pool.give(results[slot]);
            lock.lock();
            made[slot] = 0;
            ++consumed;
            // A worker's count of slots at a time, so that the pool's threads
            // wake once for a round of items, not once for each.
            if (consumed % c.workers == 0 || consumed == trials) moved(lock);
        }
        summing = false;
        go_on(lock, worker);
    }

    void moved(std::unique_lock<std::mutex>& lock) {
        lock.unlock();
        job->make_available(handed_out());
        lock.lock();
        steps.fetch_add(1, std::memory_order_release);
        changed.notify_all();
    }

    // Closes the stage in progress once its trials are all in and (after the
    // first) the end condition has let it count, and hands out the next,
    // whose end condition this thread then checks with the lock let go.
    void go_on(std::unique_lock<std::mutex>& lock, unsigned worker) {
        while (!complete && consumed == trials && (stage == 0 || verdict == goes_on)) {
            close_stage();
            if (stage == last_stage() || Ceemdan::enough_modes(cimfs, max_imf)) {
                complete = true;
                break;
            }
            ++stage;
            beta = c.options.epsilon * numpy_std(previous.data(), c.n);
            consumed = 0;
            mean.assign(c.n, 0.0);
            verdict = unknown;
            moved(lock);
            lock.unlock();
            const bool ends = c.residue_ended(S, cimfs, worker);
            lock.lock();
            verdict = ends ? ends_run : goes_on;
            complete = ends;
        }
        if (complete) {
            steps.fetch_add(1, std::memory_order_release);
            changed.notify_all();
        }
    }

    void close_stage() {
        std::vector<double> mode(c.n);
        if (stage == 0) {
            const double count = static_cast<double>(trials);
            for (double& v : mean) v = v / count;
            for (std::size_t i = 0; i < c.n; ++i) previous[i] = S[i] - mean[i];
            cimfs.append(mean.data());
            return;
        }
        for (std::size_t i = 0; i < c.n; ++i) mode[i] = previous[i] - mean[i];
        cimfs.append(mode.data());
        previous.swap(mean);
    }

    void failed() {
        std::lock_guard<std::mutex> lock(mutex);
        if (!failure) failure = std::current_exception();
        steps.fetch_add(1, std::memory_order_release);
        changed.notify_all();
    }

    Ceemdan& c;
    const std::vector<double>& S;
    long max_imf;
    std::size_t trials, per_stage, window;

    // The stage in progress, under `mutex`. `previous` (the residue of the
    // modes so far) and `beta` change only when a stage closes, after its
    // last trial is in and before the next is handed out: the trials read
    // them unlocked.
    std::mutex mutex;
    std::condition_variable changed;    // items handed out, the run complete or failed
    std::atomic<std::size_t> steps{0};  // times `changed` was notified, for a wait without the mutex
    std::size_t stage = 0;
    std::vector<double> previous;
    double beta = 0.0;
    std::vector<double> mean;      // the trials' rows summed so far
    std::vector<double*> results;  // trials' rows waiting for the ones before them, rows of the run's pool
    std::vector<char> made;
    std::size_t consumed = 0;  // trials summed
    bool summing = false;      // a thread is summing: the others leave their rows
    enum Verdict { unknown, goes_on, ends_run } verdict = unknown;
    Rows cimfs;
    bool complete = false;
    std::exception_ptr failure;

    Task task;
    std::unique_ptr<Job> job;
};

}  // namespace

std::size_t kept_rows(const CeemdanOptions& options, std::size_t, unsigned workers) {
    const std::size_t modes = static_cast<std::size_t>(std::max(0L, options.max_stages)) + 2;
    const unsigned threads = resolve_workers(workers);
    return options.trials + modes + in_order_block(threads) + 2 * ahead_count(options.trials, threads);
}

Rows ceemdan(const double* signal, std::size_t n, long max_imf, const EmdOptions& emd, const CeemdanOptions& options,
             const Noise& noise, unsigned workers, const StopFlag& stop) {
    Ceemdan c(n, emd, options, noise, workers, stop);
    const double scale = safe_std(signal, n);
    std::vector<double> S(signal, signal + n);
    for (double& v : S) v = v / scale;
    Rows cimfs = Stages(c, S, max_imf).finish();

    std::vector<double> sum(n, 0.0), residue(n);
    for (std::size_t k = 0; k < cimfs.count(); ++k) add_to(sum.data(), cimfs.row(k), n);
    for (std::size_t i = 0; i < n; ++i) residue[i] = S[i] - sum[i];
    cimfs.append(residue.data());
    for (double& v : cimfs.values) v = v * scale;
    return cimfs;
}

}  // namespace sifta::engine
