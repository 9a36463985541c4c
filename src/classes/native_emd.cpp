// NativeEMD: PyEMD's EMD interface over the native engine.
#include "classes/native_classes.hpp"

#include "capi/error.hpp"
#include "capi/ops.hpp"
#include "classes/emd_options.hpp"
#include "classes/instance.hpp"
#include "classes/names.hpp"
#include "native/arrays.hpp"
#include "native/run_released.hpp"
#include "native/signal.hpp"
#include "vocabulary/names.hpp"

#include <utility>

namespace sifta::classes {
namespace {

// EMD(spline_kind='cubic', nbsym=2, **kwargs), plus workers (unused: one
// signal is sifted on one thread).
int init(PyObject* self, PyObject* args, PyObject* kwargs) {
    return boundary_status([&] {
        static const char* keywords[] = {"spline_kind", "nbsym", nullptr};
        ref rest = steal(kwargs ? PyDict_Copy(kwargs) : PyDict_New());
        ref named = steal(PyDict_New());
        for (const char* k : {"spline_kind", "nbsym"}) {
            PyObject* v = PyDict_GetItemString(rest.ptr(), k);
            if (!v) continue;
            check(PyDict_SetItemString(named.ptr(), k, v));
            check(PyDict_DelItemString(rest.ptr(), k));
        }
        PyObject* spline_kind = names::cubic.object;
        PyObject* nbsym = integer(2).release().ptr();
        ref held_nbsym = steal(nbsym);
        if (!PyArg_ParseTupleAndKeywords(args, named.ptr(), "|OO:NativeEMD", const_cast<char**>(keywords), &spline_kind,
                                         &nbsym)) {
            throw_current();
        }
        init_emd_options(self, spline_kind, nbsym, rest.ptr());
        set(self, names::workers, keyword(rest.ptr(), names::workers, none()));
        set(self, names::imfs, Py_None);
        set(self, names::residue, Py_None);
    });
}

// The modes and the residue kept as views of one array, the residue its
// last row. The rows returned are all of it when the residue is a row, else
// another view of the modes (PyEMD returns another array than its imfs).
ref keep_modes(PyObject* self, engine::Stack&& stack) {
    const auto modes = static_cast<Py_ssize_t>(stack.imf_count());
    const bool residue_is_row = stack.residue_is_row;
    ref all = native::rows_array(std::move(stack.rows));
    ref first = steal(PySlice_New(nullptr, steal(PyLong_FromSsize_t(modes)).ptr(), nullptr));
    ref imfs = item(all.ptr(), first.ptr());
    set(self, names::imfs, imfs);
    set(self, names::residue, item(all, modes));
    return residue_is_row ? all : item(all.ptr(), first.ptr());
}

// emd(S, T=None, max_imf=-1): the rows; the modes and the residue kept for
// get_imfs_and_residue().
PyObject* emd(PyObject* self, PyObject* args, PyObject* kwargs) {
    return boundary([&]() -> ref {
        static const char* keywords[] = {"S", "T", "max_imf", nullptr};
        PyObject* S = nullptr;
        PyObject* T = Py_None;
        PyObject* max_imf = nullptr;
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|OO:emd", const_cast<char**>(keywords), &S, &T, &max_imf)) {
            throw_current();
        }
        native::Signal signal(S, T);
        const long limit = max_imf ? native::max_imf_value(max_imf) : -1;
        const engine::EmdOptions options = read_emd_options(self);
        const bool parabol = options.extrema_detection == engine::ExtremaDetection::parabol;
        const std::vector<double> times = parabol ? native::normalised_times(T) : std::vector<double>();
        engine::Stack stack;
        native::run_released([&](const engine::StopFlag& stop) {
            stack = engine::Emd(options).decompose_stacked(signal.data(), signal.size(), limit, stop,
                                                           times.empty() ? nullptr : times.data());
        });
        return keep_modes(self, std::move(stack));
    });
}

PyObject* get_imfs_and_residue(PyObject* self, PyObject*) {
    return boundary([&]() -> ref { return imfs_and(self, names::imfs, names::residue); });
}

// The trend is the residue unless that is all close to zero; then it is the
// last mode.
PyObject* get_imfs_and_trend(PyObject* self, PyObject*) {
    return boundary([&]() -> ref {
        auto [imfs, residue] = unpack<2>(imfs_and(self, names::imfs, names::residue));
        ref np = native::numpy();
        if (!truth(call(attr(np, names::allclose), residue, integer(0))))
            return steal(PyTuple_Pack(2, imfs.ptr(), residue.ptr()));
        ref last = steal(PySlice_New(nullptr, integer(-1).ptr(), nullptr));
        ref modes = call(attr(item(imfs.ptr(), last.ptr()), names::copy));
        ref trend = call(attr(item(imfs, -1), names::copy));
        return steal(PyTuple_Pack(2, modes.ptr(), trend.ptr()));
    });
}

PyObject* call_emd(PyObject* self, PyObject* args, PyObject* kwargs) {
    return boundary([&]() -> ref { return steal(PyObject_Call(attr(self, names::emd).ptr(), args, kwargs)); });
}

PyMethodDef methods[] = {
    {"emd", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(emd)), METH_VARARGS | METH_KEYWORDS,
     "emd($self, /, S, T=None, max_imf=-1)\n--\n\n"
     "经验模态分解：返回各本征模态函数，残差（若不近于零）在最后一行。\n"
     "Empirical mode decomposition of S: the IMFs, the residue (unless all close to zero) as the last row."},
    {"get_imfs_and_residue", get_imfs_and_residue, METH_NOARGS,
     "get_imfs_and_residue($self, /)\n--\n\n上次分解的模态与残差。\nThe IMFs and the residue of the last run."},
    {"get_imfs_and_trend", get_imfs_and_trend, METH_NOARGS,
     "get_imfs_and_trend($self, /)\n--\n\n上次分解的模态与趋势项。\nThe IMFs and the trend of the last run."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef dict_only[] = {instance_dict, {nullptr, nullptr, nullptr, nullptr, nullptr}};

}  // namespace

ref imfs_and(PyObject* self, const Name& modes, const Name& residue) {
    ref m = get(self, modes);
    ref r = get(self, residue);
    if (is_none(m.ptr()) || is_none(r.ptr())) {
        raise(PyExc_ValueError, "No IMF found. Please, run EMD method or its variant first.");
    }
    return steal(PyTuple_Pack(2, m.ptr(), r.ptr()));
}

ref make_native_emd(PyObject* module) {
    return make_type(module, "funSifta.NativeEMD",
                     "NativeEMD(spline_kind='cubic', nbsym=2, **kwargs)\n--\n\n"
                     "原生引擎上的经验模态分解，调用方式与 PyEMD 的 EMD 相同。\n"
                     "Empirical mode decomposition on the native engine, called as PyEMD's EMD is: the same options\n"
                     "(std_thr, svar_thr, energy_ratio_thr, total_power_thr, range_thr, MAX_ITERATION, FIXE, FIXE_H,\n"
                     "nbsym), the same results; the GIL is released while it sifts.",
                     methods, dict_only, call_emd, init);
}

}  // namespace sifta::classes
