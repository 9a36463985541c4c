// NativeEMD: PyEMD's EMD interface over the native engine.
#include "classes/native_classes.hpp"

#include "capi/binder.hpp"
#include "capi/error.hpp"
#include "capi/function.hpp"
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

// EMD(spline_kind='cubic', nbsym=2, **kwargs).
const Signature init_signature =
    make_signature(names::NativeEMD, {{names::spline_kind, Default::unset}, {names::nbsym, Default::unset}});

void set_attributes(PyObject* self, PyObject* args, PyObject* kwargs) {
    const ConstructorArgs a(init_signature, args, kwargs);
    init_emd_options(self, a.value_or(0, borrow(names::cubic.object)).ptr(), a.value_or(1, integer(2)).ptr(),
                     a.rest().ptr());
    set(self, names::imfs, Py_None);
    set(self, names::residue, Py_None);
}

// The dictionary of a NativeEMD() with no arguments, made once the long way.
PyObject* defaults() {
    static process_ref dict;
    if (!dict) {
        ref probe = steal(PyType_GenericAlloc(reinterpret_cast<PyTypeObject*>(native_emd_type()), 0));
        set_attributes(probe.ptr(), steal(PyTuple_New(0)).ptr(), nullptr);
        dict.set(steal(PyDict_Copy(reinterpret_cast<Instance*>(probe.ptr())->dict)));
    }
    return dict.get();
}

// A fresh instance given no arguments takes the defaults in one go: what
// setting its attributes one by one would leave.
int init(PyObject* self, PyObject* args, PyObject* kwargs) {
    return boundary_status([&] {
        const bool no_arguments = PyTuple_GET_SIZE(args) == 0 && (!kwargs || PyDict_GET_SIZE(kwargs) == 0);
        if (no_arguments && emd_attributes().fresh(self)) {
            PlainAttributes::put_all(self, defaults());
        } else {
            set_attributes(self, args, kwargs);
        }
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
    emd_attributes().set(self, names::imfs, imfs.ptr());
    emd_attributes().set(self, names::residue, item(all, modes).ptr());
    return residue_is_row ? all : item(all.ptr(), first.ptr());
}

// PyEMD sifts in the signal's dtype (its DTYPE follows S): float32 stays
// float32. A signal the engine reads as it is is a float64 array already.
bool is_float32(PyObject* S, const native::Signal& signal) {
    if (signal.array().ptr() == S || !PyObject_HasAttr(S, names::dtype.object)) return false;
    return equal(attr(S, names::dtype), numpy_float(true));
}

// emd(S, T=None, max_imf=-1): the rows; the modes and the residue kept for
// get_imfs_and_residue().
ref emd(PyObject* self, const Args<3>& args) {
    auto [S, T, max_imf] = args;
    native::Signal signal(S, T);
    const long limit = native::max_imf_value(max_imf);
    engine::EmdOptions options = read_emd_options(self);
    options.single = is_float32(S, signal);
    const bool parabol = options.extrema_detection == engine::ExtremaDetection::parabol;
    const std::vector<double> times = parabol ? native::normalised_times(T) : std::vector<double>();
    engine::Stack stack;
    native::run_released([&](const engine::StopFlag& stop) {
        stack = engine::ThreadEmd(options, signal.size())
                    ->decompose_stacked(signal.data(), signal.size(), limit, stop, times.empty() ? nullptr : times.data());
    });
    // PyEMD's DTYPE follows the signal it sifted.
    emd_attributes().set(self, names::DTYPE, numpy_float(options.single));
    return keep_modes(self, std::move(stack));
}

const HelpLine emd_help[] = {
    {4, "经验模态分解：返回各本征模态函数，残差（若不近于零）在最后一行；参数与结果同 PyEMD 的 EMD.emd。"},
    {4, "Empirical mode decomposition of S: the IMFs, the residue (unless all close to zero) as the last row;"},
    {4, "the arguments and the result are those of PyEMD's EMD.emd."},
    {4, "- S: 信号 / the signal (1-D)."},
    {4, "- T: 样本的时刻：parabol 极值检测用它，否则只检查长度 / the samples' times: parabol extrema use them,"},
    {6, "other detections check their length only."},
    {4, "- max_imf: 最多的模态数，-1 不限 / the most IMFs, -1 for no limit."},
};
const Parameter run_parameters[] = {names::S, {names::T, Default::none_object}, {names::max_imf, Default::minus_one}};
const Function emd_method{names::emd, run_parameters, emd, help_text(emd_help)};

// Through the attribute, so that a subclass's emd() is the one called.
ref call_emd(PyObject* self, const Args<3>& args) {
    auto [S, T, max_imf] = args;
    PyObject* const stack[] = {self, S, T, max_imf};
    return steal(PyObject_VectorcallMethod(names::emd.object, stack, 4, nullptr));
}
const HelpLine call_help[] = {
    {4, "同 emd(S, T, max_imf) / The same as emd(S, T, max_imf)."},
};
const Function call_method{names::dunder_call, run_parameters, call_emd, help_text(call_help)};

PyObject* call_slot(PyObject* self, PyObject* args, PyObject* kwargs) {
    return boundary([&] { return call_with_tuple(call_method, self, args, kwargs); });
}

PyObject* get_imfs_and_residue(PyObject* self, PyObject*) {
    return boundary([&]() -> ref { return imfs_and(self, names::imfs, names::residue); });
}

// The trend is the residue unless that is all close to zero; then it is the
// last mode.
PyObject* get_imfs_and_trend(PyObject* self, PyObject*) {
    return boundary([&]() -> ref {
        auto [imfs, residue] = unpack<2>(imfs_and(self, names::imfs, names::residue));
        ref np = sifta::numpy();
        if (!truth(call(attr(np, names::allclose), residue, integer(0))))
            return steal(PyTuple_Pack(2, imfs.ptr(), residue.ptr()));
        ref last = steal(PySlice_New(nullptr, integer(-1).ptr(), nullptr));
        ref modes = call(attr(item(imfs.ptr(), last.ptr()), names::copy));
        ref trend = call(attr(item(imfs, -1), names::copy));
        return steal(PyTuple_Pack(2, modes.ptr(), trend.ptr()));
    });
}

PyMethodDef* methods() {
    static PyMethodDef* const table = method_table(
        {{emd_method, entry<emd_method>, 0}, {call_method, entry<call_method>, METH_COEXIST}},
        {{"get_imfs_and_residue", get_imfs_and_residue, METH_NOARGS,
          "get_imfs_and_residue($self, /)\n--\n\n上次分解的模态与残差。\nThe IMFs and the residue of the last run."},
         {"get_imfs_and_trend", get_imfs_and_trend, METH_NOARGS,
          "get_imfs_and_trend($self, /)\n--\n\n上次分解的模态与趋势项。\nThe IMFs and the trend of the last run."}});
    return table;
}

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
                     methods(), dict_only, call_slot, init);
}

}  // namespace sifta::classes
