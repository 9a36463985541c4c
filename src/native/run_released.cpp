#include "native/run_released.hpp"

#include "capi/error.hpp"
#include "capi/gil.hpp"
#include "capi/handle.hpp"

#include <pthread.h>

#include <atomic>
#include <optional>
#include <stdexcept>

namespace sifta::native {
namespace {

// The ident of the thread that runs signal handlers; 0 until first asked,
// and again in a forked child, whose main thread is the one that forked.
std::atomic<unsigned long> main_ident{0};

bool on_main_thread() {
    static const bool registered = (pthread_atfork(nullptr, nullptr, [] { main_ident.store(0); }), true);
    (void)registered;
    if (main_ident.load() == 0) {
        ref threading = steal(PyImport_ImportModule("threading"));
        ref main = steal(PyObject_CallMethod(threading.ptr(), "main_thread", nullptr));
        ref ident = steal(PyObject_GetAttrString(main.ptr(), "ident"));
        const unsigned long value = PyLong_AsUnsignedLong(ident.ptr());
        if (PyErr_Occurred()) throw_current();
        main_ident.store(value);
    }
    return PyThread_get_thread_ident() == main_ident.load();
}

// Looks for Ctrl-C from inside the work; stops it on the first handler that raises.
class SignalWatch final : public engine::Watch {
public:
    SignalWatch(GilReleased& gil, engine::StopFlag& stop) : gil(gil), stop(stop) {}

    void look() override {
        if (interrupted || gil.signals_quiet()) return;
        interrupted = true;
        stop.store(true);
    }

    bool interrupted = false;

private:
    GilReleased& gil;
    engine::StopFlag& stop;
};

}  // namespace

void raise_engine_error(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::invalid_argument& e) {
        raise(PyExc_ValueError, "%s", e.what());
    } catch (const std::domain_error& e) {
        raise(PyExc_ValueError, "%s", e.what());
    } catch (const std::out_of_range& e) {
        raise(PyExc_IndexError, "%s", e.what());
    } catch (const std::overflow_error& e) {
        raise(PyExc_OverflowError, "%s", e.what());
    }
}

void run_released(const std::function<void(const engine::StopFlag&)>& work) {
    engine::StopFlag stop{false};
    run_released(work, stop);
}

void run_released(const std::function<void(const engine::StopFlag&)>& work, engine::StopFlag& stop) {
    const bool watch_signals = on_main_thread();
    std::exception_ptr failure;
    bool interrupted = false;
    {
        GilReleased gil;
        SignalWatch watch(gil, stop);
        std::optional<engine::Watching> watching;
        if (watch_signals) watching.emplace(watch);
        try {
            work(stop);
        } catch (...) {
            failure = std::current_exception();
        }
        interrupted = watch.interrupted;
    }
    // The exception a handler raised waited in the thread state while the work wound down.
    if (interrupted) throw_current();
    if (failure) raise_engine_error(failure);
}

}  // namespace sifta::native
