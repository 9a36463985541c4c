// The one guard that releases the GIL: engine work and waits on the module's
// own locks run without it, and the thread takes it back for the signal
// handlers only.
#pragma once

#include "capi/python.hpp"

namespace sifta {

// The GIL released for the life of the object.
class released_gil {
public:
    released_gil() : state_(PyEval_SaveThread()) {}
    ~released_gil() { PyEval_RestoreThread(state_); }
    released_gil(const released_gil&) = delete;
    released_gil& operator=(const released_gil&) = delete;

    // Runs the interpreter's signal handlers with the GIL held; false when
    // one raised, its exception then being pending.
    bool signals_quiet() {
        PyEval_RestoreThread(state_);
        const bool quiet = PyErr_CheckSignals() == 0;
        state_ = PyEval_SaveThread();
        return quiet;
    }

private:
    PyThreadState* state_;
};

}  // namespace sifta
