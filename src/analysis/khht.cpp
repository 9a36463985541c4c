// kHHT: the Hilbert spectrum, amplitude or energy binned on a frequency axis
// against time, summed over the modes.
#include "analysis/functions.hpp"
#include "analysis/names.hpp"
#include "analysis/options.hpp"
#include "analysis/spectrum.hpp"
#include "analysis/transform.hpp"
#include "capi/buffer.hpp"
#include "capi/function.hpp"
#include "capi/message.hpp"
#include "capi/numbers.hpp"
#include "capi/ops.hpp"
#include "decomposition/validation.hpp"
#include "engine/spectrum.hpp"
#include "native/arrays.hpp"
#include "plotting/names.hpp"
#include "vocabulary/names.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace sifta {
namespace analysis {
namespace {

using engine::FrequencyBins;

// A count of bins: a bin's index is a 32-bit integer; ten million bins are
// finer than any record resolves.
const Rule bin_count{Rule::Kind::real, 1, 1e7, false, false, "1 到 1e7 之间的整数", "an integer from 1 to 1e7"};

// Callers pass TypeError when the value could not be read as a vector of finite numbers, and
// ValueError when it could but breaks the option's own rule. Since this never returns, the code
// after a call may rely on the value being good.
[[noreturn]] void bad_option(PyObject* type, const char* function, const Name& key, const ref& value,
                             const char* need_zh, const char* need_en) {
    raise_two_lines(type, function, std::string("选项 ") + key.text + " 应为" + need_zh + "，实际为 " + shown(value.ptr()),
                    std::string("option ") + key.text + " must be " + need_en + ", got " + shown(value.ptr()));
}

// A 1-D array of finite doubles, or an empty handle when value is not one.
ref finite_vector(const ref& value) {
    ref np = numpy();
    ref array;
    try {
        array = call_kw(attr(np, names::asarray), {{names::dtype, reinterpret_cast<PyObject*>(&PyFloat_Type)}}, value);
    } catch (py_error& e) {
        // A failed conversion only means "not a vector", which the caller reports in the option's
        // own words. Other exceptions, such as a MemoryError, pass through.
        if (!e.matches(PyExc_TypeError) && !e.matches(PyExc_ValueError)) throw;
        return ref();
    }
    // The length of the shape is the number of dimensions. This has to come before
    // ascontiguousarray, which turns a scalar into a one-element array.
    if (length(attr(array, names::shape)) != 1) return ref();
    array = call(attr(np, names::ascontiguousarray), array);
    double_buffer v(array.ptr());
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (!std::isfinite(v.data()[i])) return ref();
    }
    return array;
}

// Copies the values out, so the result does not depend on the array or its buffer staying alive.
std::vector<double> values_of(const ref& array) {
    double_buffer v(array.ptr());
    return std::vector<double>(v.data(), v.data() + v.size());
}

bool strictly_increasing(const std::vector<double>& v) {
    for (std::size_t i = 1; i < v.size(); ++i) {
        // Written as a negated >, so equal neighbours fail and a NaN would too. Vectors of zero or
        // one value pass, so callers check the size themselves.
        if (!(v[i] > v[i - 1])) return false;
    }
    return true;
}

// freqLimits: a pair 0 <= low < high (low > 0 for log bins); by default 0
// (log: one cycle per record) to Nyquist.
std::pair<double, double> frequency_limits(const Name& function, const ref& options, const Sampling& s, std::size_t n,
                                           bool log) {
    ref value = option(function, options, names::freqLimits);
    // For dt = 0.01 and n = 1000 the record lasts 10 time units, so the limits are 0 to 50, or 0.1
    // to 50 for log bins, where 0 has no logarithm.
    if (is_none(value.ptr())) return {log ? 1 / (s.dt * static_cast<double>(n)) : 0.0, 0.5 / s.dt};
    ref pair = PyUnicode_Check(value.ptr()) ? ref() : finite_vector(value);
    std::vector<double> v = pair ? values_of(pair) : std::vector<double>();
    // The size is tested first because v is empty when the conversion failed, and v[0] and v[1]
    // must not be read then.
    if (v.size() != 2 || !(v[0] >= 0 && v[1] > v[0]) || (log && !(v[0] > 0))) {
        bad_option(pair ? PyExc_ValueError : PyExc_TypeError, function.text, names::freqLimits, value,
                   log ? "(low, high) 两个有限实数,0 < low < high(对数频率轴)" : "(low, high) 两个有限实数,0 <= low < high",
                   log ? "a pair (low, high) of finite numbers with 0 < low < high (log frequency axis)"
                       : "a pair (low, high) of finite numbers with 0 <= low < high");
    }
    return {v[0], v[1]};
}

// Takes either a number of bins or the bin edges themselves. An integer is a count; anything else
// has to convert to a vector of edges.
FrequencyBins frequency_bins(const Name& function, const ref& options, const Sampling& s, std::size_t n) {
    ref value = option(function, options, names::freqBins);
    // numpy's integer scalars are not Python ints, so they need the isinstance test to be taken as
    // a count.
    const bool count = PyLong_Check(value.ptr()) || PyBool_Check(value.ptr()) ||
                       check(PyObject_IsInstance(value.ptr(), attr(numpy(), names::integer).ptr()));
    // freqScale and freqLimits are read only in this branch, since explicit edges already fix both
    // the range and the spacing.
    if (count) {
        const bool log = choice(function, options, names::freqScale) == 1;
        // The range check precedes the cast to size_t below, where a negative count would wrap to
        // a huge one.
        check_value(function.text, names::freqBins, value.ptr(), bin_count);
        const auto [low, high] = frequency_limits(function, options, s, n, log);
        return FrequencyBins(low, high, static_cast<std::size_t>(as_long(value)),
                             log ? FrequencyBins::Spacing::logarithmic : FrequencyBins::Spacing::linear);
    }
    ref edges = PyUnicode_Check(value.ptr()) ? ref() : finite_vector(value);
    std::vector<double> v = edges ? values_of(edges) : std::vector<double>();
    // Two edges are the least that bound a bin: v edges make v.size() - 1 bins.
    if (v.size() < 2 || !strictly_increasing(v)) {
        bad_option(edges ? PyExc_ValueError : PyExc_TypeError, function.text, names::freqBins, value,
                   "不小于 1 的整数(箱数)或至少两个严格递增的有限频率边界",
                   "an integer of at least 1 (the number of bins) or at least two strictly increasing finite bin edges");
    }
    return FrequencyBins(std::move(v));
}

std::size_t time_block(const Name& function, const ref& options, std::size_t n) {
    ref value = option(function, options, names::timeBlock);
    // Rounds up, so there are at most image_columns blocks. If image_columns were 1000, 2500
    // samples would give blocks of 3 samples and 834 columns. The lower bound of 1 keeps the block
    // usable as a divisor.
    if (is_none(value.ptr())) return std::max<std::size_t>(1, (n + image_columns - 1) / image_columns);
    const Py_ssize_t block = PyNumber_AsSsize_t(value.ptr(), PyExc_OverflowError);
    // An integer too large for Py_ssize_t comes back as -1 with an error set. The error is
    // cleared, and the next line turns the -1 into n, so a huge block means the whole record, as
    // does any block longer than n.
    if (block == -1 && PyErr_Occurred()) PyErr_Clear();
    return block < 0 || static_cast<std::size_t>(block) > n ? n : static_cast<std::size_t>(block);
}

// The fraction of the largest cell below which cells are left out: 0 without a threshold.
double floor_fraction(const Name& function, const ref& options, bool energy) {
    ref value = option(function, options, names::threshold);
    if (is_none(value.ptr())) return 0;
    // The threshold is in dB: 20 gives 0.1 for amplitude and 0.01 for energy. Energy is amplitude
    // squared, so both stand for the same ratio.
    return std::pow(10.0, -PyFloat_AsDouble(value.ptr()) / (energy ? 10 : 20));
}

ref int64_array(const std::vector<std::int64_t>& values) {
    ref np = numpy();
    ref array = call_kw(attr(np, names::empty), {{names::dtype, attr(np, names::int64)}},
                        steal(PyLong_FromSize_t(values.size())));
    Py_buffer view;
    check(PyObject_GetBuffer(array.ptr(), &view, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS));
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (!values.empty()) std::memcpy(view.buf, values.data(), values.size() * sizeof(std::int64_t));
    PyBuffer_Release(&view);
    return array;
}

// How samples map to cells: block is the samples per time column, blocks the number of columns,
// energy selects squared amplitudes, and fraction is the cut-off relative to the largest cell,
// with 0 for none.
struct Layout {
    std::size_t block, blocks;
    bool energy;
    double fraction;
};

// Builds the full bins × blocks array. The modes are binned one after another and added into the
// same cells, which start at zero.
ref dense_spectrum(const Transformer& transform, const FrequencyBins& bins, const Layout& layout) {
    const std::size_t n = transform.samples();
    native::check_fits(bins.count(), layout.blocks);
    ref np = numpy();
    ref grid = call(attr(np, names::zeros), steal(Py_BuildValue("(nn)", static_cast<Py_ssize_t>(bins.count()),
                                                                static_cast<Py_ssize_t>(layout.blocks))));
    native::writable_doubles cells(grid.ptr());
    // Room for one mode's samples, reused for each row because add_to_grid has used them up before
    // the next row comes.
    std::vector<std::int32_t> bin(n);
    std::vector<double> value(n);
    each_transformed_row(transform, [&](std::size_t, const double* amplitude, const double* frequency) {
        engine::bin_samples(bins, amplitude, frequency, n, layout.energy, bin.data(), value.data());
        engine::add_to_grid(bin.data(), value.data(), n, layout.block, layout.blocks, cells.data());
    });
    // Runs after the last mode is added, since the largest cell is known only from the finished
    // sum.
    if (layout.fraction > 0) engine::clear_below(cells.data(), bins.count() * layout.blocks, layout.fraction);
    return grid;
}

// Keeps a bin and a value for each sample of every mode and no full grid, so its working memory
// grows with rows × n rather than with bins × blocks.
ref sparse_spectrum(const Transformer& transform, const FrequencyBins& bins, const Layout& layout) {
    const std::size_t n = transform.samples(), rows = transform.rows();
    std::vector<std::int32_t> bin(rows * n);
    std::vector<double> value(rows * n);
    each_transformed_row(transform, [&](std::size_t r, const double* amplitude, const double* frequency) {
        // Each row writes only its own stretch of n entries, starting at r * n.
        engine::bin_samples(bins, amplitude, frequency, n, layout.energy, bin.data() + r * n, value.data() + r * n);
    });
    engine::SparseColumns columns;
    // The count of 1 is one job over all modes together, not one mode: a cell sums samples from
    // different rows, so they cannot be handled separately.
    each_row(1, [&](std::size_t) {
        columns = engine::sparse_columns(bin.data(), value.data(), rows, n, layout.block, bins.count(), layout.fraction);
    });
    ref data = native::values_array(columns.data.data(), columns.data.size());
    // The order (data, indices, indptr) is the one csc_matrix expects. The tuple holds its own
    // references, so the temporary arrays may go at the end of the statement.
    ref parts = steal(PyTuple_Pack(3, data.ptr(), int64_array(columns.indices).ptr(), int64_array(columns.indptr).ptr()));
    // Without an explicit shape scipy would infer the number of rows from the largest index, and
    // empty bins at the top of the axis would be lost.
    ref shape =
        steal(Py_BuildValue("(nn)", static_cast<Py_ssize_t>(bins.count()), static_cast<Py_ssize_t>(layout.blocks)));
    ref sparse = steal(PyImport_Import(names::scipy_sparse.object));
    return call_kw(attr(sparse, names::csc_matrix), {{names::shape, shape}}, parts);
}

// The centre of each time block.
ref block_times(const Sampling& s, std::size_t n, const Layout& layout) {
    std::vector<double> t(layout.blocks);
    for (std::size_t b = 0; b < layout.blocks; ++b) {
        // The last block may be short, so its end is clamped to the record. With n = 10 and block
        // = 4 the blocks are 0–3, 4–7 and 8–9, centred at 1.5, 5.5 and 8.5 sample steps after the
        // start.
        const std::size_t first = b * layout.block, last = std::min(n, first + layout.block) - 1;
        t[b] = s.start + 0.5 * static_cast<double>(first + last) * s.dt;
    }
    return native::values_array(t.data(), t.size());
}

}  // namespace

// Shared by kHHT and pHilbert: function selects the option rows and the name shown in errors.
// Returns the tuple (spectrum, bin centres, block times), whose lengths agree because all three
// come from the same bins and layout.
ref hilbert_spectrum(const Name& function, const ref& modes, PyObject* FsOrT, const ref& options) {
    const Transformer transform = transformer(function, modes, FsOrT, options);
    const std::size_t n = transform.samples();
    const Sampling sampling = transform.sampling();
    const FrequencyBins bins = frequency_bins(function, options, sampling, n);
    Layout layout{};
    layout.energy = choice(function, options, names::quantity) == 1;
    layout.block = time_block(function, options, n);
    // Rounds up so that a short last block gets its own column: 10 samples in blocks of 4 make 3.
    layout.blocks = (n + layout.block - 1) / layout.block;
    layout.fraction = floor_fraction(function, options, layout.energy);
    // option_of is asked first, so a function that has no sparse option gets the dense grid
    // without the key being read.
    const bool sparse = option_of(function, names::sparse) && flag(function, options, names::sparse);

    ref spectrum = sparse ? sparse_spectrum(transform, bins, layout) : dense_spectrum(transform, bins, layout);
    const std::vector<double> centres = bins.centres();
    ref f = native::values_array(centres.data(), centres.size());
    return steal(PyTuple_Pack(3, spectrum.ptr(), f.ptr(), block_times(sampling, n, layout).ptr()));
}

}  // namespace analysis

namespace {

// The modes are checked before the options, so a bad matrix is reported first.
ref kHHT(PyObject*, const Args<3>& args) {
    auto [imf, FsOrT, given_options] = args;
    ref modes = analysis::checked_modes("kHHT", imf);
    ref options = analysis::options_of(names::kHHT, given_options);
    return analysis::hilbert_spectrum(names::kHHT, modes, FsOrT, options);
}

const HelpLine kHHT_help_intro[] = {
    {4, "希尔伯特谱(Hilbert-Huang谱):把各模态每个样本的瞬时幅值(或能量)按其瞬时频率归入频率箱、按其时刻归入时间块,对所有给出的行求和。"},
    {4, ""},
    {4, "参数:"},
    {4, "- imf: 模态矩阵,n*m格式,每行一个模态,例如kSifta返回的imf;一维数组视为一个模态。给出的每一行都计入谱中(若不要趋势项,请去掉imf的最后一行)。"},
    {4, "- FsOrT: 采样频率或采样时间向量(须等间隔,同kHilbert)。"},
    {4, "- options: 一个包含可设置参数的字典,可省略。"},
    {6, "- 'method', 'negativeFrequency': 瞬时频率的求法,同kHilbert。"},
};
// Separate from the intro because the descriptions made from the option table go between the two.
const HelpLine kHHT_help_rest[] = {
    {4, ""},
    {4, "返回值:"},
    {4, "- spectrum: 希尔伯特谱,形状为(len(f), len(t)),每个单元为落入该频率箱和时间块的样本值之和。"},
    {6, "边际谱为spectrum.sum(axis=1):各频率箱在整段记录上的幅值(或能量)之和;乘以1/Fs即为对时间的积分,除以m即为每个样本的平均值。"},
    {6, "取'energy'且不设阈值时,spectrum的总和等于频率落在范围内的所有样本幅值平方之和。"},
    {4, "- f: 各频率箱的中心,单位Hz(线性为两边界的平均,对数为几何平均)。"},
    {4, "- t: 各时间块的中心时刻。"},
};

}  // namespace

// options defaults to None, which options_of turns into an empty dict, so every option then takes
// its default.
const Function kHHT_function{
    names::kHHT,
    {names::imf, names::FsOrT, {names::options, Default::none_object}},
    kHHT,
    help_text(kHHT_help_intro, MadeLines{analysis::described_keys<names::kHHT>}, kHHT_help_rest, page_links)};

}  // namespace sifta
