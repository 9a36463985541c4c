// VMD: an adapter over vmdpy's VMD, with the fixed arguments tau = 0,
// DC = 0 and init = 1.
#include "capi/function.hpp"
#include "capi/lookup.hpp"
#include "capi/ops.hpp"
#include "decomposition/functions.hpp"
#include "decomposition/mode_count.hpp"
#include "decomposition/units.hpp"
#include "decomposition/validation.hpp"
#include "vocabulary/methods.hpp"
#include "vocabulary/names.hpp"

namespace sifta {
namespace {

// vmdpy drops the last sample of an odd-length signal; such a signal is
// decomposed with its last sample repeated and that column dropped again, so
// that every mode has one value per input sample.
ref even_length(PyObject* module, PyObject* data, Py_ssize_t m) {
    ref last = item(borrow(data), m - 1);
    ref tail = steal(PyList_New(0));
    check(PyList_Append(tail.ptr(), last.ptr()));
    ref parts = steal(PyTuple_Pack(2, data, tail.ptr()));
    return call(attr(global(module, names::np), names::concatenate), parts);
}

ref first_columns(const ref& modes, Py_ssize_t m) {
    ref all_rows = steal(PySlice_New(nullptr, nullptr, nullptr));
    ref stop = steal(PyLong_FromSsize_t(m));
    ref columns = steal(PySlice_New(nullptr, stop.ptr(), nullptr));
    ref index = steal(PyTuple_Pack(2, all_rows.ptr(), columns.ptr()));
    return item(modes.ptr(), index.ptr());
}

// The modes do not come sorted (their centre frequencies can cross while the
// solver runs), so they are ordered by final centre frequency, the last row of
// omega, highest first; equal frequencies keep the package's order.
ref by_descending_centre_frequency(PyObject* module, const ref& modes, const ref& omega) {
    ref np = global(module, names::np);
    ref final_centres = item(omega, -1);
    ref negated = steal(PyNumber_Negative(final_centres.ptr()));
    ref order = call_kw(attr(np, names::argsort), {{names::kind, names::stable}}, negated);
    return item(modes.ptr(), order.ptr());
}

// A flat signal has no band to find: K rows, the constant in the last one.
ref flat_modes(PyObject* module, const ref& x, const ref& K) {
    ref m = steal(PyLong_FromSsize_t(length(x)));
    ref shape = steal(PyTuple_Pack(2, K.ptr(), m.ptr()));
    ref rows = call(attr(global(module, names::np), names::zeros), shape);
    set_item(rows.ptr(), integer(-1).ptr(), x.ptr());
    return rows;
}

// vmdpy's updates square the spectrum, so an extreme amplitude is first
// brought into range by an exact power of two.
ref vmd(PyObject* module, const Args<2>& args) {
    auto [data, options] = args;
    ref x = checked_signal("vmd", names::data, data, min_signal_samples);
    const Method& chosen = method(names::m_VMD);
    check_function_options("vmd", chosen, options);
    OptionValues read(chosen);
    ref alpha = read_option("vmd", read, options, names::alpha);
    ref tau = real(0.0);
    ref K = read_option("vmd", read, options, names::K);
    ref DC = integer(0);
    ref init = integer(1);
    ref tol = read_option("vmd", read, options, names::tol);
    ref VMD = global(module, names::VMD);
    WorkingScale scale;
    ref f = into_safe_range(x, scale);
    if (is_none(K.ptr())) K = integer(estimate_mode_count(module, f.ptr(), PyFloat_AsDouble(alpha.ptr())));
    if (is_flat(x)) return flat_modes(module, x, K);

    const Py_ssize_t m = length(f);
    const bool odd = m % 2 == 1;
    ref signal = odd ? even_length(module, f.ptr(), m) : f;
    auto [modes, spectra, omega] = unpack<3>(call(VMD, signal, alpha, tau, K, DC, init, tol));
    ref sorted = by_descending_centre_frequency(module, modes, omega);
    return from_scale("vmd", odd ? first_columns(sorted, m) : sorted, scale);
}

const HelpLine vmd_help[] = {
    {4, "使用变分模态分解(VMD)方法对数据进行分解。"},
    {4, ""},
    {4, "参数:"},
    {4, "- data: 要分解的一维数据。"},
    {4, "- options: 一个包含VMD特定选项的字典,可选键值对包括:"},
    {6, "- 'alpha': 惩罚项的平衡参数,默认为2000。"},
    {6, "- 'tau': 噪声容限,通常设为0。"},
    {6, "- 'K': 分解模态数,默认为None(自动估计)。"},
    {6, "- 'tol': 收敛容限,默认为1e-6。"},
    {4, ""},
    {4, "返回值:"},
    {4, "- imf: 分解后的本征模态函数(IMF)。"},
};

}  // namespace

const Function vmd_function{names::vmd, {names::data, names::options}, vmd, help_text(vmd_help)};

}  // namespace sifta
