#include "batch/progress.hpp"

#include "batch/batch.hpp"
#include "batch/names.hpp"
#include "capi/error.hpp"
#include "vocabulary/names.hpp"

#include <cstring>

namespace sifta::batch {

namespace {
// A batch expected to run longer than this in all gets a bar by default.
constexpr double watched_duration = 3.0;
}  // namespace

ProgressBar::ProgressBar(PyObject* module, PyObject* setting, Py_ssize_t total)
    : module_(module), total_(total), undecided_(is_none(setting)) {
    if (total_ == 0) {
        undecided_ = false;
    } else if (undecided_) {
        undecided_ = watched();
        if (undecided_) started_ = now(module_);
    } else if (setting == Py_True) {
        open();
    }
}

ProgressBar::~ProgressBar() {
    if (!bar_) return;
    // Closing may run while an exception unwinds; a failure here must not replace it.
    try {
        close();
    } catch (py_error& e) {
        e.restore();
        PyErr_WriteUnraisable(nullptr);
    }
}

void ProgressBar::open() {
    // tqdm.auto draws a widget in a notebook and text on a terminal. Without
    // ipywidgets it warns (TqdmWarning) that it draws text in the notebook:
    // then text it is, from tqdm.std, and no warning.
    ref importlib_util = steal(PyImport_Import(names::importlib_util.object));
    const bool widgets = !is_none(call(attr(importlib_util, names::find_spec), names::ipywidgets).ptr());
    ref tqdm_module = steal(PyImport_Import((widgets ? names::tqdm_auto : names::tqdm_std).object));
    ref tqdm_class = attr(tqdm_module, names::tqdm);
    bar_ = call_kw(tqdm_class, {{names::total, steal(PyLong_FromSsize_t(total_))},
                                {names::initial, steal(PyLong_FromSsize_t(done_))},
                                {names::desc, names::kSiftaMany},
                                {names::unit, text("信号")}});
}

bool ProgressBar::watched() const {
    PyObject* stream = PySys_GetObject("stderr");  // borrowed
    if (!stream || is_none(stream)) return false;
    const char* stream_module = nullptr;
    ref type_module = steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(stream)), "__module__"));
    if (PyUnicode_Check(type_module.ptr())) stream_module = PyUnicode_AsUTF8(type_module.ptr());
    if (stream_module && std::strncmp(stream_module, "ipykernel", 9) == 0) return true;
    PyObject* tty = PyObject_CallMethodNoArgs(stream, names::isatty.object);
    if (!tty) {  // a stream without isatty is no terminal
        PyErr_Clear();
        return false;
    }
    return truth(steal(tty));
}

void ProgressBar::advance(Py_ssize_t done) {
    done_ += done;
    if (bar_) {
        call(attr(bar_, names::update), steal(PyLong_FromSsize_t(done)));
        return;
    }
    if (!undecided_ || done_ == 0 || done_ >= total_) return;
    const double elapsed = now(module_) - started_;
    if (elapsed * static_cast<double>(total_) / static_cast<double>(done_) > watched_duration) {
        undecided_ = false;
        open();
    }
}

void ProgressBar::close() {
    if (!bar_) return;
    ref bar = std::move(bar_);
    bar_ = ref();
    call(attr(bar, names::close));
}

}  // namespace sifta::batch
