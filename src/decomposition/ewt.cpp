// EWT: an adapter over ewtpy's EWT1D.
#include "capi/function.hpp"
#include "capi/lookup.hpp"
#include "capi/ops.hpp"
#include "decomposition/functions.hpp"
#include "decomposition/units.hpp"
#include "decomposition/validation.hpp"
#include "vocabulary/methods.hpp"
#include "vocabulary/names.hpp"

namespace sifta {
namespace {

// ewtpy 0.2 imports gaussian_filter from scipy.ndimage.filters on every call,
// which SciPy has deprecated since 1.8 and warns about each time. The filter
// (narrow: that message, from ewtpy) goes when an ewtpy release imports from
// scipy.ndimage; SciPy 2.0 removes the old namespace, and with it ewtpy 0.2.
// Added once, not scoped with catch_warnings, which would restore the filter
// list over changes other threads make meanwhile; not added again while it is
// there, since every change to the filters resets what "once" has shown.
void quiet_ewtpy_deprecation() {
    ref warnings = steal(PyImport_Import(names::warnings.object));
    ref filters = attr(warnings, names::filters);
    for (Py_ssize_t i = 0, n = length(filters); i < n; ++i) {
        ref pattern = item(item(filters, i), 1);
        if (!is_none(pattern.ptr()) && equal(attr(pattern, names::pattern), borrow(names::ewtpy_deprecation.object))) {
            return;
        }
    }
    call_kw(attr(warnings, names::filterwarnings),
            {{names::message, names::ewtpy_deprecation},
             {names::category, PyExc_DeprecationWarning},
             {names::module, names::ewtpy}},
            names::ignore);
}

// EWT1D gives one column per subband, lowest frequency first; the IMF matrix
// wants one row per mode, highest frequency first. One band is the signal
// itself; None leaves the count to ewtpy.
ref ewt(PyObject* module, const Args<2>& args) {
    auto [data, options] = args;
    ref x = checked_signal("ewt", names::data, data, min_signal_samples);
    const Method& chosen = method(names::m_EWT);
    check_function_options("ewt", chosen, options);
    OptionValues read(chosen);
    ref N = read_option("ewt", read, options, names::MaxNumIMFs);
    ref EWT1D = attr(global(module, names::ewtpy), names::EWT1D);
    if (equal(N, integer(1))) return single_row(x);
    WorkingScale scale;
    ref f = into_safe_range(x, scale);
    quiet_ewtpy_deprecation();
    auto [subbands, mfb, boundaries] = unpack<3>(is_none(N.ptr()) ? call(EWT1D, f) : call(EWT1D, f, N));
    return from_scale("ewt", reversed(attr(subbands, names::T)), scale);
}

const HelpLine ewt_help[] = {
    {4, "使用经验小波变换(EWT)方法对数据进行分解。"},
    {4, ""},
    {4, "参数:"},
    {4, "- data: 要分解的一维数据。"},
    {4, "- options: 一个包含EWT特定选项的字典,可选键值对包括:"},
    {6, "- 'N': 分解层数,默认为3。"},
    {4, ""},
    {4, "返回值:"},
    {4, "- imf: 分解后的本征模态函数(IMF)。"},
};

}  // namespace

const Function ewt_function{names::ewt, {names::data, names::options}, ewt, help_text(ewt_help)};

}  // namespace sifta
