// kModeStats: the numbers reported for each mode, and the orthogonality of
// the whole decomposition.
#include "analysis/functions.hpp"
#include "analysis/names.hpp"
#include "analysis/transform.hpp"
#include "capi/buffer.hpp"
#include "capi/function.hpp"
#include "capi/ops.hpp"
#include "decomposition/validation.hpp"
#include "engine/mode_stats.hpp"
#include "native/arrays.hpp"
#include "plotting/names.hpp"
#include "vocabulary/names.hpp"

#include <algorithm>
#include <vector>

namespace sifta {
namespace {

// One entry per mode in each vector, all sized up front so the passes below can write by row
// index. orthogonality is a single number for the whole matrix.
struct Table {
    std::vector<double> mean_frequency, energy, share, correlation, kurtosis;
    double orthogonality = 0;

    explicit Table(std::size_t rows)
        : mean_frequency(rows), energy(rows), share(rows), correlation(rows), kurtosis(rows) {}
};

// Fills only mean_frequency, the one column that needs the transform; moments fills the rest from
// the samples themselves.
void mean_frequencies(const analysis::Transformer& transform, Table& table) {
    const std::size_t n = transform.samples();
    analysis::each_transformed_row(transform, [&](std::size_t r, const double* amplitude, const double* frequency) {
        table.mean_frequency[r] = engine::weighted_mean_frequency(amplitude, frequency, n);
    });
}

// modes holds the rows one after another, n samples each, and signal must have n samples as well.
void moments(const double* modes, const double* signal, std::size_t rows, std::size_t n, Table& table) {
    double total = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        const engine::ModeStatistics s = engine::mode_statistics(modes + r * n, signal, n);
        table.energy[r] = s.energy;
        table.correlation[r] = s.correlation;
        table.kurtosis[r] = s.kurtosis;
        total += s.energy;
    }
    // Needs the finished total, hence a second loop. Shares are relative to the sum over the rows,
    // not to the signal's energy: energies 3 and 1 give 0.75 and 0.25. When all rows are zero, the
    // shares are 0 instead of 0/0.
    for (std::size_t r = 0; r < rows; ++r) table.share[r] = total > 0 ? table.energy[r] / total : 0;
    table.orthogonality = engine::orthogonality_index(modes, rows, n, signal);
}

void set(const ref& dict, const Name& key, const std::vector<double>& values) {
    set_item(dict.ptr(), key.object, native::values_array(values.data(), values.size()).ptr());
}

ref kModeStats(PyObject*, const Args<3>& args) {
    auto [data, imf, FsOrT] = args;
    ref signal = checked_signal("kModeStats", names::data, data, 2);
    ref modes = analysis::checked_modes("kModeStats", imf);
    // Must precede the computation: moments reads as many samples from the signal as the modes
    // have columns, so a shorter signal would be read past its end.
    analysis::check_columns("kModeStats", modes, length(signal));
    // The analytic signal: kModeStats reads no options.
    const analysis::Transformer transform(modes, analysis::checked_sampling("kModeStats", FsOrT, length(signal)), {});
    Table table(transform.rows());
    mean_frequencies(transform, table);
    {
        // Both buffers are held only inside this block, and so are released before the result dict
        // is built.
        double_buffer m(modes.ptr()), x(signal.ptr());
        // A single job covers all modes, because the shares and the orthogonality need every row
        // at once.
        analysis::each_row(
            1, [&](std::size_t) { moments(m.data(), x.data(), transform.rows(), transform.samples(), table); });
    }
    ref out = steal(PyDict_New());
    set(out, names::meanFrequency, table.mean_frequency);
    set(out, names::energy, table.energy);
    set(out, names::energyShare, table.share);
    set(out, names::correlation, table.correlation);
    set(out, names::kurtosis, table.kurtosis);
    // A plain float, unlike the other entries, which are arrays with one value per mode.
    set_item(out.ptr(), names::orthogonality.object, real(table.orthogonality).ptr());
    return out;
}

const HelpLine kModeStats_help[] = {
    {4, "模态统计量:论文表格与特征向量中常用的各模态数值,以及整个分解的正交性指标。"},
    {4, ""},
    {4, "参数:"},
    {4, "- data: 原始的一维数据。"},
    {4, "- imf: 模态矩阵,n*m格式,每行一个模态,m = len(data),例如kSifta或kSiftaMany返回的imf;一维数组视为一个模态。"},
    {4, "- FsOrT: 采样频率或采样时间向量(须等间隔,同kHilbert)。"},
    {4, ""},
    {4, "返回值: 一个字典,除'orthogonality'外每项为每行一个值的一维数组。"},
    {4, "- 'meanFrequency': 以瞬时幅值平方加权的平均瞬时频率(kHilbert的默认变换),单位Hz。"},
    {4, "- 'energy': 能量,即各行样本平方之和。"},
    {4, "- 'energyShare': 能量占所有行能量之和的比例。"},
    {4, "- 'correlation': 与data的皮尔逊相关系数;常数行为NaN。"},
    {4, "- 'kurtosis': 峭度,四阶中心矩除以方差的平方(高斯分布为3);常数行为NaN。"},
    {4, "- 'orthogonality': 整个分解的正交性指标(Huang等,1998):各行两两乘积(j≠k)在全记录上的和,除以data的平方和。各行两两正交时为0。"},
};

}  // namespace

const Function kModeStats_function{
    names::kModeStats, {names::data, names::imf, names::FsOrT}, kModeStats, help_text(kModeStats_help, page_links)};

}  // namespace sifta
