#include "batch/native_batch.hpp"

#include "batch/batch.hpp"
#include "batch/dask_task.hpp"
#include "batch/generator.hpp"
#include "batch/names.hpp"
#include "batch/progress.hpp"
#include "capi/buffer.hpp"
#include "capi/error.hpp"
#include "capi/function.hpp"
#include "capi/gil.hpp"
#include "decomposition/dispatcher.hpp"
#include "decomposition/functions.hpp"
#include "decomposition/units.hpp"
#include "engine/ensembles.hpp"
#include "engine/sums.hpp"
#include "engine/thread_pool.hpp"
#include "native/arrays.hpp"
#include "native/choice.hpp"
#include "native/native_call.hpp"
#include "native/run_released.hpp"
#include "vocabulary/methods.hpp"
#include "vocabulary/names.hpp"
#include "vocabulary/options.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace sifta::batch {

namespace {

// How long the calling thread waits for the next signal before it looks for Ctrl-C.
constexpr auto signal_slice = std::chrono::milliseconds(20);
// Signals prepared ahead of the oldest unfinished one, per thread: enough to
// keep every thread busy while the calling thread finishes results, few
// enough to bound what the batch holds at once. Preparing starts again once
// half of them are done, so that the generator is taken once per half window.
constexpr std::size_t window_per_thread = 8;

// One signal in flight. Its Python objects are touched only with the GIL.
struct Slot {
    ref signal;  // as kSifta's checks return it
    ref samples;
    std::unique_ptr<double_buffer> view;
    native::Draws draws;
    engine::Rows rows;
    // signal - sum of the rows, made by the pool when the samples are the
    // checked signal itself, as numpy makes it: the rows added in order.
    bool error_here = false;
    std::vector<double> error;
    double seconds = 0.0;
    std::exception_ptr failure;
    bool done = false;  // under the batch's mutex
};

class NativeBatch {
public:
    NativeBatch(PyObject* module, const NativeRun& run, const ref& signals, PyObject* FsOrT, PyObject* methodSel,
                const ref& options, const ref& seeds, Py_ssize_t first, unsigned workers)
        : module_(module),
          plan_(run.plan),
          FsOrT_(FsOrT),
          methodSel_(methodSel),
          options_(options),
          signals_(signals),
          seeds_(seeds),
          first_(first),
          count_(static_cast<std::size_t>(length(signals))),
          workers_(engine::resolve_workers(workers)),
          slots_(count_),
          task_([this](std::size_t i, unsigned) { decompose(i); }) {}

    NativeBatch(const NativeBatch&) = delete;
    NativeBatch& operator=(const NativeBatch&) = delete;

    // Whatever ends the batch, the pool's threads have left it before the slots go.
    ~NativeBatch() {
        if (!job_) return;
        stop_.store(true);
        GilReleased released;
        job_.reset();
    }

    // The results in order; `finish_failed` turns a failed signal into its error.
    template <class FinishFailed>
    ref run(ProgressBar* progress, const dask_task* task, FinishFailed&& finish_failed) {
        // The pool's threads decompose; the calling thread prepares and
        // finishes, and decomposes too when it would otherwise wait.
        job_ = std::make_unique<engine::Job>(count_, workers_, task_, 0);
        ref results = steal(PyList_New(0));
        const std::size_t window = window_per_thread * workers_;
        std::size_t prepared = 0;
        for (std::size_t finished = 0; finished < count_;) {
            if (prepared < count_ && prepared <= finished + window / 2) prepare_up_to(prepared, finished + window);
            wait_for(finished);
            check_signals();
            if (task && task->cancelled()) raise(PyExc_RuntimeError, "kSiftaMany: the batch was given up");
            for (; finished < count_ && is_done(finished); ++finished) {
                Slot& slot = slots_[finished];
                if (slot.failure) finish_failed(finished, slot.failure);
                check(PyList_Append(results.ptr(), finish(finished).ptr()));
                if (progress) progress->advance(1);
            }
        }
        return results;
    }

    ref signal(std::size_t i) const { return item(signals_, static_cast<Py_ssize_t>(i)); }
    ref seed(std::size_t i) const { return item(seeds_, static_cast<Py_ssize_t>(i)); }

private:
    // Only the ensembles and ICEEMDAN draw; EMD's result does not depend on the generator.
    bool draws() const { return plan_.sifting != Sifting::EMD; }

    void prepare_up_to(std::size_t& prepared, std::size_t end) {
        end = std::min(end, count_);
        std::optional<generator_lease> generator;
        if (draws()) generator.emplace(module_);
        for (; prepared < end; ++prepared) {
            Slot& slot = slots_[prepared];
            if (generator) generator->seed(seed(prepared));
            try {
                // kSifta's checks of the signal, then its native path's preparation.
                const CheckedCall checked =
                    check_call("kSifta", signal(prepared).ptr(), FsOrT_, methodSel_, options_.ptr());
                slot.signal = checked.signal;
                slot.samples = native::samples_of(plan_.sifting, checked.signal.ptr());
                slot.error_here = slot.samples.ptr() == checked.signal.ptr();
                slot.view = std::make_unique<double_buffer>(slot.samples.ptr());
                if (generator) slot.draws = native::draw(module_, plan_, slot.view->size());
            } catch (py_error& e) {
                signal_failed(first_ + static_cast<Py_ssize_t>(prepared), std::move(e));
            }
            // Handed to the pool a few at a time: one wake-up of the threads for each.
            if ((prepared + 1) % workers_ == 0 || prepared + 1 == end) publish(prepared + 1);
        }
        if (generator) generator->restore();
    }

    // The pool takes the signals in order, each once it is prepared.
    void publish(std::size_t ready) { job_->make_available(ready); }

    void decompose(std::size_t i) {
        engine::throw_if_stopped(stop_);
        Slot& slot = slots_[i];
        const auto start = std::chrono::steady_clock::now();
        try {
            slot.rows = native::decompose(slot.view->data(), slot.view->size(), plan_, slot.draws, stop_);
            if (slot.error_here) slot.error = error_of(slot.view->data(), slot.view->size(), slot.rows);
        } catch (const engine::Stopped&) {
            throw;
        } catch (...) {
            slot.failure = std::current_exception();
        }
        slot.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        bool awaited;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            slot.done = true;
            awaited = i == awaited_;
        }
        if (awaited) finished_.notify_one();
    }

    // Decomposes the next prepared signal, if there is one, rather than wait for signal i.
    void wait_for(std::size_t i) {
        if (is_done(i)) return;
        bool ran = false;
        native::run_released([&](const engine::StopFlag&) { ran = job_->run_next(); }, stop_);
        if (ran) return;
        GilReleased released;
        std::unique_lock<std::mutex> lock(mutex_);
        awaited_ = i;
        finished_.wait_for(lock, signal_slice, [&] { return slots_[i].done; });
    }

    bool is_done(std::size_t i) {
        std::lock_guard<std::mutex> lock(mutex_);
        return slots_[i].done;
    }

    static std::vector<double> error_of(const double* data, std::size_t n, const engine::Rows& rows) {
        std::vector<double> error(n);
        engine::minus_rows_in_order(data, rows.values.data(), rows.count(), n, error.data());
        return error;
    }

    // kSifta's result for signal i, its working memory given back.
    // The pool made the memory of the arrays: this thread, which all the
    // signals wait for, neither copies nor first touches it.
    ref finish(std::size_t i) {
        Slot& slot = slots_[i];
        ref imf = native::rows_array(std::move(slot.rows));
        ref reconError = slot.error_here
                             ? native::values_array(std::move(slot.error))
                             : reconstruction_error(module_, slot.signal.ptr(), imf, largest_magnitude(slot.signal));
        ref elapsedTime = real(slot.seconds);
        slot = Slot();
        return steal(PyTuple_Pack(3, imf.ptr(), elapsedTime.ptr(), reconError.ptr()));
    }

    PyObject* module_;
    const native::Plan& plan_;
    PyObject* FsOrT_;      // borrowed from the caller for the call
    PyObject* methodSel_;  // borrowed from the caller for the call
    ref options_;          // the per-signal options, checked once for the batch
    ref signals_, seeds_;
    Py_ssize_t first_;  // the batch index of signals_[0]
    std::size_t count_;
    unsigned workers_;
    std::vector<Slot> slots_;

    std::mutex mutex_;
    std::condition_variable finished_;
    std::size_t awaited_ = 0;  // the slot the calling thread waits for
    engine::StopFlag stop_{false};
    engine::Task task_;
    std::unique_ptr<engine::Job> job_;
};

}  // namespace

std::optional<NativeRun> native_run(PyObject* module, const Method& method, PyObject* options) {
    if (method.sifting == Sifting::none || !own_function(module, names::kSifta) || !own_function(module, method.function)) {
        return std::nullopt;
    }
    ref effective = method.default_options();
    if (!is_none(options)) check(PyDict_Update(effective.ptr(), options));
    const native::Choice choice = native::choose(module, method.function.text, effective.ptr(), method);
    if (choice.engine != native::Engine::native) return std::nullopt;
    // The values kSifta's call of the method function would read, already checked for the batch.
    OptionValues read(method);
    for (const OptionKey& row : option_keys) {
        if (row.read_by(method)) read.keep(row, sifta::read(row, effective.ptr()));
    }
    NativeRun run{native::read_plan(read, choice)};
    run.plan.workers = 1;  // the batch's threads run one signal each
    return run;
}

ref run_native(PyObject* module, const NativeRun& run, const ref& signals, PyObject* FsOrT, PyObject* methodSel,
               const ref& options, const ref& seeds, Py_ssize_t first, unsigned workers, ProgressBar* progress,
               const dask_task* task) {
    NativeBatch batch(module, run, signals, FsOrT, methodSel, options, seeds, first, workers);
    return batch.run(progress, task, [&](std::size_t i, const std::exception_ptr& failure) {
        try {
            native::raise_engine_error(failure);
        } catch (py_error& e) {
            signal_failed(first + static_cast<Py_ssize_t>(i), std::move(e));
        }
    });
}

}  // namespace sifta::batch
