// Which engine a call runs on, and with how many threads: the options
// 'engine' and 'workers', and the default that keeps every rebinding of the
// module's collaborators working as before.
#pragma once

#include "capi/python.hpp"
#include "capi/names.hpp"
#include "vocabulary/methods.hpp"

namespace sifta::native {

enum class Engine { pyemd, native };

struct Choice {
    Engine engine;
    unsigned workers;        // 0: every core
    bool originals = false;  // the module's np, EMD, EEMD and CEEMDAN are still the ones it imported
};

// The engine and thread count that `options` ask for, read as the method's
// function reads its options (by `get` or by item; an absent key means the
// default either way). Without an 'engine' key (or with None) the native
// engine runs when the module's np, EMD, EEMD and CEEMDAN, and the method's
// further collaborator if it has one, are still the objects the set-up
// bound; otherwise the call takes the path through those names as before.
// A value other than 'native' or 'pyemd' is a ValueError, 'workers' other
// than None or an integer of at least 1 a TypeError or ValueError, each
// naming the function and the key.
Choice choose(PyObject* module, const char* function, PyObject* options, const Method& method);

// Only checks the two keys, and the batch's progress and client, which every
// method accepts, for a function that hands its options on.
void check_choice_keys(const char* function, PyObject* options);

// The batch's keys: progress True, False or None (else TypeError); client a
// dask.distributed.Client or None (else TypeError).
void check_progress(const char* function, PyObject* value);
void check_client(const char* function, PyObject* value);

// How the messages name what holds a thread count.
struct Label {
    const char* zh;
    const char* en;
};
constexpr Label workers_option{"选项 workers", "option workers"};
constexpr Label workers_argument{"参数 workers", "argument workers"};

// A thread count: None for every core, else an integer (numpy's too) in [1, max_workers].
unsigned workers_value(const char* function, const Label& what, PyObject* value);
constexpr unsigned max_workers = 1024;

// Records the module's collaborators (and iceemdan_func) as the set-up
// bound them; run once, after the functions are bound.
void remember_collaborators(PyObject* module);

// Whether `np` is the numpy module the set-up bound and `sum` the sum it had
// then: numpy itself computes np.sum(...) there.
bool is_numpy_sum(PyObject* np, PyObject* sum);

}  // namespace sifta::native
