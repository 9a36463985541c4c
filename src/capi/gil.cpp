#include "capi/gil.hpp"

#include <cxxabi.h>
#include <unistd.h>

namespace sifta {
namespace {

bool finalizing() {
#if PY_VERSION_HEX >= 0x030D0000
    return Py_IsFinalizing();
#else
    return _Py_IsFinalizing();
#endif
}

// The interpreter ends a thread that asks for the GIL after finalization has
// begun; such a thread has nothing left to do but wait for the process to end.
[[noreturn]] void wait_for_exit() {
    for (;;) pause();
}

void take_back(PyThreadState* state) noexcept {
    if (finalizing()) wait_for_exit();
    try {
        PyEval_RestoreThread(state);
    } catch (abi::__forced_unwind&) {
        // Finalization began between the look and the request.
        wait_for_exit();
    }
}

}  // namespace

GilReleased::GilReleased() : state(PyEval_SaveThread()) {}

GilReleased::~GilReleased() { take_back(state); }

bool GilReleased::signals_quiet() {
    take_back(state);
    const bool quiet = PyErr_CheckSignals() == 0;
    state = PyEval_SaveThread();
    return quiet;
}

}  // namespace sifta
