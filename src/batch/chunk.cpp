// One chunk of a batch, decomposed in this process: the whole batch on one
// machine, or the part of it that a Dask worker was sent.
#include "batch/batch.hpp"
#include "batch/functions.hpp"
#include "batch/generator.hpp"
#include "batch/names.hpp"
#include "batch/progress.hpp"
#include "capi/error.hpp"
#include "capi/function.hpp"

#include <string>

namespace sifta::batch {

namespace {

std::string utf8(PyObject* s) {
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(s, &size);
    if (!data) throw_current();
    return std::string(data, static_cast<std::size_t>(size));
}

// The exception that reports signal `index` failing: of the cause's type when
// that type takes a message (else RuntimeError), with the index and the cause
// in its message and the cause chained to it. Interrupts and exits pass as
// they are.
[[noreturn]] void signal_failed(Py_ssize_t index, py_error&& cause) {
    if (!cause.matches(PyExc_Exception)) throw std::move(cause);
    ref value = cause.instance();
    ref type = borrow(reinterpret_cast<PyObject*>(Py_TYPE(value.ptr())));

    std::string cause_text = Py_TYPE(value.ptr())->tp_name;
    PyObject* described = PyObject_Str(value.ptr());
    if (described) {
        std::string s = utf8(steal(described).ptr());
        if (!s.empty()) cause_text += ": " + s;
    } else {
        PyErr_Clear();
    }
    const std::string i = std::to_string(index);
    ref message = text("kSiftaMany：第 " + i + " 个信号分解出错 / signal " + i + " failed: " + cause_text);

    ref error = pybind11::reinterpret_steal<ref>(PyObject_CallOneArg(type.ptr(), message.ptr()));
    if (!error || !PyObject_TypeCheck(error.ptr(), reinterpret_cast<PyTypeObject*>(type.ptr()))) {
        PyErr_Clear();
        error = steal(PyObject_CallOneArg(PyExc_RuntimeError, message.ptr()));
    }
    PyException_SetCause(error.ptr(), value.release().ptr());
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    throw_current();
}

// The Dask task that this thread runs, if it runs one. A batch given up by
// its caller (Ctrl-C, or another chunk's failure) cancels its chunks; a chunk
// already running notices at its next signal and stops, so that the worker
// is free again.
class dask_task {
public:
    dask_task() {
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
        key_ = steal(key);
        worker_ = held;
    }

    bool cancelled() const {
        if (!worker_) return false;
        ref tasks = attr(attr(worker_, names::state), names::tasks);
        ref task = call(attr(tasks, names::get), key_, Py_None);
        return is_none(task.ptr()) || equal(attr(task, names::state), names::cancelled);
    }

private:
    // distributed says "no worker here" or "no task in this thread" with these.
    static void not_in_a_task(PyObject* expected) {
        if (!PyErr_ExceptionMatches(expected)) throw_current();
        PyErr_Clear();
    }

    ref worker_;
    ref key_;
};

ref run_signals(PyObject* module, const ref& signals, PyObject* FsOrT, PyObject* methodSel, const ref& options,
                const ref& seeds, Py_ssize_t first, Progress* progress, const dask_task* task) {
    const Py_ssize_t n = length(signals);
    ref results = steal(PyList_New(0));
    generator_lease generator(module);
    for (Py_ssize_t j = 0; j < n; ++j) {
        check_signals();
        if (task && task->cancelled()) raise(PyExc_RuntimeError, "kSiftaMany: the batch was given up");
        generator.seed(item(seeds, j));
        ref result;
        try {
            result = call(global(module, names::kSifta), item(signals, j), FsOrT, methodSel, options);
        } catch (py_error& e) {
            signal_failed(first + j, std::move(e));
        }
        check(PyList_Append(results.ptr(), result.ptr()));
        if (progress) progress->advance(1);
    }
    generator.restore();
    return results;
}

}  // namespace

ref run_chunk(PyObject* module, const ref& signals, PyObject* FsOrT, PyObject* methodSel, const ref& options,
              const ref& seeds, Py_ssize_t first, Progress* progress) {
    return run_signals(module, signals, FsOrT, methodSel, options, seeds, first, progress, nullptr);
}

namespace {

Py_ssize_t index_value(PyObject* o) {
    Py_ssize_t v = PyNumber_AsSsize_t(o, PyExc_OverflowError);
    if (v == -1 && PyErr_Occurred()) throw_current();
    return v;
}

// What a Dask worker runs: the chunk's signals under their seeds.
ref kSiftaChunk(PyObject* module, const Args<6>& args) {
    auto [signal_list, FsOrT, methodSel, options, seed_list, first] = args;
    ref signals = steal(PySequence_List(signal_list));
    ref seeds = steal(PySequence_List(seed_list));
    if (length(seeds) != length(signals)) {
        raise(PyExc_ValueError, "_kSiftaChunk: %zd seeds for %zd signals", length(seeds), length(signals));
    }
    dask_task task;
    return run_signals(module, signals, FsOrT, methodSel, borrow(options), seeds, index_value(first), nullptr, &task);
}

}  // namespace

}  // namespace sifta::batch

namespace sifta {

const Function kSiftaChunk_function{
    names::kSiftaChunk,
    {names::signals, names::FsOrT, names::methodSel, names::options, names::seeds, names::first},
    batch::kSiftaChunk,
    no_help};

}  // namespace sifta
