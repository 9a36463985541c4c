// pSiftaResult: the figures of pSifta or pSiftaandFFT drawn from a mode matrix
// the caller already has, returned instead of shown.
#include "capi/buffer.hpp"
#include "capi/error.hpp"
#include "capi/function.hpp"
#include "capi/lookup.hpp"
#include "capi/message.hpp"
#include "capi/ops.hpp"
#include "decomposition/dispatcher.hpp"
#include "decomposition/units.hpp"
#include "decomposition/validation.hpp"
#include "plotting/figures.hpp"
#include "plotting/functions.hpp"
#include "plotting/names.hpp"
#include "plotting/steps.hpp"
#include "vocabulary/methods.hpp"
#include "vocabulary/names.hpp"

#include <cmath>
#include <string>

namespace sifta {
namespace {

// The modes must be real, finite numbers: numpy would draw NaN as nothing and
// complex values as their real part, and fail on text in words of its own.
ref checked_values(const ref& modes, Py_ssize_t m) {
    ref np = numpy();
    const std::string kind = utf8(attr(attr(modes, names::dtype), names::kind));
    if (kind.size() != 1 || std::string("fiub").find(kind) == std::string::npos) {
        const std::string dtype = utf8(steal(PyObject_Str(attr(modes, names::dtype).ptr())));
        raise_two_lines(PyExc_TypeError, "pSiftaResult", "参数 imf 应为实数组成的模态矩阵，实际 dtype 为 " + dtype,
                        "argument imf must be a mode matrix of real numbers, got dtype " + dtype);
    }
    ref values =
        call_kw(attr(np, names::require),
                {{names::dtype, reinterpret_cast<PyObject*>(&PyFloat_Type)}, {names::requirements, names::CA}}, modes);
    double_buffer view(values.ptr());
    for (std::size_t i = 0; i < view.size(); ++i) {
        if (std::isfinite(view.data()[i])) continue;
        const std::size_t columns = static_cast<std::size_t>(m);
        const std::string at = "imf[" + std::to_string(i / columns) + ", " + std::to_string(i % columns) + "]";
        const std::string value = utf8(steal(PyObject_Repr(real(view.data()[i]).ptr())));
        raise_two_lines(PyExc_ValueError, "pSiftaResult", "参数 imf 的值应为有限值，" + at + " 为 " + value,
                        "argument imf must hold finite values, " + at + " is " + value);
    }
    return modes;
}

// imf as an array of n >= 1 rows of len(data) samples each, of finite real
// numbers. Checked before any figure: a vector would be drawn as one row per sample, and a single
// column would broadcast against the signal.
ref mode_matrix(PyObject* module, PyObject* data, PyObject* imf) {
    ref modes = call(attr(global(module, names::np), names::asarray), imf);
    ref shape = attr(modes, names::shape);
    const Py_ssize_t m = length(data);
    const bool fits = length(shape) == 2 && PyLong_AsSsize_t(item(shape, 0).ptr()) >= 1 &&
                      PyLong_AsSsize_t(item(shape, 1).ptr()) == m;
    if (fits) return checked_values(modes, m);
    if (PyErr_Occurred()) throw_current();
    const std::string got = utf8(steal(PyObject_Str(shape.ptr())));
    const std::string columns = std::to_string(m);
    const std::string message =
        "pSiftaResult: 参数 imf 应为 n×m 的模态矩阵（n ≥ 1 行，m = len(data) = " + columns + " 列），实际形状为 " +
        got + "\npSiftaResult: argument imf must be an n x m mode matrix (n >= 1 rows, m = len(data) = " + columns +
        " columns), got shape " + got;
    PyErr_SetObject(PyExc_ValueError, text(message).ptr());
    throw_current();
}

// What the last row of a result of that method is; a name that is no method
// keeps the front-ends' "Res".
LastRow last_row_of(PyObject* methodSel) {
    const Method* method = find_method(methodSel);
    if (!method) return LastRow::residual;
    const bool band = &method->name == &names::m_EWT || &method->name == &names::m_VMD;
    return band ? LastRow::mode : LastRow::trend;
}

ref pSiftaResult(PyObject* module, const Args<5>& args) {
    auto [given, FsOrT, methodSel, imf, andFFT] = args;
    // The signal and FsOrT pass the checks every entry point makes.
    ref signal = checked_signal("pSiftaResult", names::data, given, min_signal_samples);
    PyObject* data = signal.ptr();
    TimeAxis axis = time_axis(module, data, checked_FsOrT("pSiftaResult", FsOrT, length(signal)).ptr());
    const bool with_spectra = truth(borrow(andFFT));
    ref modes = mode_matrix(module, data, imf);
    ref reconError = reconstruction_error(module, data, modes, largest_magnitude(signal));

    const Style style{true, last_row_of(methodSel)};
    ref figures = with_spectra ? pSiftaandFFT_figures(module, methodSel, data, axis, modes, reconError, style)
                               : pSifta_figures(module, methodSel, data, axis.t, modes, reconError, style);
    lay_out_last(module);
    return figures;
}

const HelpLine pSiftaResult_help[] = {
    {4, "由已有的分解结果画图,不再分解:画出与pSifta或pSiftaandFFT相同的曲线,返回这些图而不显示。"},
    {4, "图的高度随行数增长;三维展开图每行一种颜色,图例在坐标轴之外;最后一行按其含义命名:EMD类方法为趋势,EWT与VMD为模态。"},
    {4, ""},
    {4, "参数:"},
    {4, "- data: 原始的一维数据。"},
    {4, "- FsOrT: 采样频率或采样时间向量。如果为采样频率,该变量输入单个值;如果为时间向量,该变量为与data相同长度的一维向量。如果未知采样频率,可设置为1。"},
    {4, "- methodSel: 分解方法的名称,用于图的标题,例如'EMD'。"},
    {4, "- imf: 已有的模态矩阵,n*m格式,其中n为模态数,m为data的数据点数,例如kSifta返回的imf;imf[-1,:]为残差。"},
    {4, "- andFFT: 为False(默认)时画pSifta的三张图(模态分解图、三维展开图、重构误差图);为True时画pSiftaandFFT的两张图(模态分解与频谱对照图、重构误差图)。"},
    {4, ""},
    {4, "返回值:"},
    {4, "- figures: 按绘制顺序排列的图(matplotlib Figure)的列表。图不显示也不关闭,可用fig.savefig(文件名, dpi=300)保存,用plt.close(fig)关闭。"},
    {4, "重构误差为data减去imf各行之和,与kSifta返回的reconError相同。"},
};

}  // namespace

const Function pSiftaResult_function{
    names::pSiftaResult,
    {names::data, names::FsOrT, names::methodSel, names::imf, {names::andFFT, Default::false_object}},
    pSiftaResult,
    help_text(pSiftaResult_help, page_links)};

}  // namespace sifta
