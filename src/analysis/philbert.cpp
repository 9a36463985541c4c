// pHilbert: the figures of a Hilbert–Huang analysis drawn from a mode
// matrix: the time–frequency image, the marginal spectrum, each mode's
// instantaneous frequency beside its amplitude, and each mode's envelope
// spectrum. Returned, never shown.
#include "analysis/functions.hpp"
#include "analysis/names.hpp"
#include "analysis/options.hpp"
#include "analysis/spectrum.hpp"
#include "analysis/transform.hpp"
#include "capi/function.hpp"
#include "capi/lookup.hpp"
#include "capi/numbers.hpp"
#include "capi/ops.hpp"
#include "decomposition/dispatcher.hpp"
#include "decomposition/validation.hpp"
#include "native/arrays.hpp"
#include "plotting/names.hpp"
#include "plotting/steps.hpp"
#include "vocabulary/methods.hpp"
#include "vocabulary/names.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace sifta {
namespace {

// The image shows this many dB below its brightest cell.
constexpr double image_range_db = 80;

bool is_emd_family(const Method& method) { return &method.name != &names::m_EWT && &method.name != &names::m_VMD; }

// The rows the figures draw and their labels: the last row of an EMD-family
// matrix (the trend) only when asked, and always at least one row.
struct Drawn {
    ref modes;
    std::vector<ref> labels;
};

Drawn drawn_rows(const Method& method, const ref& modes, bool with_trend) {
    const std::size_t rows = static_cast<std::size_t>(length(modes));
    const bool trend = is_emd_family(method) && rows > 1;
    const std::size_t kept = trend && !with_trend ? rows - 1 : rows;
    Drawn d{analysis::row_block(modes, 0, kept), {}};
    for (std::size_t k = 1; k <= kept; ++k) {
        d.labels.push_back(trend && k == rows ? text(trend_label) : label("IMF ", steal(PyLong_FromSize_t(k))));
    }
    return d;
}

ref np_call(PyObject* module, const Name& f, const ref& a) { return call(attr(global(module, names::np), f), a); }

// The spectrum in dB below its brightest cell, floored at image_range_db.
ref decibels(PyObject* module, const ref& spectrum, bool energy) {
    const double factor = energy ? 10 : 20;
    ref top = np_call(module, names::max, spectrum);
    if (!truth(top)) return sub(mul(spectrum, integer(0)), real(image_range_db));
    ref floor = mul(top, real(std::pow(10.0, -image_range_db / factor)));
    ref relative = div(call(attr(global(module, names::np), names::maximum), spectrum, floor), top);
    return mul(real(factor), np_call(module, names::log10, relative));
}

ref spectrum_image(PyObject* module, PyObject* methodSel, const ref& spectrum, const ref& f, const ref& t, bool energy,
                   bool log) {
    auto [fig, ax] = unpack<2>(call_kw(pyplot(module, names::subplots), {{names::figsize, size(10, 6)}}));
    ref mesh = call_kw(attr(ax, names::pcolormesh),
                       {{names::shading, text("nearest")}, {names::vmin, real(-image_range_db)}, {names::vmax, real(0)}},
                       t, f, decibels(module, spectrum, energy));
    ref bar = call_kw(attr(fig, names::colorbar), {{names::ax, ax}}, mesh);
    call(attr(bar, names::set_label), text(energy ? "能量(dB)" : "幅值(dB)"));
    if (log) call(attr(ax, names::set_yscale), text("log"));
    call(attr(ax, names::set_xlabel), text("时间(s)"));
    call(attr(ax, names::set_ylabel), text("频率(Hz)"));
    call(attr(ax, names::set_title), title(methodSel, " 希尔伯特谱"));
    call(attr(fig, names::tight_layout));
    return fig;
}

// spectrum.sum(axis=1) * dt: the spectrum integrated over time.
ref marginal_figure(PyObject* module, PyObject* methodSel, const ref& spectrum, const ref& f, double dt, bool energy,
                    bool log) {
    auto [fig, ax] = unpack<2>(call_kw(pyplot(module, names::subplots), {{names::figsize, size(10, 4)}}));
    ref marginal = mul(call_kw(attr(spectrum, names::sum), {{names::axis, integer(1)}}), real(dt));
    call(attr(ax, names::plot), f, marginal);
    if (log) call(attr(ax, names::set_xscale), text("log"));
    call(attr(ax, names::set_xlabel), text("频率(Hz)"));
    call(attr(ax, names::set_ylabel), text(energy ? "能量 × 时间" : "幅值 × 时间"));
    call(attr(ax, names::set_title), title(methodSel, " 边际谱"));
    call(attr(fig, names::tight_layout));
    return fig;
}

// The height in inches of a figure of `rows` lanes: enough for 1 to 14 lanes to read.
double lanes_height(std::size_t rows) { return std::max(4.0, grown_height(static_cast<long>(rows), 1.3, 1.5)); }

// A figure of `rows` lanes and `columns` columns.
std::pair<ref, ref> lanes(PyObject* module, std::size_t rows, long columns, long width) {
    const double height = lanes_height(rows);
    ref made = call_kw(pyplot(module, names::subplots),
                       {{names::figsize, steal(Py_BuildValue("(ld)", width, height))},
                        {names::sharex, Py_True},
                        {names::squeeze, Py_False}},
                       steal(PyLong_FromSize_t(rows)), integer(columns));
    auto [fig, axs] = unpack<2>(made);
    return {fig, axs};
}

ref cell(const ref& axs, std::size_t r, long column) {
    ref key = steal(Py_BuildValue("(nl)", static_cast<Py_ssize_t>(r), column));
    return item(axs.ptr(), key.ptr());
}

// The frequency axis of a lane: the 1st to 99th percentile, so that the
// spikes where a mode's amplitude vanishes do not flatten the rest, and at
// least 2% of the frequency wide, so that the rounding of a steady tone is
// not drawn as its variation.
void frequency_limits(PyObject* module, const ref& ax, const ref& frequency) {
    ref bounds =
        call(attr(global(module, names::np), names::nanpercentile), frequency, steal(Py_BuildValue("(ii)", 1, 99)));
    const double low = as_double(item(bounds, 0)), high = as_double(item(bounds, 1));
    if (!std::isfinite(low) || !std::isfinite(high)) return;
    const double middle = 0.5 * (low + high);
    const double half = 0.5 * std::max({high - low, 0.02 * std::max(std::fabs(low), std::fabs(high)), 1e-9});
    call(attr(ax, names::set_ylim), real(middle - 1.2 * half), real(middle + 1.2 * half));
}

// The suptitle a sixth of an inch below the top, the lanes laid out below
// it: the same room at every height.
void lay_out_lanes(const ref& fig, double height, const ref& heading) {
    call_kw(attr(fig, names::suptitle), {{names::fontsize, integer(14)}, {names::y, real(1 - 0.17 / height)}}, heading);
    call(attr(fig, names::tight_layout));
    call_kw(attr(fig, names::subplots_adjust), {{names::top, real(1 - 0.6 / height)}});
}

ref frequency_lanes(PyObject* module, PyObject* methodSel, const Drawn& drawn, const ref& t, const ref& amplitude,
                    const ref& frequency) {
    const std::size_t rows = drawn.labels.size();
    auto [fig, axs] = lanes(module, rows, 2, 12);
    for (std::size_t r = 0; r < rows; ++r) {
        ref f = item(frequency, static_cast<Py_ssize_t>(r));
        call(attr(cell(axs, r, 0), names::plot), t, f);
        frequency_limits(module, cell(axs, r, 0), f);
        call(attr(cell(axs, r, 0), names::set_ylabel), add(drawn.labels[r], text(" (Hz)")));
        call(attr(cell(axs, r, 1), names::plot), t, item(amplitude, static_cast<Py_ssize_t>(r)));
    }
    call(attr(cell(axs, 0, 0), names::set_title), text("瞬时频率"));
    call(attr(cell(axs, 0, 1), names::set_title), text("瞬时幅值"));
    call(attr(cell(axs, rows - 1, 0), names::set_xlabel), text("时间(s)"));
    call(attr(cell(axs, rows - 1, 1), names::set_xlabel), text("时间(s)"));
    lay_out_lanes(fig, lanes_height(rows), title(methodSel, " 各模态瞬时频率与瞬时幅值"));
    return fig;
}

// The highest of the modes' mean frequencies (weighted by the squared
// amplitude): an envelope varies more slowly than its carrier, so its
// spectrum is drawn up to there.
double fastest_carrier(PyObject* module, const ref& amplitude, const ref& frequency) {
    ref np = global(module, names::np);
    ref weight = mul(amplitude, amplitude);
    auto row_sums = [&](const ref& v) { return call_kw(attr(np, names::nansum), {{names::axis, integer(1)}}, v); };
    ref mean = div(row_sums(mul(weight, frequency)), row_sums(weight));
    return as_double(call(attr(np, names::nanmax), mean));
}

// The magnitude spectrum of each mode's amplitude, its mean removed, scaled
// so that a sinusoidal modulation shows its own amplitude.
ref envelope_spectra(PyObject* module, PyObject* methodSel, const Drawn& drawn, const ref& amplitude,
                     const ref& frequency, double dt) {
    const std::size_t rows = drawn.labels.size();
    const Py_ssize_t n = PyLong_AsSsize_t(item(attr(amplitude, names::shape), 1).ptr());
    ref np = global(module, names::np);
    ref fft = attr(np, names::fft);
    ref f = call(attr(fft, names::rfftfreq), integer(static_cast<long>(n)), real(dt));
    auto [fig, axs] = lanes(module, rows, 1, 10);
    for (std::size_t r = 0; r < rows; ++r) {
        ref a = item(amplitude, static_cast<Py_ssize_t>(r));
        ref centred = sub(a, call(attr(a, names::mean)));
        ref magnitude =
            mul(call(attr(np, names::abs), call(attr(fft, names::rfft), centred)), real(2.0 / static_cast<double>(n)));
        call(attr(cell(axs, r, 0), names::plot), f, magnitude);
        call(attr(cell(axs, r, 0), names::set_ylabel), drawn.labels[r]);
    }
    call(attr(cell(axs, rows - 1, 0), names::set_xlabel), text("频率(Hz)"));
    const double top = fastest_carrier(module, amplitude, frequency);
    if (std::isfinite(top) && top > 0)
        call(attr(cell(axs, 0, 0), names::set_xlim), real(0), real(std::min(top, 0.5 / dt)));
    lay_out_lanes(fig, lanes_height(rows), title(methodSel, " 各模态包络谱"));
    return fig;
}

ref sample_times(const analysis::Sampling& s, std::size_t n) {
    std::vector<double> t(n);
    for (std::size_t i = 0; i < n; ++i) t[i] = s.start + static_cast<double>(i) * s.dt;
    return native::values_array(t.data(), n);
}

ref pHilbert(PyObject* module, const Args<5>& args) {
    auto [data, FsOrT, methodSel, imf, given_options] = args;
    const Method* method = find_method(methodSel);
    if (!method) invalid_method("pHilbert", methodSel);
    ref signal = checked_signal("pHilbert", names::data, data, 2);
    ref modes = analysis::checked_modes("pHilbert", imf);
    analysis::check_columns("pHilbert", modes, length(signal));
    ref options = analysis::options_of(names::pHilbert, given_options);
    const Drawn drawn = drawn_rows(*method, modes, analysis::flag(names::pHilbert, options, names::withTrend));
    const bool energy = analysis::choice(names::pHilbert, options, names::quantity) == 1;
    const bool log = analysis::choice(names::pHilbert, options, names::freqScale) == 1;

    const std::size_t n = static_cast<std::size_t>(length(signal));
    auto [spectrum, f, t] = unpack<3>(analysis::hilbert_spectrum(names::pHilbert, drawn.modes, FsOrT, options));
    const analysis::Transformer transform = analysis::transformer(names::pHilbert, drawn.modes, FsOrT, options);
    auto [amplitude, frequency, phase] = analysis::instantaneous(transform);
    const analysis::Sampling& sampling = transform.sampling();

    ref figures = steal(PyList_New(0));
    append(figures, spectrum_image(module, methodSel, spectrum, f, t, energy, log));
    append(figures, marginal_figure(module, methodSel, spectrum, f, sampling.dt, energy, log));
    append(figures, frequency_lanes(module, methodSel, drawn, sample_times(sampling, n), amplitude, frequency));
    append(figures, envelope_spectra(module, methodSel, drawn, amplitude, frequency, sampling.dt));
    return figures;
}

const HelpLine pHilbert_help_intro[] = {
    {4, "由已有的分解结果画希尔伯特-黄分析图,返回这些图而不显示。"},
    {4, ""},
    {4, "参数:"},
    {4, "- data: 原始的一维数据。"},
    {4, "- FsOrT: 采样频率或采样时间向量(须等间隔,同kHilbert)。"},
    {4, "- methodSel: 得到imf的分解方法,可选值为'EMD','EEMD','CEEMD','CEEMDAN','ICEEMDAN','EWT','VMD',用于图的标题,并决定最后一行是否为趋势项。"},
    {4, "- imf: 已有的模态矩阵,n*m格式,m = len(data),例如kSifta返回的imf。"},
    {4, "- options: 一个包含可设置参数的字典,可省略。"},
};
const HelpLine pHilbert_help_rest[] = {
    {6, "- 'method', 'negativeFrequency': 瞬时频率的求法,同kHilbert。"},
    {6, "- 'freqBins', 'freqScale', 'freqLimits', 'quantity', 'threshold', 'timeBlock': 希尔伯特谱的设置,同kHHT;'timeBlock'默认使时频图约有1000列。"},
    {4, ""},
    {4, "返回值:"},
    {4, "- figures: 按绘制顺序排列的四张图(matplotlib Figure)的列表:"},
    {6, "时频图(希尔伯特谱,色标单位dB,相对最亮单元,显示80 dB);边际谱(spectrum.sum(axis=1)/Fs,即谱对时间的积分);"},
    {6, "各模态瞬时频率(左)与瞬时幅值(右)逐行对照图;各模态包络谱(瞬时幅值去均值后的幅值谱,可用于寻找轴承故障特征频率)。"},
    {4, "图不显示也不关闭,可用fig.savefig(文件名, dpi=300)保存,用plt.close(fig)关闭。"},
};

}  // namespace

const Function pHilbert_function{
    names::pHilbert,
    {names::data, names::FsOrT, names::methodSel, names::imf, {names::options, Default::none_object}},
    pHilbert,
    help_text(pHilbert_help_intro, MadeLines{analysis::described_keys<names::pHilbert>}, pHilbert_help_rest, page_links)};

}  // namespace sifta
