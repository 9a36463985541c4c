/*
 * Decides which engine a decomposition call runs on and with how many threads, and checks the
 * options a function hands on. It rests on one piece of process-wide state: the objects the
 * module's names were bound to at set-up, which remember_collaborators records and choose later
 * compares by identity with the module's current globals. The recording must therefore come before
 * the first choice. An explicit engine option overrides the default that this comparison gives.
 */
#include "native/choice.hpp"

#include "capi/error.hpp"
#include "capi/handle.hpp"
#include "capi/lookup.hpp"
#include "capi/message.hpp"
#include "capi/ops.hpp"
#include "vocabulary/names.hpp"
#include "vocabulary/options.hpp"

#include <array>
#include <string>

namespace sifta::native {
namespace {

// `name` refers to the shared Name object, so the functions below find an entry by comparing
// addresses, not text.
struct Original {
    const Name& name;
    process_ref object;
};

// The names the default engine depends on, and what the set-up bound them to.
std::array<Original, 5> originals{{
    {names::np, {}},
    {names::EMD, {}},
    {names::EEMD, {}},
    {names::CEEMDAN, {}},
    {names::iceemdan_func, {}},
}};

// numpy's own sum, as the set-up found it on the module's np.
process_ref numpy_sum;

// Looks only in the module's own dict and compares identity, so an equal copy counts as changed,
// and so does a deleted name.
bool unchanged(PyObject* module, const Original& o) {
    PyObject* current = PyDict_GetItemWithError(PyModule_GetDict(module), o.name.object);
    if (!current && PyErr_Occurred()) throw_current();
    return current && current == o.object.get();
}

bool collaborators_unchanged(PyObject* module, const Name* also) {
    for (const Original& o : originals) {
        // Only a method that names iceemdan_func as its further collaborator depends on it;
        // rebinding it leaves the default of the others alone.
        if (&o.name == &names::iceemdan_func) continue;
        if (!unchanged(module, o)) return false;
    }
    if (!also) return true;
    for (const Original& o : originals) {
        if (&o.name == also) return unchanged(module, o);
    }
    // A further collaborator absent from the table was never recorded, so it counts as changed.
    return false;
}

// The option's value, or nullptr when it is absent.
ref read_option(PyObject* options, const Name& key, Read read) {
    if (read == Read::get) return call(attr(options, names::get), key, Py_None);
    // Direct dict access bypasses `__missing__`, so reading a defaultdict adds no key to the
    // caller's options.
    if (PyDict_Check(options)) {
        PyObject* found = PyDict_GetItemWithError(options, key.object);
        if (!found && PyErr_Occurred()) throw_current();
        return found ? borrow(found) : none();
    }
    PyObject* found = PyObject_GetItem(options, key.object);
    if (found) return steal(found);
    // Only KeyError means absent; whatever else the mapping raises reaches the caller.
    if (!PyErr_ExceptionMatches(PyExc_KeyError)) throw_current();
    PyErr_Clear();
    return none();
}

// The match is exact: 'Native' fails, and a value that is not a string gets the same ValueError.
Engine engine_value(const char* function, PyObject* value) {
    if (PyUnicode_Check(value)) {
        if (PyUnicode_Compare(value, names::native.object) == 0) return Engine::native;
        if (PyUnicode_Compare(value, names::pyemd.object) == 0) return Engine::pyemd;
    }
    raise_two_lines(PyExc_ValueError, function, "选项 engine 只能是 'native' 或 'pyemd'，实际为 " + shown(value),
                    "option engine must be 'native' or 'pyemd', got " + shown(value));
}

}  // namespace

unsigned workers_value(const char* function, const Label& what, PyObject* value) {
    if (is_none(value)) return 0;
    if (!is_integer(value)) {
        raise_two_lines(PyExc_TypeError, function, std::string(what.zh) + " 应为整数或 None，实际为 " + shown(value),
                        std::string(what.en) + " must be an integer or None, got " + shown(value));
    }
    // An integer too large for long long, such as 2**70, sets `overflow` without a Python error,
    // so it gets the range message below rather than an OverflowError.
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(steal(PyNumber_Index(value)).ptr(), &overflow);
    if (n == -1 && PyErr_Occurred()) throw_current();
    if (overflow || n < 1 || n > static_cast<long long>(max_workers)) {
        const std::string range = std::to_string(max_workers);
        raise_two_lines(PyExc_ValueError, function,
                        std::string(what.zh) + " 应在 1 到 " + range + " 之间，实际为 " + shown(value),
                        std::string(what.en) + " must be from 1 to " + range + ", got " + shown(value));
    }
    return static_cast<unsigned>(n);
}

// A dict is read without side effects; another mapping is asked for the two
// keys only when the native engine is the default anyway, so that a call
// through rebound collaborators reads exactly the keys it read before.
Choice choose(PyObject* module, const char* function, PyObject* options, const Method& method) {
    const bool unchanged = collaborators_unchanged(module, method.also);
    const bool dict = PyDict_Check(options);
    // Here the two keys are not even looked up, so an engine or workers entry in such a mapping
    // has no effect.
    if (!dict && !unchanged) return {Engine::pyemd, 0};
    const Read how = dict ? Read::item : method.read;
    ref engine = read_option(options, names::engine, how);
    ref workers = read_option(options, names::workers, how);
    // With EMD rebound and a dict {'engine': 'native', 'workers': 4}, this gives pyemd, 4, false;
    // the next line turns the engine to native while `originals` stays false. Workers are
    // validated first, so their error wins when both values are bad.
    Choice c{unchanged ? Engine::native : Engine::pyemd, workers_value(function, workers_option, workers.ptr()), unchanged};
    if (!is_none(engine.ptr())) c.engine = engine_value(function, engine.ptr());
    return c;
}

void check_choice_keys(const char* function, PyObject* options) {
    if (is_none(options)) return;
    ref engine = read_option(options, names::engine, Read::item);
    if (!is_none(engine.ptr())) engine_value(function, engine.ptr());
    workers_value(function, workers_option, read_option(options, names::workers, Read::item).ptr());
    check_progress(function, read_option(options, names::progress, Read::item).ptr());
    check_client(function, read_option(options, names::client, Read::item).ptr());
}

// Only real bools pass: 0, 1 and numpy's bools raise TypeError.
void check_progress(const char* function, PyObject* value) {
    if (is_none(value) || PyBool_Check(value)) return;
    raise_two_lines(PyExc_TypeError, function, "选项 progress 应为 True、False 或 None，实际为 " + shown(value),
                    "option progress must be True, False or None, got " + shown(value));
}

void check_client(const char* function, PyObject* value) {
    if (is_none(value)) return;
    // Imported only once a client is given, so calls without one do not need dask.distributed.
    ref distributed = steal(PyImport_Import(names::distributed.object));
    if (check(PyObject_IsInstance(value, attr(distributed, names::Client).ptr()))) return;
    raise_two_lines(PyExc_TypeError, function, "选项 client 应为 dask.distributed.Client，实际为 " + shown(value),
                    "option client must be a dask.distributed.Client, got " + shown(value));
}

// Every name in the table must already be bound in the module, iceemdan_func included, which is
// why the set-up calls this after binding its functions.
void remember_collaborators(PyObject* module) {
    for (Original& o : originals) o.object.set(global(module, o.name));
    numpy_sum.set(attr(global(module, names::np), names::sum));
}

// Both must match: replacing np.sum on the same numpy module makes this false, although choose,
// which compares only the module object, still sees np as unchanged.
bool is_numpy_sum(PyObject* np, PyObject* sum) {
    for (const Original& o : originals) {
        if (&o.name == &names::np) return np == o.object.get() && sum == numpy_sum.get();
    }
    return false;
}

}  // namespace sifta::native
