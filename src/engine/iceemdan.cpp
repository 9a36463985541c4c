// ICEEMDAN as the module computes it: the signal normalised by its std; the
// white-noise realisations decomposed once, each a mode further at every
// stage (a stage reads one mode of each); mode 1 is the signal minus the
// mean local mean of the signal with each noise's first mode added (scaled
// to Nstd); mode k+1 is the residue minus the mean local mean of the
// residue with noise mode k+1 added, scaled by the residue's std.
//
// A run is one job on the pool. Stage s hands out its NR local means, then
// the noise modes of stage s + 1, which keep the threads busy while the last
// local means of stage s end. The local means are summed in realisation
// order by the threads that make them; the thread that adds the last one
// closes the stage and hands out the next, then makes the new residue's own
// EMD while that stage goes on: its row count decides whether the stage
// counts, its last row is the local mean of a realisation out of noise modes.
#include "engine/ensembles.hpp"
#include "engine/row_pool.hpp"
#include "engine/sums.hpp"
#include "engine/thread_pool.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace sifta::engine {
namespace {

bool flat(const double* x, std::size_t m) { return m == 0 || max_of(x, m) == min_of(x, m); }

// One realisation's noise, decomposed a mode at a time as the stages ask:
// stage s reads mode s, made by that stage's local mean or ahead of it.
struct Realisation {
    std::mutex mutex;
    Progress progress;
    std::size_t made = 0;                   // modes made so far
    bool exhausted = false;                 // it has no mode after those
    double* modes[2] = {nullptr, nullptr};  // mode s in modes[s % 2]: this stage's and the next one's
};

}  // namespace

struct IceemdanRun::State {
    State(const double* input, std::size_t m, std::size_t NR, const EmdOptions& emd, const IceemdanOptions& options,
          unsigned workers, const StopFlag& stop, const double* white_noise);

    std::size_t m, NR;
    IceemdanOptions options;
    const StopFlag& stop;
    unsigned workers;
    std::vector<double> x;      // over desvio_x
    double desvio_x;            // 0: a flat signal, which is not sifted
    const double* white_noise;  // all realisations, or nullptr for those in `drawn`
    std::size_t given = 0;      // realisations handed to the pool
    std::vector<Realisation> realisations;
    EmdOptions emd_options;              // of every inner EMD
    std::vector<Decomposition> outputs;  // per worker, reused from one EMD to the next
    RowPool pool;                        // the noise modes, the inputs and the local means waiting
    std::vector<double*> drawn;          // the realisations handed in one by one, written before they are read
    std::vector<double*> inputs;         // per worker

    // The stage in progress, under `mutex`. The residue and its std change
    // only when a stage closes, after its last local mean is in and before
    // the next stage is handed out: the local means read them unlocked.
    std::mutex mutex;
    std::condition_variable changed;  // a stage handed out, its own EMD made, the run complete or failed
    std::size_t stage = 0;
    std::vector<double> residue;  // medias[-1]; x for the first stage
    double residue_std = 0.0;
    bool own_made = false;         // for this stage, which is not the first
    std::vector<double> own_last;  // the last row of the residue's own EMD
    std::vector<double*> terms;    // local means waiting for the ones before them, or nullptr
    std::vector<double> aux;       // terms [0, head) over NR, added in order
    std::size_t head = 0;
    Rows modes;
    bool complete = false;
    std::exception_ptr failure;

    Task task;
    std::unique_ptr<Job> job;

    // Items 2 NR s .. 2 NR s + NR - 1: the local means of stage s; the NR
    // after them: the noise modes of stage s + 1.
    void run_item(std::size_t item, unsigned worker) {
        throw_if_stopped(stop);
        const std::size_t s = item / (2 * NR), i = item % (2 * NR);
        if (i >= NR) {
            if (s < options.max_stages) noise_mode(i - NR, s + 1);
            return;
        }
        if (double* term = s == 0 ? first_term(i, worker) : later_term(i, s, worker)) add(i, term, worker);
    }

    const Decomposition& emd(const double* signal, long max_imf, unsigned worker) {
        Decomposition& d = outputs[worker];
        ThreadEmd(emd_options, m)->decompose(signal, m, max_imf, stop, d);
        return d;
    }

    double* copy_to_pool(const double* row) {
        double* copy = pool.take();
        std::copy(row, row + m, copy);
        return copy;
    }

    // Mode s of realisation i, or nullptr when it has no more.
    const double* noise_mode(std::size_t i, std::size_t s) {
        Realisation& r = realisations[i];
        std::lock_guard<std::mutex> lock(r.mutex);
        ThreadEmd decomposer(emd_options, m);
        if (r.progress.n == 0) decomposer->start(white_noise ? white_noise + i * m : drawn[i], m, 10, r.progress);
        while (r.made <= s && !r.exhausted) {
            double*& row = r.modes[r.made % 2];
            if (!row) row = pool.take();
            if (decomposer->next_row(r.progress, stop, row)) {
                ++r.made;
            } else if (r.progress.rows_given > 0) {
                r.exhausted = true;
            } else {  // no row at all (a residue all but zero): that residue is the row
                std::copy(r.progress.residue.begin(), r.progress.residue.end(), row);
                r.progress.residue_given = true;
                ++r.progress.rows_given;
                ++r.made;
            }
        }
        return r.made > s ? r.modes[s % 2] : nullptr;
    }

    double* first_term(std::size_t i, unsigned worker) {
        const double* first_noise = noise_mode(i, 0);
        const double noise_std = numpy_std(first_noise, m);
        double* xi = inputs[worker];
        for (std::size_t j = 0; j < m; ++j) xi[j] = x[j] + options.Nstd * first_noise[j] / noise_std;
        const double* first = emd(xi, 1, worker).first_row();
        double* term = pool.take();
        for (std::size_t j = 0; j < m; ++j) term[j] = xi[j] - first[j];
        return term;
    }

    // The local mean of the residue with mode s of realisation i's noise
    // added; without noise (the residue's own) once it has run out of modes.
    double* later_term(std::size_t i, std::size_t s, unsigned worker) {
        const double* noise_mode = this->noise_mode(i, s);
        if (noise_mode == nullptr) return own_mean();
        double* xi = inputs[worker];
        const double noise_std = options.SNRFlag == 2 ? numpy_std(noise_mode, m) : 1.0;
        for (std::size_t j = 0; j < m; ++j) {
            const double noise = options.SNRFlag == 2 ? noise_mode[j] / noise_std : noise_mode[j];
            xi[j] = residue[j] + residue_std * (options.Nstd * noise);
        }
        return copy_to_pool(emd(xi, 1, worker).last_row());
    }

    // The last row of the residue's own EMD once it is made; nothing when
    // the stage does not count after all.
    double* own_mean() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return own_made || complete || failure; });
        if (complete || failure) return nullptr;
        lock.unlock();  // own_last stays until the stage has all its local means
        return copy_to_pool(own_last.data());
    }

    // Local mean i of the stage, summed as soon as those before it are.
    void add(std::size_t i, double* term, unsigned worker) {
        std::unique_lock<std::mutex> lock(mutex);
        if (complete || failure) {
            pool.give(term);
            return;
        }
        terms[i] = term;
        const double count = static_cast<double>(NR);
        for (; head < NR && terms[head] != nullptr; ++head) {
            const double* t = terms[head];
            add_quotient_to(aux.data(), t, count, m);
            pool.give(terms[head]);
            terms[head] = nullptr;
        }
        go_on(lock, worker);
    }

    // Closes the stage in progress once its local means are all in and (after
    // the first) the residue's own EMD has said it counts, and hands out the
    // next, whose own EMD this thread then makes with the lock let go.
    void go_on(std::unique_lock<std::mutex>& lock, unsigned worker) {
        while (!complete && head == NR && (stage == 0 || own_made)) {
            close_stage();
            if (stage == options.max_stages) {
                complete = true;
                break;
            }
            ++stage;
            residue_std = numpy_std(residue.data(), m);
            own_made = false;
            head = 0;
            aux.assign(m, 0.0);
            job->make_available(2 * NR * (stage + 1));
            changed.notify_all();
            lock.unlock();
            const Decomposition& d = emd(residue.data(), 1, worker);
            std::vector<double> last(d.last_row(), d.last_row() + m);
            lock.lock();
            own_last.swap(last);
            own_made = true;
            complete = d.row_count() <= 1;  // no row at all counts as one, its residue
            changed.notify_all();
        }
        if (complete) changed.notify_all();
    }

    void close_stage() {
        if (stage == 0) {
            for (std::size_t j = 0; j < m; ++j) modes.row(0)[j] = x[j] - aux[j];
        } else {
            modes.append_zeros();
            double* mode = modes.row(modes.count() - 1);
            for (std::size_t j = 0; j < m; ++j) mode[j] = residue[j] - aux[j];
        }
        residue.swap(aux);
    }

    void failed() {
        std::lock_guard<std::mutex> lock(mutex);
        if (!failure) failure = std::current_exception();
        changed.notify_all();
    }

    // The calling thread takes items too, and waits (looking for Ctrl-C)
    // while there is none.
    void take_part() {
        for (;;) {
            std::size_t seen;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (complete || failure) return;
                seen = stage;
            }
            if (job->run_next()) continue;
            throw_if_stopped(stop);
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait_for(lock, look_interval, [&] { return complete || failure || stage != seen; });
        }
    }
};

IceemdanRun::State::State(const double* input, std::size_t m, std::size_t NR, const EmdOptions& emd,
                          const IceemdanOptions& options, unsigned workers, const StopFlag& stop, const double* white_noise)
    : m(m),
      NR(NR),
      options(options),
      stop(stop),
      workers(resolve_workers(workers)),
      x(input, input + m),
      desvio_x(flat(input, m) ? 0.0 : safe_std(input, m)),
      white_noise(white_noise),
      emd_options(emd),
      pool(m),
      modes(m) {
    if (!white_noise) {
        drawn.resize(NR);
        for (double*& row : drawn) row = pool.take();
    }
    modes.append_zeros();
    if (desvio_x == 0.0) return;
    if (this->options.max_stages == 0) this->options.max_stages = static_cast<std::size_t>(imf_cap(m));
    for (double& v : x) v = v / desvio_x;
    residue = x;
    aux.assign(m, 0.0);
    terms.resize(NR);
    realisations = std::vector<Realisation>(NR);
    outputs.resize(this->workers);
    inputs.resize(this->workers);
    for (double*& xi : inputs) xi = pool.take();
    task = telling_failures([this](std::size_t item, unsigned worker) { run_item(item, worker); }, [this] { failed(); });
    job = std::make_unique<Job>(2 * NR * (this->options.max_stages + 1), this->workers - 1, task, 0);
}

IceemdanRun::IceemdanRun(const double* x, std::size_t m, std::size_t NR, const EmdOptions& emd,
                         const IceemdanOptions& options, unsigned workers, const StopFlag& stop, const double* white_noise)
    : state(std::make_unique<State>(x, m, NR, emd, options, workers, stop, white_noise)) {}

IceemdanRun::~IceemdanRun() { state->job.reset(); }

double* IceemdanRun::realisation(std::size_t i) { return state->drawn[i]; }

void IceemdanRun::given(std::size_t count) {
    State& s = *state;
    count = std::min(count, s.NR);
    // A few at a time, each hand-out waking every thread of the pool; once
    // all are given the first stage may close and hand out more.
    if (!s.job || count <= s.given || (count % s.workers != 0 && count < s.NR)) return;
    s.given = count;
    s.job->make_available(count < s.NR ? count : 2 * s.NR);
}

Rows IceemdanRun::finish() {
    State& s = *state;
    if (s.desvio_x == 0.0) {  // a flat signal: a zero mode and the signal itself
        if (s.m > 0) s.modes.append(s.x.data());
        return std::move(s.modes);
    }
    given(s.NR);
    {
        std::unique_lock<std::mutex> lock(s.mutex);
        s.go_on(lock, 0);  // without realisations, no local mean closes a stage
    }
    s.take_part();
    s.job.reset();  // the threads still in a stage that does not count end it
    if (s.failure) std::rethrow_exception(s.failure);
    s.modes.append(s.residue.data());
    for (double& v : s.modes.values) v = v * s.desvio_x;
    return std::move(s.modes);
}

std::size_t iceemdan_kept_rows(std::size_t NR) { return 6 * NR; }

Rows iceemdan(const double* x, std::size_t m, const double* white_noise, std::size_t NR, const EmdOptions& emd,
              const IceemdanOptions& options, unsigned workers, const StopFlag& stop) {
    return IceemdanRun(x, m, NR, emd, options, workers, stop, white_noise).finish();
}

}  // namespace sifta::engine
