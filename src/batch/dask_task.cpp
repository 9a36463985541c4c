/*
 * Finds the Dask task the current thread is running, if there is one, and reports whether it has
 * been cancelled. The constructor keeps the worker and the task's key; cancelled looks the key up
 * afresh each time.
 */
#include "batch/dask_task.hpp"

#include "batch/names.hpp"
#include "capi/error.hpp"
#include "capi/ops.hpp"
#include "vocabulary/names.hpp"

namespace sifta::batch {

namespace {

// distributed says "no worker here" or "no task in this thread" with these.
void not_in_a_task(PyObject* expected) {
    if (!PyErr_ExceptionMatches(expected)) throw_current();
    PyErr_Clear();
}

}  // namespace

dask_task::dask_task() {
    // This looks only among modules already loaded, so a process without distributed does not
    // import it here.
    PyObject* distributed = PyImport_GetModule(names::distributed.object);  // imported by every worker
    if (!distributed) {
        if (PyErr_Occurred()) throw_current();
        return;
    }
    PyObject* worker = PyObject_CallMethodNoArgs(steal(distributed).ptr(), names::get_worker.object);
    if (!worker) {
        not_in_a_task(PyExc_ValueError);
        return;
    }
    ref held = steal(worker);
    PyObject* key = PyObject_CallMethodNoArgs(worker, names::get_current_task.object);
    if (!key) {
        not_in_a_task(PyExc_KeyError);
        return;
    }
    // Both members are set only after both lookups succeed, so a null worker_ means no task.
    key_ = steal(key);
    worker_ = held;
}

bool dask_task::cancelled() const {
    if (!worker_) return false;
    ref tasks = attr(attr(worker_, names::state), names::tasks);
    ref task = call(attr(tasks, names::get), key_, Py_None);
    // A task gone from the worker's table counts as cancelled too.
    return is_none(task.ptr()) || equal(attr(task, names::state), names::cancelled);
}

}  // namespace sifta::batch
