// EWT: an adapter over ewtpy's EWT1D.
#include "core/common.hpp"
#include "decomposition/methods.hpp"

namespace sifta {
namespace {

// EWT1D gives one column per subband, lowest frequency first; the IMF matrix
// wants one row per mode, highest frequency first.
ref ewt(PyObject* module, const Args& a) {
    PyObject* data = a[0];
    PyObject* options = a[1];
    ref N = item(options, names::MaxNumIMFs);
    ref EWT1D = attr(global(module, names::ewtpy), names::EWT1D);
    auto [subbands, mfb, boundaries] = unpack<3>(call(EWT1D, data, N));
    return reversed(attr(subbands, names::T));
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

const Function ewt_function{
    {"ewt", {&names::data, &names::options}, 2, 2}, "(data, options)", help_text(ewt_help), ewt};

}  // namespace sifta
