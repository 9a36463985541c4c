/*
 * Describes each option key as a table row, defines the rules its values are checked against, and
 * reads values out of a caller's options. A reader finds its row with option_of or read_row by the
 * pair of reader and key, then read fetches the value, building the row's absent default through
 * OptionValue::make when a dict read by get lacks the key. Keys and readers are matched by the
 * address of their Name objects, so both sides must use the same object and not a copy with equal
 * text. Reading does not check: the value comes back as found, and check_value applies the rule
 * separately.
 */
#include "vocabulary/options.hpp"

#include "capi/error.hpp"
#include "capi/ops.hpp"
#include "vocabulary/names.hpp"

#include <cmath>

namespace sifta {

namespace rules {
// For a count, check_value reads low alone, as the least integer allowed, so the 0 in high is no
// upper bound. With this rule 1 passes, 0 raises ValueError, and 1.0 raises TypeError because a
// float is not an integer here, whatever its value.
const Rule count{Rule::Kind::count, 1, 0, false, false, "不小于 1 的整数", "an integer of at least 1"};
// Differs from count only in its kind: check_value returns at once for None and puts everything
// else through the same integer test. So None and 3 pass, while 0 raises ValueError.
const Rule count_or_none{Rule::Kind::count_or_none,          1, 0, false, false, "不小于 1 的整数或 None",
                         "an integer of at least 1, or None"};
// Beyond a million the noise swamps the signal entirely; the bound also keeps
// every square the sifting takes far from overflow.
const Rule Nstd{Rule::Kind::real, 0, 1e6, false, false, "0 到 1e6 之间的实数", "a real number from 0 to 1e6"};
// Beyond 1e12 the bands are narrower than any spectrum's resolution.
const Rule alpha{
    Rule::Kind::real, 0, 1e12, true, false, "大于 0 且不超过 1e12 的实数", "a real number above 0 and at most 1e12"};
// Both ends are open, so 0 and 1 themselves are refused with ValueError, while the default 1e-06
// passes.
const Rule tol{Rule::Kind::real, 0, 1, true, true, "大于 0 且小于 1 的实数", "a real number above 0 and below 1"};
// HUGE_VAL stands for no upper limit, and the closed upper end would let infinity through; it is
// check_value's separate finiteness test that refuses infinity and NaN. 0 passes, since the lower
// end is closed.
const Rule threshold{Rule::Kind::real, 0, HUGE_VAL, false, false, "不小于 0 的实数", "a real number of at least 0"};
// The least integer is 0 and not 1 because 0 is a meaningful value for the keys that use this
// rule: it is their default and turns the fixed count off. Under the rule count that default would
// be refused.
const Rule count_from_zero{Rule::Kind::count, 0, 0, false, false, "不小于 0 的整数", "an integer of at least 0"};
// The final true is any_case: check_value lower-cases a copy of the string before comparing, so
// 'Cubic' passes, but the caller's value itself is left as given. The strings listed here must
// therefore be in lower case, or nothing could match them. They fill seven of the eight slots in
// choices; the unused one stays nullptr and is skipped.
const Rule spline_kind{Rule::Kind::choice,
                       0,
                       0,
                       false,
                       false,
                       "'cubic'、'akima'、'cubic_hermite'、'pchip'、'slinear'、'quadratic' 或 'linear'",
                       "'cubic', 'akima', 'cubic_hermite', 'pchip', 'slinear', 'quadratic' or 'linear'",
                       {&names::cubic, &names::akima, &names::cubic_hermite, &names::pchip, &names::slinear,
                        &names::quadratic, &names::linear},
                       true};
// any_case is left at false, so the comparison is exact: 'parabol' passes and 'Parabol' raises
// ValueError.
const Rule extrema_detection{
    Rule::Kind::choice, 0, 0, false, false, "'simple' 或 'parabol'", "'simple' or 'parabol'", {&names::simple, &names::parabol}};
// Compared exactly as well. A value that is not a string raises TypeError, whereas an unknown
// string raises ValueError.
const Rule noise_kind{
    Rule::Kind::choice, 0, 0, false, false, "'normal' 或 'uniform'", "'normal' or 'uniform'", {&names::normal, &names::uniform}};
// The range fields are not read for a flag. Only real booleans pass, so 0 and 1 raise TypeError
// although Python treats them as false and true. The Chinese text begins with a space because the
// message puts it straight after 应为, where a Latin word needs one.
const Rule flag{Rule::Kind::flag, 0, 0, false, false, " True 或 False", "True or False"};
// The analysis functions' choices: "应为 'hilbert'、'nht'、'dq' 之一".
const Rule transform{Rule::Kind::choice,
                     0,
                     0,
                     false,
                     false,
                     " 'hilbert'、'nht'、'dq' 之一",
                     "one of 'hilbert', 'nht', 'dq'",
                     {&names::hilbert, &names::nht, &names::dq}};
// None does not pass this rule: it is not a string, so check_value raises TypeError. The rows that
// use the rule have None as their absent value, so a missing key has to be told apart before the
// value is checked.
const Rule negative_frequency{
    Rule::Kind::choice, 0, 0, false, false, " 'keep'、'nan' 之一", "one of 'keep', 'nan'", {&names::keep, &names::nan}};
// names::linear also appears in spline_kind; a Name only carries the spelling, and the rule that
// lists it decides where it is accepted. Here the match is exact, so 'Linear' is refused although
// spline_kind would take it.
const Rule frequency_scale{
    Rule::Kind::choice,           0, 0, false, false, " 'linear'、'log' 之一", "one of 'linear', 'log'",
    {&names::linear, &names::log}};
// The choice also sets the scale on which a threshold in dB is read: 20 dB below the largest cell
// is a tenth of it for 'amplitude' (20*log10) and a hundredth for 'energy' (10*log10).
const Rule quantity{Rule::Kind::choice,
                    0,
                    0,
                    false,
                    false,
                    " 'amplitude'、'energy' 之一",
                    "one of 'amplitude', 'energy'",
                    {&names::amplitude, &names::energy}};
// Both ends are closed, so 0 and 1000 pass. Even at 1000 dB the ratio to the largest cell is 1e-50
// for an amplitude and 1e-100 for an energy, which a double still represents.
const Rule decibels{
    Rule::Kind::real, 0, 1000, false, false, "0 到 1000 之间的实数(dB)", "a real number from 0 to 1000 (dB)"};
}  // namespace rules

namespace {

using V = OptionValue;

// In the order kSifta's defaults list a method's keys. A key that methods
// read differently (by item or by get, with another default) has a row for
// each way.
const OptionKey rows[] = {
    {names::MaxNumIMFs,
     {{&names::m_EMD}},
     Read::get,
     V::integer(10),
     V::none(),
     &rules::count_or_none,
     {"EMD：结果的最多行数（含趋势项），默认 10；直接调用 emd 而不给此键则不限；1 即信号本身",
      "EMD: the most rows of the result, the trend included; default 10 (emd without the key: no limit); 1 is the "
      "signal itself"},
     Field::modes},
    {names::MaxNumIMFs,
     {{&names::m_EWT}},
     Read::item,
     V::integer(3),
     V::none(),
     &rules::count_or_none,
     {"EWT：频带数，即结果的行数，默认 3；None 由 ewtpy 决定",
      "EWT: the number of bands, i.e. of rows; default 3; None "
      "leaves it to ewtpy"},
     Field::none},
    {names::NE,
     {{&names::m_EEMD, &names::m_CEEMD, &names::m_CEEMDAN}},
     Read::item,
     V::integer(100),
     V::none(),
     &rules::count,
     {"EEMD、CEEMD、CEEMDAN：集合的试验次数，默认 100",
      "EEMD, CEEMD, CEEMDAN: the trials of the ensemble; "
      "default 100"},
     Field::trials},
    {names::Nstd,
     {{&names::m_EEMD, &names::m_CEEMD, &names::m_CEEMDAN}},
     Read::item,
     V::real(0.2),
     V::none(),
     &rules::Nstd,
     {"EEMD、CEEMD、CEEMDAN：噪声幅度，默认 0.2：EEMD 中噪声标准差 = Nstd × 信号的标准差；CEEMD、CEEMDAN 中为相对信号"
      "（此后为各级残差）标准差的比例",
      "EEMD, CEEMD, CEEMDAN: the noise amplitude, default 0.2: in EEMD the noise's standard deviation is Nstd x the signal's; in CEEMD and "
      "CEEMDAN a fraction of the signal's (then each residue's) standard deviation"},
     Field::noise},
    {names::NE,
     {{&names::m_ICEEMDAN}},
     Read::get,
     V::integer(100),
     V::integer(100),
     &rules::count,
     {"ICEEMDAN：噪声实现的个数，默认 100", "ICEEMDAN: the noise realisations; default 100"},
     Field::trials},
    {names::Nstd,
     {{&names::m_ICEEMDAN}},
     Read::get,
     V::real(0.2),
     V::real(0.2),
     &rules::Nstd,
     {"ICEEMDAN：噪声标准差与信号标准差之比，默认 0.2",
      "ICEEMDAN: the noise's standard deviation over the signal's; "
      "default 0.2"},
     Field::noise},
    {names::MaxIter,
     {{&names::m_ICEEMDAN}},
     Read::get,
     V::integer(1000),
     V::integer(1000),
     &rules::count,
     {"ICEEMDAN：每次内部 EMD 每个模态的最多筛分迭代次数（PyEMD 的 MAX_ITERATION），默认 1000",
      "ICEEMDAN: the most sifting iterations per mode of every inner EMD (PyEMD's MAX_ITERATION); default 1000"},
     Field::max_iteration},
    {names::alpha,
     {{&names::m_VMD}},
     Read::item,
     V::integer(2000),
     V::none(),
     &rules::alpha,
     {"VMD：带宽惩罚因子，越大模态越窄，默认 2000", "VMD: the bandwidth penalty, larger for narrower modes; default 2000"},
     Field::none},
    {names::K,
     {{&names::m_VMD}},
     Read::item,
     V::none(),
     V::none(),
     &rules::count_or_none,
     {"VMD：模态数，默认 None，由信号的频谱估计",
      "VMD: the number of modes; default None, estimated from the signal's "
      "spectrum"},
     Field::none},
    {names::tol,
     {{&names::m_VMD}},
     Read::item,
     V::real(1e-06),
     V::none(),
     &rules::tol,
     {"VMD：收敛容差，默认 1e-6", "VMD: the convergence tolerance; default 1e-6"},
     Field::none},
    // PyEMD's EMD options, for every EMD the method runs (ICEEMDAN's inner
    // ones, whose iteration bound is its MaxIter), PyEMD's defaults; kSifta
    // does not fill them in.
    {names::spline_kind,
     {{&names::m_EMD, &names::m_EEMD, &names::m_CEEMD, &names::m_CEEMDAN, &names::m_ICEEMDAN}},
     Read::get,
     V::text(names::cubic),
     V::text(names::cubic),
     &rules::spline_kind,
     {"PyEMD 的 EMD 选项 spline_kind：包络线的样条：'cubic'（默认）、'akima'、'cubic_hermite'、'pchip'、'slinear'、'quadratic'、'linear'",
      "PyEMD's EMD option spline_kind: the envelopes' spline: 'cubic' (default), 'akima', 'cubic_hermite', 'pchip', 'slinear', 'quadratic', 'linear'"},
     Field::sifting,
     false},
    {names::extrema_detection,
     {{&names::m_EMD, &names::m_EEMD, &names::m_CEEMD, &names::m_CEEMDAN, &names::m_ICEEMDAN}},
     Read::get,
     V::text(names::simple),
     V::text(names::simple),
     &rules::extrema_detection,
     {"PyEMD 的 EMD 选项 extrema_detection：极值的求法：'simple'（默认，取样本点）或 'parabol'（过相邻三点的抛物线顶点）",
      "PyEMD's EMD option extrema_detection: how extrema are found: 'simple' (default, at the samples) or 'parabol' (the vertex of the parabola through three neighbours)"},
     Field::sifting,
     false},
    {names::FIXE,
     {{&names::m_EMD, &names::m_EEMD, &names::m_CEEMD, &names::m_CEEMDAN, &names::m_ICEEMDAN}},
     Read::get,
     V::integer(0),
     V::integer(0),
     &rules::count_from_zero,
     {"PyEMD 的 EMD 选项 FIXE：每个模态固定筛分的次数，0（默认）为按停止准则",
      "PyEMD's EMD option FIXE: a fixed number of sifts per mode; 0 (default): the stop tests decide"},
     Field::sifting,
     false},
    {names::FIXE_H,
     {{&names::m_EMD, &names::m_EEMD, &names::m_CEEMD, &names::m_CEEMDAN, &names::m_ICEEMDAN}},
     Read::get,
     V::integer(0),
     V::integer(0),
     &rules::count_from_zero,
     {"PyEMD 的 EMD 选项 FIXE_H：过零点与极值数相差不超过 1 的连续筛分次数达到此值即停，0（默认）为不用",
      "PyEMD's EMD option FIXE_H: stop after this many successive sifts with as many zero crossings as extrema (give or take one); 0 (default): not used"},
     Field::sifting,
     false},
    {names::MAX_ITERATION,
     {{&names::m_EMD, &names::m_EEMD, &names::m_CEEMD, &names::m_CEEMDAN}},
     Read::get,
     V::integer(1000),
     V::integer(1000),
     &rules::count,
     {"PyEMD 的 EMD 选项 MAX_ITERATION：每个模态的最多筛分迭代次数，默认 1000",
      "PyEMD's EMD option MAX_ITERATION: the most sifting iterations per mode; default 1000"},
     Field::sifting,
     false},
    {names::std_thr,
     {{&names::m_EMD, &names::m_EEMD, &names::m_CEEMD, &names::m_CEEMDAN, &names::m_ICEEMDAN}},
     Read::get,
     V::real(0.2),
     V::real(0.2),
     &rules::threshold,
     {"PyEMD 的 EMD 选项 std_thr：停止准则：相对变化平方和的阈值，默认 0.2",
      "PyEMD's EMD option std_thr: stop test: the threshold of the summed squared relative change; default 0.2"},
     Field::sifting,
     false},
    {names::svar_thr,
     {{&names::m_EMD, &names::m_EEMD, &names::m_CEEMD, &names::m_CEEMDAN, &names::m_ICEEMDAN}},
     Read::get,
     V::real(0.001),
     V::real(0.001),
     &rules::threshold,
     {"PyEMD 的 EMD 选项 svar_thr：停止准则：按极差缩放的变化方差的阈值，默认 0.001",
      "PyEMD's EMD option svar_thr: stop test: the threshold of the change's variance scaled by the range; default 0.001"},
     Field::sifting,
     false},
    {names::total_power_thr,
     {{&names::m_EMD, &names::m_EEMD, &names::m_CEEMD, &names::m_CEEMDAN, &names::m_ICEEMDAN}},
     Read::get,
     V::real(0.005),
     V::real(0.005),
     &rules::threshold,
     {"PyEMD 的 EMD 选项 total_power_thr：分解结束：残差绝对值之和的阈值，默认 0.005",
      "PyEMD's EMD option total_power_thr: end of the decomposition: the threshold of the residue's summed magnitude; default 0.005"},
     Field::sifting,
     false},
    {names::range_thr,
     {{&names::m_EMD, &names::m_EEMD, &names::m_CEEMD, &names::m_CEEMDAN, &names::m_ICEEMDAN}},
     Read::get,
     V::real(0.001),
     V::real(0.001),
     &rules::threshold,
     {"PyEMD 的 EMD 选项 range_thr：分解结束：残差极差的阈值，默认 0.001",
      "PyEMD's EMD option range_thr: end of the decomposition: the threshold of the residue's range; default 0.001"},
     Field::sifting,
     false},
    {names::energy_ratio_thr,
     {{&names::m_EMD, &names::m_EEMD, &names::m_CEEMD, &names::m_CEEMDAN, &names::m_ICEEMDAN}},
     Read::get,
     V::real(0.2),
     V::real(0.2),
     &rules::threshold,
     {"PyEMD 的 EMD 选项 energy_ratio_thr：停止准则：变化与原能量之比的阈值，默认 0.2",
      "PyEMD's EMD option energy_ratio_thr: stop test: the threshold of the change's energy over the mode's; default 0.2"},
     Field::sifting,
     false},
    {names::nbsym,
     {{&names::m_EMD, &names::m_EEMD, &names::m_CEEMD, &names::m_CEEMDAN, &names::m_ICEEMDAN}},
     Read::get,
     V::integer(2),
     V::integer(2),
     &rules::count,
     {"PyEMD 的 EMD 选项 nbsym：两端各镜像的极值个数，默认 2",
      "PyEMD's EMD option nbsym: the extrema mirrored past each end; default 2"},
     Field::sifting,
     false},
    {names::noise_kind,
     {{&names::m_EEMD, &names::m_CEEMD, &names::m_CEEMDAN}},
     Read::get,
     V::text(names::normal),
     V::text(names::normal),
     &rules::noise_kind,
     {"PyEMD 的 noise_kind：所加噪声为 'normal'（默认）或 'uniform'（宽度同正态噪声的标准差）",
      "PyEMD's noise_kind: the added noise 'normal' (default) or 'uniform' (its width what the normal noise's std "
      "would be)"},
     Field::noise_kind,
     false},
    // Read by every method function, by item or by get as it reads its own keys.
    {names::engine,
     {},
     Read::item,
     V::none(),
     V::none(),
     nullptr,
     {"'native' 或 'pyemd'，默认 None：EMD、EEMD、CEEMD、CEEMDAN、ICEEMDAN 在原生引擎上分解（模块的 np、EMD、EEMD、"
      "CEEMDAN 被重新绑定后改用它们）；'pyemd' 总用 PyEMD；EWT、VMD 总用各自的包",
      "'native' or 'pyemd'; default None: EMD, EEMD, CEEMD, CEEMDAN and ICEEMDAN run on the native engine (on the "
      "module's np, EMD, EEMD and CEEMDAN once any is rebound); 'pyemd' always uses PyEMD; EWT and VMD always use "
      "their packages"},
     Field::none},
    {names::workers,
     {},
     Read::item,
     V::none(),
     V::none(),
     nullptr,
     {"原生引擎的线程数，None（默认）为全部核心；结果与线程数无关",
      "the native engine's threads; None (the default) for every core; the result does not depend on it"},
     Field::none},
    // The batch's own keys, read by kSiftaMany alone.
    {names::progress,
     {},
     Read::item,
     V::none(),
     V::none(),
     nullptr,
     {"kSiftaMany 是否显示进度条：True、False，None（默认）在预计较久且有人观看时显示",
      "whether kSiftaMany shows a progress bar: True, False, or None (the default) for when the batch is long and "
      "watched"},
     Field::none},
    {names::client,
     {},
     Read::item,
     V::none(),
     V::none(),
     nullptr,
     {"kSiftaMany 把信号分块发送到的 dask.distributed.Client，默认 None 即在本机分解",
      "the dask.distributed.Client that kSiftaMany sends its chunks to; default None, this machine"},
     Field::none},
    // The analysis functions' keys, read by get with None for an absent key;
    // each is described in the help of its first reader.
    {names::method,
     {{&names::kHilbert, &names::kHHT, &names::pHilbert}},
     Read::get,
     V::text(names::hilbert),
     V::none(),
     &rules::transform,
     {"变换方法,默认为'hilbert'(解析信号);'nht'为归一化希尔伯特变换(Huang等,2009):先用|模态|极大值点的三次样条包络反复除去幅值,再求解析信号;'dq'为对归一化模态的直接正交法。",
      nullptr},
     Field::none},
    {names::negativeFrequency,
     {{&names::kHilbert, &names::kHHT, &names::pHilbert}},
     Read::get,
     V::text(names::keep),
     V::none(),
     &rules::negative_frequency,
     {"负的瞬时频率如何处理,默认为'keep'(保留);'nan'则置为NaN。默认保留,因为这样频率恰为所返回相位的导数,且其后的求和与平均不会因NaN而失效;kHHT的频率范围不含负频率,自然不计入。",
      nullptr},
     Field::none},
    {names::freqBins,
     {{&names::kHHT, &names::pHilbert}},
     Read::get,
     V::integer(256),
     V::none(),
     nullptr,
     {"频率箱数(1到1e7),默认为256;或严格递增的频率箱边界数组(此时不读取'freqScale'和'freqLimits')。", nullptr},
     Field::none},
    {names::freqScale,
     {{&names::kHHT, &names::pHilbert}},
     Read::get,
     V::text(names::linear),
     V::none(),
     &rules::frequency_scale,
     {"频率轴刻度,'linear'(线性,默认)或'log'(对数,各箱边界等比)。", nullptr},
     Field::none},
    {names::freqLimits,
     {{&names::kHHT, &names::pHilbert}},
     Read::get,
     V::none(),
     V::none(),
     nullptr,
     {"频率范围(low, high),单位Hz,默认为(0, Fs/2);对数刻度默认为(Fs/m, Fs/2)。范围外(含负频率)的样本不计入。", nullptr},
     Field::none},
    {names::quantity,
     {{&names::kHHT, &names::pHilbert}},
     Read::get,
     V::text(names::amplitude),
     V::none(),
     &rules::quantity,
     {"'amplitude'(瞬时幅值,默认)或'energy'(幅值的平方)。", nullptr},
     Field::none},
    {names::timeBlock,
     {{&names::kHHT}},
     Read::get,
     V::integer(1),
     V::none(),
     &rules::count,
     {"每个时间块的样本数,默认为1(每个样本一列)。", nullptr},
     Field::none},
    // pHilbert's default (None): blocks that give the image about image_columns columns; its
    // help gives it with kHHT's keys.
    {names::timeBlock, {{&names::pHilbert}}, Read::get, V::none(), V::none(), &rules::count, {nullptr, nullptr}, Field::none},
    {names::threshold,
     {{&names::kHHT, &names::pHilbert}},
     Read::get,
     V::none(),
     V::none(),
     &rules::decibels,
     {"阈值,单位dB:低于最大单元threshold dB的单元被去掉(幅值按20*log10,能量按10*log10),默认为None(全部保留)。", nullptr},
     Field::none},
    {names::sparse,
     {{&names::kHHT}},
     Read::get,
     V::flag(false),
     V::none(),
     &rules::flag,
     {"为True时返回scipy.sparse的csc_matrix(稀疏矩阵),默认为False(返回numpy数组)。不会形成每样本一列的稠密中间数组。",
      nullptr},
     Field::none},
    {names::withTrend,
     {{&names::pHilbert}},
     Read::get,
     V::flag(false),
     V::none(),
     &rules::flag,
     {"EMD类方法(EMD,EEMD,CEEMD,CEEMDAN,ICEEMDAN)的最后一行为趋势项,默认为False(不画);EWT和VMD的每一行都是模态,全部画出。只有一行时总是画出。",
      nullptr},
     Field::none},
};

}  // namespace

// Gives the rows, which are local to this source, the name other sources use. OptionValues
// reserves as many entries as this table counts, so a new row enlarges that room without further
// changes.
const Table<OptionKey> option_keys{rows};

// Turns the stored plain C++ value into a Python object at the time of the call, so the table
// itself can be built from constants without creating numbers in Python. Exactly one of the stored
// fields has meaning, and kind_ says which.
ref OptionValue::make() const {
    switch (kind_) {
        case Kind::text:
            // text_ is set by the factory text() alone and is nullptr for the other kinds, so it
            // may be dereferenced only under this case. The string object belongs to the Name,
            // hence borrow.
            return borrow(text_->object);
        case Kind::integer:
            // The sifta:: prefix is required: inside the class a plain integer, real or none would
            // find the static factories, which return an OptionValue and not a ref.
            return sifta::integer(integer_);
        case Kind::real:
            return sifta::real(real_);
        case Kind::flag:
            // A flag has no field of its own; flag() stores it in integer_ as 1 or 0.
            return borrow(integer_ ? Py_True : Py_False);
        // None leaves the switch for the shared return below. With no default label, a compiler
        // can warn when a new Kind is given no case here.
        case Kind::none:
            break;
    }
    return sifta::none();
}

// Tells whether the row lists this reader. For a row that lists none, such as engine, the answer
// is false for every reader, although every method accepts the key; ask general() for those.
bool OptionKey::read_by(const Name& reader) const {
    for (const Name* n : readers.names) {
        // Compares addresses, not text. Unused slots hold nullptr, which never equals the address
        // of a real Name, so the loop can run over all the slots without looking for an end.
        if (n == &reader) return true;
    }
    return false;
}

// Tries the row against each entry of methods. It separates the keys of the decompositions from
// those of the analysis functions: the rows of NE list methods, while freqBins lists only kHHT and
// pHilbert. General keys give false too, since they list no reader.
bool OptionKey::read_by_a_method() const {
    for (const Method& m : methods) {
        if (read_by(m)) return true;
    }
    return false;
}

// Both key and reader must match because one key may have several rows: NE is read by item for
// EEMD but by get, with 100 when absent, for ICEEMDAN. The first match wins, so no two rows may
// share the same key and reader, or the later one would never be found. A general key such as
// engine gives nullptr for any reader.
const OptionKey* option_of(const Name& reader, const Name& key) {
    for (const OptionKey& row : option_keys) {
        if (&row.key == &key && row.read_by(reader)) return &row;
    }
    return nullptr;
}

// For code that already knows it reads the key, so a missing row means that the table and the code
// disagree, not that the user passed something wrong; hence SystemError. Asking for a general key
// also ends here, because its row lists no reader.
const OptionKey& read_row(const Name& reader, const Name& key) {
    const OptionKey* row = option_of(reader, key);
    // raise has to leave by an exception, since the return below dereferences row.
    if (!row) raise(PyExc_SystemError, "%s reads no option %s", reader.text, key.text);
    return *row;
}

// Fetches the value the way the row prescribes. Only absent is used for a missing key, never
// fallback: without freqBins in a dict the result is None, not 256, and the reader must supply its
// own default. A key that is present with the value None counts as given and does not set
// defaulted.
ref read(const OptionKey& row, PyObject* options, bool* defaulted) {
    // On this path neither absent nor defaulted plays a part; the lookup is a plain options[key].
    if (row.read == Read::item) return item(options, row.key);
    // The check is for an exact dict because a subclass may override get, and the shortcut would
    // bypass that override. Subclasses and other mappings take the call at the end.
    if (PyDict_CheckExact(options)) {  // dict.get itself, without the method call
        // Returns a borrowed reference, so a value found is wrapped with borrow. Unlike
        // PyDict_GetItem, it keeps an error raised during the lookup instead of discarding it.
        PyObject* value = PyDict_GetItemWithError(options, row.key.object);
        if (value) return borrow(value);
        // A null result means either a missing key or a failed lookup, for instance a key
        // comparison that raised. The pending error has to be ruled out before the default is
        // used, or a failure would pass for an absent key.
        if (PyErr_Occurred()) throw_current();
        // Only ever set to true, never cleared, so the caller must initialise it to false.
        if (defaulted) *defaulted = true;
        return row.absent.make();
    }
    // The object's own get decides what a missing key yields, and the result does not show whether
    // the default was used, so defaulted stays untouched here.
    return call(attr(options, names::get), row.key, row.absent.make());
}

}  // namespace sifta
