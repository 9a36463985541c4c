// The one GIL-release guard.
#pragma once

#include "capi/python.hpp"

namespace sifta {

// The GIL released by this thread for the life of the object. At interpreter
// exit a daemon thread may not take it back: that thread then waits here for
// the process to end, rather than being unwound through frames that hold
// Python objects (or through a destructor, which would abort the process).
class GilReleased {
public:
    GilReleased();
    ~GilReleased();
    GilReleased(const GilReleased&) = delete;
    GilReleased& operator=(const GilReleased&) = delete;

    // Runs the interpreter's signal handlers with the GIL held; false when
    // one raised, its exception then being pending.
    bool signals_quiet();

private:
    PyThreadState* state;
};

}  // namespace sifta
