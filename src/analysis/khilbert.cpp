// kHilbert: each mode's instantaneous amplitude, frequency and phase.
#include "analysis/functions.hpp"
#include "analysis/names.hpp"
#include "analysis/options.hpp"
#include "analysis/transform.hpp"
#include "capi/function.hpp"
#include "capi/ops.hpp"
#include "decomposition/validation.hpp"
#include "plotting/names.hpp"
#include "vocabulary/names.hpp"

namespace sifta {
namespace {

// Checks the modes and options, builds the transformer from them and has instantaneous compute all
// three results in one go. They come back as a tuple in the order amplitude, frequency, phase.
ref kHilbert(PyObject*, const Args<3>& args) {
    auto [imf, FsOrT, given_options] = args;
    bool vector = false;
    // vector reports whether imf was a single 1-D mode; modes itself is handled as a matrix either
    // way.
    ref modes = analysis::checked_modes("kHilbert", imf, &vector);
    ref options = analysis::options_of(names::kHilbert, given_options);
    const analysis::Transformer transform = analysis::transformer(names::kHilbert, modes, FsOrT, options);
    auto [amplitude, frequency, phase] = analysis::instantaneous(transform);
    if (vector) {
        // Flattens the one-row results, so a 1-D input gets 1-D outputs. The loop goes over
        // pointers so that the three handles themselves are replaced.
        for (ref* r : {&amplitude, &frequency, &phase}) *r = call(attr(*r, names::reshape), integer(-1));
    }
    // PyTuple_Pack takes its own references, so the local handles can release theirs on return.
    return steal(PyTuple_Pack(3, amplitude.ptr(), frequency.ptr(), phase.ptr()));
}

const HelpLine kHilbert_help_intro[] = {
    {4, "由模态矩阵求每个模态的瞬时幅值、瞬时频率和展开相位(希尔伯特变换)。"},
    {4, ""},
    {4, "参数:"},
    {4, "- imf: 模态矩阵,n*m格式,每行一个模态,例如kSifta返回的imf;一维数组视为一个模态。"},
    {4, "- FsOrT: 采样频率或采样时间向量。如果为采样频率,该变量输入单个值;如果为时间向量,该变量为与imf每行等长的一维向量,须等间隔(各间隔与平均间隔之差不超过平均间隔的1e-4),否则报错。"},
    {4, "- options: 一个包含可设置参数的字典,可省略。"},
};
const HelpLine kHilbert_help_rest[] = {
    {4, ""},
    {4, "返回值:"},
    {4, "- amplitude: 瞬时幅值,与imf形状相同。"},
    {4, "- frequency: 瞬时频率,单位Hz(给定时间向量时为每单位时间的周数),与imf形状相同。由展开相位的中心差分(phase[i+1]-phase[i-1])/(2*dt)/(2*pi)求得,两端用单侧差分,故纯音在每个内部样本处给出同一频率。每一步相位差取在(-pi, pi]内,频率因此不会超过奈奎斯特频率。"},
    {4, "- phase: 展开相位,单位为弧度,与imf形状相同。"},
};

}  // namespace

// The option descriptions are generated from the option table and placed between the two fixed
// parts of the help.
const Function kHilbert_function{
    names::kHilbert,
    {names::imf, names::FsOrT, {names::options, Default::none_object}},
    kHilbert,
    help_text(kHilbert_help_intro, MadeLines{analysis::described_keys<names::kHilbert>}, kHilbert_help_rest, page_links)};

}  // namespace sifta
