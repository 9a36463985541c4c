#include "vocabulary/options.hpp"

#include "capi/error.hpp"
#include "capi/ops.hpp"
#include "vocabulary/names.hpp"

#include <cmath>

namespace sifta {

namespace rules {
const Rule count{Rule::Kind::count, 1, 0, false, false, "不小于 1 的整数", "an integer of at least 1"};
const Rule count_or_none{Rule::Kind::count_or_none,          1, 0, false, false, "不小于 1 的整数或 None",
                         "an integer of at least 1, or None"};
// Beyond a million the noise swamps the signal entirely; the bound also keeps
// every square the sifting takes far from overflow.
const Rule Nstd{Rule::Kind::real, 0, 1e6, false, false, "0 到 1e6 之间的实数", "a real number from 0 to 1e6"};
// Beyond 1e12 the bands are narrower than any spectrum's resolution.
const Rule alpha{
    Rule::Kind::real, 0, 1e12, true, false, "大于 0 且不超过 1e12 的实数", "a real number above 0 and at most 1e12"};
const Rule tol{Rule::Kind::real, 0, 1, true, true, "大于 0 且小于 1 的实数", "a real number above 0 and below 1"};
const Rule threshold{Rule::Kind::real, 0, HUGE_VAL, false, false, "不小于 0 的实数", "a real number of at least 0"};
const Rule count_from_zero{Rule::Kind::count, 0, 0, false, false, "不小于 0 的整数", "an integer of at least 0"};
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
const Rule extrema_detection{
    Rule::Kind::choice, 0, 0, false, false, "'simple' 或 'parabol'", "'simple' or 'parabol'", {&names::simple, &names::parabol}};
const Rule noise_kind{
    Rule::Kind::choice, 0, 0, false, false, "'normal' 或 'uniform'", "'normal' or 'uniform'", {&names::normal, &names::uniform}};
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
};

}  // namespace

const Table<OptionKey> option_keys{rows};

ref OptionValue::make() const {
    switch (kind_) {
        case Kind::text:
            return borrow(text_->object);
        case Kind::integer:
            return sifta::integer(integer_);
        case Kind::real:
            return sifta::real(real_);
        case Kind::none:
            break;
    }
    return sifta::none();
}

bool OptionKey::read_by(const Method& m) const {
    for (const Name* n : readers.methods) {
        if (n == &m.name) return true;
    }
    return false;
}

const OptionKey* option_of(const Method& m, const Name& key) {
    for (const OptionKey& row : option_keys) {
        if (&row.key == &key && row.read_by(m)) return &row;
    }
    return nullptr;
}

ref read(const OptionKey& row, PyObject* options) {
    if (row.read == Read::item) return item(options, row.key);
    if (PyDict_CheckExact(options)) {  // dict.get itself, without the method call
        PyObject* value = PyDict_GetItemWithError(options, row.key.object);
        if (value) return borrow(value);
        if (PyErr_Occurred()) throw_current();
        return row.absent.make();
    }
    return call(attr(options, names::get), row.key, row.absent.make());
}

}  // namespace sifta
