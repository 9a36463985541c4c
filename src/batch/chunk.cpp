// One chunk of a batch, decomposed in this process: the whole batch on one
// machine, or the part of it that a Dask worker was sent.
#include "batch/batch.hpp"
#include "batch/dask_task.hpp"
#include "batch/functions.hpp"
#include "batch/generator.hpp"
#include "batch/names.hpp"
#include "batch/native_batch.hpp"
#include "batch/progress.hpp"
#include "batch/transfer.hpp"
#include "capi/error.hpp"
#include "capi/function.hpp"
#include "capi/numbers.hpp"
#include "capi/ops.hpp"
#include "vocabulary/methods.hpp"

#include <string>

namespace sifta::batch {

// The exception that reports signal `index` failing: of the cause's type when
// that type takes a message (else RuntimeError), with the index and the cause
// in its message and the cause chained to it. Interrupts and exits pass as
// they are.
void signal_failed(Py_ssize_t index, py_error&& cause) {
    if (!cause.matches(PyExc_Exception)) throw std::move(cause);
    ref value = cause.instance();
    ref type = borrow(reinterpret_cast<PyObject*>(Py_TYPE(value.ptr())));

    std::string cause_text = Py_TYPE(value.ptr())->tp_name;
    PyObject* described = PyObject_Str(value.ptr());
    if (described) {
        std::string s = utf8(steal(described));
        if (!s.empty()) cause_text += ": " + s;
    } else {
        PyErr_Clear();
    }
    const std::string i = std::to_string(index);
    ref message = text("kSiftaMany: 第 " + i + " 个信号分解出错 / signal " + i + " failed: " + cause_text);

    ref error = pybind11::reinterpret_steal<ref>(PyObject_CallOneArg(type.ptr(), message.ptr()));
    if (!error || !PyObject_TypeCheck(error.ptr(), reinterpret_cast<PyTypeObject*>(type.ptr()))) {
        PyErr_Clear();
        error = steal(PyObject_CallOneArg(PyExc_RuntimeError, message.ptr()));
    }
    PyException_SetCause(error.ptr(), value.release().ptr());
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    throw_current();
}

namespace {

ref run_signals(PyObject* module, const ref& signals, PyObject* FsOrT, PyObject* methodSel, const ref& options,
                const ref& seeds, Py_ssize_t first, ProgressBar* progress, const dask_task* task) {
    const Py_ssize_t n = length(signals);
    ref results = steal(PyList_New(0));
    generator_lease generator(module);
    for (Py_ssize_t j = 0; j < n; ++j) {
        check_signals();
        if (task && task->cancelled()) raise(PyExc_RuntimeError, "kSiftaMany: the batch was given up");
        ref result =
            decompose_one(module, generator, item(signals, j), FsOrT, methodSel, options, item(seeds, j), first + j);
        check(PyList_Append(results.ptr(), result.ptr()));
        if (progress) progress->advance(1);
    }
    generator.restore();
    return results;
}

ref run(PyObject* module, const ref& signals, PyObject* FsOrT, PyObject* methodSel, const ref& options,
        const ref& seeds, Py_ssize_t first, long workers, ProgressBar* progress, const dask_task* task) {
    const Method* method = find_method(methodSel);
    if (method) {
        if (auto native = native_run(module, *method, options.ptr())) {
            return run_native(module, *native, signals, FsOrT, methodSel, options, seeds, first,
                              static_cast<unsigned>(workers), progress, task);
        }
    }
    return run_signals(module, signals, FsOrT, methodSel, options, seeds, first, progress, task);
}

}  // namespace

ref decompose_one(PyObject* module, generator_lease& generator, const ref& signal, PyObject* FsOrT, PyObject* methodSel,
                  const ref& options, const ref& seed, Py_ssize_t index) {
    generator.seed(seed);
    try {
        return call(global(module, names::kSifta), signal, FsOrT, methodSel, options);
    } catch (py_error& e) {
        signal_failed(index, std::move(e));
    }
}

ref run_chunk(PyObject* module, const ref& signals, PyObject* FsOrT, PyObject* methodSel, const ref& options,
              const ref& seeds, Py_ssize_t first, long workers, ProgressBar* progress) {
    return run(module, signals, FsOrT, methodSel, options, seeds, first, workers, progress, nullptr);
}

namespace {

// What a Dask worker runs: the chunk's signals under their seeds, with the
// batch's options ('workers' the threads of this chunk).
ref kSiftaChunk(PyObject* module, const Args<6>& args) {
    auto [signal_list, FsOrT, methodSel, batch_options, seed_list, first] = args;
    const Settings settings = read_settings(batch_options);
    ref signals = steal(PySequence_List(signal_list));
    ref seeds = steal(PySequence_List(seed_list));
    if (length(seeds) != length(signals)) {
        raise(PyExc_ValueError, "_kSiftaChunk: %zd seeds for %zd signals", length(seeds), length(signals));
    }
    dask_task task;
    return pack_results(run(module, signals, FsOrT, methodSel, settings.signal_options, seeds, as_ssize(first),
                            settings.workers, nullptr, &task));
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
