"""How every module function binds its arguments, what it reports when they do
not bind, and what introspection shows of it."""
import ctypes
import inspect
import pydoc
import re

import numpy as np
import pytest

import funSifta

# name, parameters, number of required parameters, parameter list as shown
FUNCTIONS = [
    ("kSifta", ("data", "FsOrT", "methodSel", "options"), 3, "(data, FsOrT, methodSel, options=None)"),
    ("emd", ("data", "options"), 2, "(data, options)"),
    ("eemd", ("data", "options"), 2, "(data, options)"),
    ("ceemd", ("data", "options"), 2, "(data, options)"),
    ("ceemdan", ("data", "options"), 2, "(data, options)"),
    ("iceemdan", ("data", "options"), 2, "(data, options)"),
    ("iceemdan_func", ("x", "Nstd", "NR", "MaxIter", "SNRFlag"), 4, "(x, Nstd, NR, MaxIter, SNRFlag=1)"),
    ("ewt", ("data", "options"), 2, "(data, options)"),
    ("vmd", ("data", "options"), 2, "(data, options)"),
    ("pSifta", ("data", "FsOrT", "methodSel", "options"), 3, "(data, FsOrT, methodSel, options=None)"),
    ("pSiftaandFFT", ("data", "FsOrT", "methodSel", "options"), 3, "(data, FsOrT, methodSel, options=None)"),
    ("pSiftaResult", ("data", "FsOrT", "methodSel", "imf", "andFFT"), 4,
     "(data, FsOrT, methodSel, imf, andFFT=False)"),
    ("kHilbert", ("imf", "FsOrT", "options"), 2, "(imf, FsOrT, options=None)"),
    ("kHHT", ("imf", "FsOrT", "options"), 2, "(imf, FsOrT, options=None)"),
    ("kModeStats", ("data", "imf", "FsOrT"), 3, "(data, imf, FsOrT)"),
    ("pHilbert", ("data", "FsOrT", "methodSel", "imf", "options"), 4, "(data, FsOrT, methodSel, imf, options=None)"),
]
NAMES = [f[0] for f in FUNCTIONS]
# The default of the one optional parameter, where it is not None.
DEFAULTS = {"iceemdan_func": 1, "pSiftaResult": False}


def arity(name, bound, count, given):
    return f"{name}() takes {bound} {count} positional arguments ({given} given)"


def multiple(name, keyword):
    return f"{name}() got multiple values for keyword argument '{keyword}'"


def unexpected(name, keyword):
    return f"{name}() got an unexpected keyword argument '{keyword}'"


# The worked examples, word for word.
EXAMPLES = [
    ("kSifta", (0, 1), {}, "kSifta() takes at least 3 positional arguments (2 given)"),
    ("kSifta", (0, 1, 2, 3, 4), {}, "kSifta() takes at most 4 positional arguments (5 given)"),
    ("kSifta", (), {"FsOrT": 1, "methodSel": 2}, "kSifta() takes at least 3 positional arguments (0 given)"),
    ("kSifta", (0,), {"methodSel": 2}, "kSifta() takes at least 3 positional arguments (1 given)"),
    ("kSifta", (0,), {"methodSel": 2, "bogus": 3}, "kSifta() takes at least 3 positional arguments (1 given)"),
    ("kSifta", (0, 1, 2), {"data": 3}, "kSifta() got multiple values for keyword argument 'data'"),
    ("emd", (0,), {}, "emd() takes exactly 2 positional arguments (1 given)"),
    ("emd", (0, 1, 2), {}, "emd() takes exactly 2 positional arguments (3 given)"),
    ("emd", (), {"options": 1}, "emd() takes exactly 2 positional arguments (0 given)"),
    ("emd", (), {"data": 0}, "emd() takes exactly 2 positional arguments (1 given)"),
    ("emd", (0,), {"bogus": 1}, "emd() takes exactly 2 positional arguments (1 given)"),
    ("emd", (0, 1), {"data": 2}, "emd() got multiple values for keyword argument 'data'"),
    ("iceemdan_func", (0, 1, 2), {}, "iceemdan_func() takes at least 4 positional arguments (3 given)"),
    ("iceemdan_func", (0, 1, 2, 3, 4, 5), {}, "iceemdan_func() takes at most 5 positional arguments (6 given)"),
]


def rule_cases(name, params, required):
    """The binding rule applied to one function, one case per way of failing."""
    total = len(params)
    fixed = required == total
    few, few_count = ("exactly", total) if fixed else ("at least", required)
    many = "exactly" if fixed else "at most"
    everything = tuple(range(total))
    cases = [
        ((), {}, arity(name, few, few_count, 0)),
        (tuple(range(required - 1)), {}, arity(name, few, few_count, required - 1)),
        (tuple(range(total + 1)), {}, arity(name, many, total, total + 1)),
        # Too many positional arguments outrank every keyword problem.
        (tuple(range(total + 1)), {params[0]: 0, "bogus": 0}, arity(name, many, total, total + 1)),
        # A required parameter found neither way: the count is its position.
        ((), {p: 0 for p in params[1:required]}, arity(name, few, few_count, 0)),
        ((), {params[0]: 0}, arity(name, few, few_count, 1)),
        ((0,), {p: 0 for p in params[2:required]} | {"bogus": 0}, arity(name, few, few_count, 1)),
        ((), {p: 0 for p in params[:required - 1]}, arity(name, few, few_count, required - 1)),
        (everything, {params[0]: 0}, multiple(name, params[0])),
        (everything, {params[-1]: 0}, multiple(name, params[-1])),
        (tuple(range(required)), {"bogus": 0}, unexpected(name, "bogus")),
        # Names match exactly, case included.
        (everything, {params[0].upper(): 0}, unexpected(name, params[0].upper())),
        # Left-over keywords are examined in the order given.
        (everything, {"bogus": 0, params[0]: 0}, unexpected(name, "bogus")),
        (everything, {params[0]: 0, "bogus": 0}, multiple(name, params[0])),
    ]
    if not fixed:
        # The optional parameter taken by keyword does not hide a stray one.
        cases.append((tuple(range(required)), {params[-1]: 0, "bogus": 0}, unexpected(name, "bogus")))
    return [(name, args, kwargs, message) for args, kwargs, message in cases]


BINDING_ERRORS = EXAMPLES + [case for name, params, required, _ in FUNCTIONS
                             for case in rule_cases(name, params, required)]


@pytest.mark.parametrize("name, args, kwargs, message", BINDING_ERRORS)
def test_binding_error(name, args, kwargs, message):
    with pytest.raises(TypeError) as raised:
        getattr(funSifta, name)(*args, **kwargs)
    assert str(raised.value) == message


_vectorcall = ctypes.pythonapi.PyObject_Vectorcall
_vectorcall.restype = ctypes.py_object
_vectorcall.argtypes = [ctypes.py_object, ctypes.POINTER(ctypes.py_object), ctypes.c_size_t, ctypes.py_object]


def vectorcall(f, positional, keywords):
    """f called with keyword names the interpreter's own call syntax would refuse."""
    values = positional + tuple(keywords.values())
    stack = (ctypes.py_object * len(values))(*values)
    return _vectorcall(f, stack, len(positional), tuple(keywords))


# A keyword name that is not a string only reaches a function through a
# C-level call; through call syntax the interpreter refuses it itself.
@pytest.mark.parametrize("name, positional, keywords, message", [
    ("emd", (0, 1), {1: 2}, "emd() keywords must be strings"),
    ("emd", (0, 1), {1: 2, "bogus": 3}, "emd() keywords must be strings"),
    ("emd", (0, 1), {"bogus": 3, 1: 2}, "emd() got an unexpected keyword argument 'bogus'"),
    ("emd", (0, 1), {"data": 3, 1: 2}, "emd() got multiple values for keyword argument 'data'"),
    ("emd", (0,), {1: 2}, "emd() takes exactly 2 positional arguments (1 given)"),
    ("kSifta", (0, 1, 2), {"options": 3, 1: 2}, "kSifta() keywords must be strings"),
    ("iceemdan_func", (0, 1, 2, 3), {(): 4}, "iceemdan_func() keywords must be strings"),
    ("pSiftaandFFT", (0, 1, 2, 3), {b"options": 4}, "pSiftaandFFT() keywords must be strings"),
])
def test_keyword_name_not_a_string(name, positional, keywords, message):
    with pytest.raises(TypeError) as raised:
        vectorcall(getattr(funSifta, name), positional, keywords)
    assert str(raised.value) == message


@pytest.mark.parametrize("call", [
    lambda f, x, o: f(x, o),
    lambda f, x, o: f(x, options=o),
    lambda f, x, o: f(data=x, options=o),
    lambda f, x, o: f(options=o, data=x),
], ids=["positional", "options by keyword", "both by keyword", "keywords reversed"])
def test_binds_by_position_or_keyword(module_attrs, call):
    seen = []

    class Decomposer:
        def __call__(self, data):
            seen.append(data)
            return np.vstack([data])

    module_attrs(EMD=Decomposer)
    signal, options = np.arange(8.0) ** 2, {}
    result = call(funSifta.emd, signal, options)
    assert len(seen) == 1 and np.allclose(result, [signal], rtol=1e-15, atol=0)


@pytest.mark.parametrize("name, params, required, shown", FUNCTIONS)
def test_introspection(name, params, required, shown):
    f = getattr(funSifta, name)
    assert (f.__name__, f.__qualname__, f.__module__) == (name, name, "funSifta")
    assert f.__text_signature__ == shown
    signature = inspect.signature(f)
    assert str(signature) == shown
    assert tuple(signature.parameters) == params
    kinds = {p.kind for p in signature.parameters.values()}
    assert kinds == {inspect.Parameter.POSITIONAL_OR_KEYWORD}
    defaults = [p.default for p in signature.parameters.values()][required:]
    assert defaults == ([] if required == len(params) else [DEFAULTS.get(name)])


CODE = object()
MORE = object()
HELP = {
    "kSifta": [
        (4, "使用选定的信号分解方法对数据进行分解。"),
        (4, ""),
        (4, "参数:"),
        (4, "- data: 要分解的一维数据。"),
        (4, "- FsOrT: 采样频率或采样时间向量，如果为采样频率，该变量输入单个值；如果为时间向量，该变量为与y相同长度的一维向量。如果未知采样频率，可设置为1"),
        (4, "- methodSel: 选择的分解方法,可选值为'EMD','EEMD','CEEMD','CEEMDAN','ICEEMDAN','EWT','VMD'。"),
        (4, "- options: 一个包含分解方法特定选项的字典。"),
        (16, "- 'MaxNumIMFs'：最大的IMF数量，在EMD和EWT中可选设置，这个数量中包含趋势项"),
        (16, "- 'Nstd': 附加噪声标准差与数据标准差之比,默认为0.2。"),
        (16, "- 'NE': 对信号的平均次数,默认为100。"),
        (16, "- 'MaxIter': 最大迭代次数,默认为1000。"),
        (16, "- 'MaxNumIMFs': 最大的IMF数量,在EMD和EWT中可选设置,默认为None。"),
        (16, "- 'alpha': 惩罚因子,在VMD中设置,默认值为2000。"),
        (16, "- 'K': 指定分解模态数,仅在VMD中可设置。"),
        (16, "- 'tol': 收敛容差,在VMD中设置,是优化的停止准则之一,可以取1e-6~5e-6。"),
        (4, "返回值:"),
        (4, "- imf: 分解后的本征模态函数(IMF)，统一为n*m格式，其中n为模态数，m为数据点数。例如 imf(1,:)即IMF1，imf(end,:)即为残差。"),
        (6, "注意，调用该函数得到的imf，其排列均是从高频向低频排列，这也是为了方便大家研究使用而保持了统一"),
        (4, "- elapsedTime: 分解过程的运行时间。"),
        (4, "- reconError: 重构误差。"),
        (4, CODE),
        (4, MORE),
        (0, ""),
    ],
    "emd": [
        (4, "使用经验模态分解(EMD)方法对数据进行分解。"),
        (4, ""),
        (4, "参数:"),
        (4, "- data: 要分解的一维数据。"),
        (4, "- options: 一个包含EMD特定选项的字典(可选项包括'MaxNumIMFs'，MaxNumIMFs中包含趋势项)。"),
        (4, ""),
        (4, "返回值:"),
        (4, "- imf: 分解后的本征模态函数(IMF)。"),
    ],
    "eemd": [
        (4, "使用集合经验模态分解(EEMD)方法对数据进行分解。"),
        (4, ""),
        (4, "参数:"),
        (4, "- data: 要分解的一维数据。"),
        (4, "- options: 一个包含EEMD特定选项的字典,可选键值对包括:"),
        (6, "- 'NE': 集合平均次数,默认为100。"),
        (6, "- 'Nstd': 添加噪声的标准差,默认为0.2。"),
        (4, ""),
        (4, "返回值:"),
        (4, "- imf: 分解后的本征模态函数(IMF)。"),
    ],
    "ceemd": [
        (4, "使用完全集合经验模态分解(CEEMD)方法对数据进行分解。"),
        (4, ""),
        (4, "参数:"),
        (4, "- data: 要分解的一维数据。"),
        (4, "- options: 一个包含CEEMD特定选项的字典,可选键值对包括:"),
        (6, "- 'NE': 集合平均次数,默认为100。"),
        (6, "- 'Nstd': 添加噪声的标准差,默认为0.2。"),
        (4, ""),
        (4, "返回值:"),
        (4, "- imf: 分解后的本征模态函数(IMF)。"),
    ],
    "ceemdan": [
        (4, "使用完全集合经验模态分解与自适应噪声(CEEMDAN)方法对数据进行分解。"),
        (4, ""),
        (4, "参数:"),
        (4, "- data: 要分解的一维数据。"),
        (4, "- options: 一个包含CEEMDAN特定选项的字典,可选键值对包括:"),
        (6, "- 'NE': 集合平均次数,默认为100。"),
        (6, "- 'Nstd': 添加噪声的标准差,默认为0.2。"),
        (4, ""),
        (4, "返回值:"),
        (4, "- imf: 分解后的本征模态函数(IMF)。"),
    ],
    "iceemdan": [
        (4, "使用改进的完全集合经验模态分解与自适应噪声(ICEEMDAN)方法对数据进行分解。"),
        (4, ""),
        (4, "参数:"),
        (4, "- data: 要分解的一维数据。"),
        (4, "- options: 一个包含ICEEMDAN特定选项的字典,可选键值对包括:"),
        (6, "- 'Nstd': 噪声标准差,默认为0.2。"),
        (6, "- 'NE': 实现平均的次数,默认为100。"),
        (6, "- 'MaxIter': 最大迭代次数,默认为1000。"),
        (4, ""),
        (4, "返回值:"),
        (4, "- imf: 分解后的本征模态函数(IMF)。"),
        (4, "- iter: 迭代次数。"),
    ],
    "ewt": [
        (4, "使用经验小波变换(EWT)方法对数据进行分解。"),
        (4, ""),
        (4, "参数:"),
        (4, "- data: 要分解的一维数据。"),
        (4, "- options: 一个包含EWT特定选项的字典,可选键值对包括:"),
        (6, "- 'N': 分解层数,默认为3。"),
        (4, ""),
        (4, "返回值:"),
        (4, "- imf: 分解后的本征模态函数(IMF)。"),
    ],
    "vmd": [
        (4, "使用变分模态分解(VMD)方法对数据进行分解。"),
        (4, ""),
        (4, "参数:"),
        (4, "- data: 要分解的一维数据。"),
        (4, "- options: 一个包含VMD特定选项的字典,可选键值对包括:"),
        (6, "- 'alpha': 惩罚项的平衡参数,默认为2000。"),
        (6, "- 'tau': 噪声容限,通常设为0。"),
        (6, "- 'K': 分解模态数,默认为None(自动估计)。"),
        (6, "- 'tol': 收敛容限,默认为1e-6。"),
        (4, ""),
        (4, "返回值:"),
        (4, "- imf: 分解后的本征模态函数(IMF)。"),
    ],
    "pSifta": [
        (4, "整合版\"类EMD\"分解函数,调用该函数将会分解并画图(模态分解图,无频谱),会绘制重构误差图。"),
        (4, ""),
        (4, "参数:"),
        (4, "- data: 待分解的一维数据。"),
        (4, "- FsOrT: 采样频率或采样时间向量。如果为采样频率,该变量输入单个值;如果为时间向量,该变量为与data相同长度的一维向量。如果未知采样频率,可设置为1。"),
        (4, "- methodSel: 选择分解方法,可选值为'EMD','EEMD','CEEMD','CEEMDAN','ICEEMDAN','EWT','VMD'。"),
        (4, "- options: 一个包含其他可设置参数的字典。对于不同分解方法,需要设置的参数有所不同。"),
        (6, "- 'Nstd': 附加噪声标准差与数据标准差之比,默认为0.2。"),
        (6, "- 'NE': 对信号的平均次数,默认为100。"),
        (6, "- 'MaxIter': 最大迭代次数,默认为1000。"),
        (6, "- 'MaxNumIMFs': 最大的IMF数量,在EMD和EWT中可选设置,默认为None。"),
        (6, "- 'alpha': 惩罚因子,在VMD中设置,默认值为2000。"),
        (6, "- 'K': 指定分解模态数,仅在VMD中可设置。"),
        (6, "- 'tol': 收敛容差,在VMD中设置,是优化的停止准则之一,可以取1e-6~5e-6。"),
        (4, ""),
        (4, "返回值:"),
        (4, "- imf: 内涵模态分量,统一为n*m格式,其中n为模态数,m为数据点数。例如imf[0,:]即IMF1,imf[-1,:]即为残差。注意,调用该函数得到的imf,其排列均是从高频向低频排列,这也是为了方便大家研究使用而保持了统一。"),
        (4, "- elapsedTime: 程序运行时间,单位为秒。"),
        (4, "- reconError: 重构误差。"),
        (4, CODE),
        (4, MORE),
    ],
    "pSiftaandFFT": [
        (4, "整合版\"类EMD\"分解函数,调用该函数将会分解并画图(模态分解图与各IMF分量频谱对照图),会绘制重构误差图。"),
        (4, ""),
        (4, "参数:"),
        (4, "- data: 待分解的一维数据。"),
        (4, "- FsOrT: 采样频率或采样时间向量。如果为采样频率,该变量输入单个值;如果为时间向量,该变量为与data相同长度的一维向量。如果未知采样频率,可设置为1。"),
        (4, "- methodSel: 选择分解方法,可选值为'EMD','EEMD','CEEMD','CEEMDAN','ICEEMDAN','EWT','VMD'。"),
        (4, "- options: 一个包含其他可设置参数的字典。对于不同分解方法,需要设置的参数有所不同。"),
        (6, "- 'Nstd': 附加噪声标准差与数据标准差之比,默认为0.2。"),
        (6, "- 'NE': 对信号的平均次数,默认为100。"),
        (6, "- 'MaxIter': 最大迭代次数,默认为1000。"),
        (6, "- 'MaxNumIMFs': 最大的IMF数量,在EMD和EWT中可选设置,默认为None。"),
        (6, "- 'alpha': 惩罚因子,在VMD中设置,默认值为2000。"),
        (6, "- 'K': 指定分解模态数,仅在VMD中可设置。"),
        (6, "- 'tol': 收敛容差,在VMD中设置,是优化的停止准则之一,可以取1e-6~5e-6。"),
        (4, ""),
        (4, "返回值:"),
        (4, "- imf: 内涵模态分量,统一为n*m格式,其中n为模态数,m为数据点数。例如imf[0,:]即IMF1,imf[-1,:]即为残差。注意,调用该函数得到的imf,其排列均是从高频向低频排列,这也是为了方便大家研究使用而保持了统一。"),
        (4, "- elapsedTime: 程序运行时间,单位为秒。"),
        (4, "- reconError: 重构误差。"),
        (0, ""),
        (4, CODE),
        (4, MORE),
    ],
    "pSiftaResult": [
        (4, "由已有的分解结果画图,不再分解:画出与pSifta或pSiftaandFFT相同的曲线,返回这些图而不显示。"),
        (4, "图的高度随行数增长;三维展开图每行一种颜色,图例在坐标轴之外;最后一行按其含义命名:EMD类方法为趋势,EWT与VMD为模态。"),
        (4, ""),
        (4, "参数:"),
        (4, "- data: 原始的一维数据。"),
        (4, "- FsOrT: 采样频率或采样时间向量。如果为采样频率,该变量输入单个值;如果为时间向量,该变量为与data相同长度的一维向量。如果未知采样频率,可设置为1。"),
        (4, "- methodSel: 分解方法的名称,用于图的标题,例如'EMD'。"),
        (4, "- imf: 已有的模态矩阵,n*m格式,其中n为模态数,m为data的数据点数,例如kSifta返回的imf;imf[-1,:]为残差。"),
        (4, "- andFFT: 为False(默认)时画pSifta的三张图(模态分解图、三维展开图、重构误差图);为True时画pSiftaandFFT的两张图(模态分解与频谱对照图、重构误差图)。"),
        (4, ""),
        (4, "返回值:"),
        (4, "- figures: 按绘制顺序排列的图(matplotlib Figure)的列表。图不显示也不关闭,可用fig.savefig(文件名, dpi=300)保存,用plt.close(fig)关闭。"),
        (4, "重构误差为data减去imf各行之和,与kSifta返回的reconError相同。"),
        (4, CODE),
        (4, MORE),
    ],
}
LINK = {CODE: "代码说明：", MORE: "更多说明："}


# kSifta's specified text is followed by our notes, made from the option table.
NOTES = "    补充说明 / Notes (from the option table):\n"


def help_pattern(lines, notes=False):
    """The help text as a pattern: every line exact, the page addresses any URL."""
    pattern = re.escape("\n")
    for indent, text in lines:
        body = re.escape(LINK[text]) + r"https?://\S+" if text in LINK else re.escape(text)
        pattern += re.escape(" " * indent) + body + re.escape("\n")
    if notes:
        pattern += re.escape(NOTES) + r"(?:.+\n)+\n"
    return pattern + re.escape("    ")


@pytest.mark.parametrize("name", HELP)
def test_help_text(name):
    assert re.fullmatch(help_pattern(HELP[name], notes=name == "kSifta"), getattr(funSifta, name).__doc__)


# The notes list each method's keys with the defaults kSifta really merges,
# in both languages; the batch's keys only where the batch reads them.
@pytest.mark.parametrize("method", ["EMD", "EEMD", "CEEMD", "CEEMDAN", "ICEEMDAN", "EWT", "VMD"])
def test_notes_give_the_defaults_kSifta_merges(monkeypatch, method):
    from conftest import METHOD_FUNCTIONS
    seen = []
    monkeypatch.setattr(funSifta, METHOD_FUNCTIONS[method], lambda d, o: seen.append(o) or np.vstack([d]))
    funSifta.kSifta(np.arange(8.0), 1, method)
    listed = ", ".join(f"{k}={v!r}" for k, v in seen[0].items())
    for name in ("kSifta", "kSiftaMany"):
        notes = getattr(funSifta, name).__doc__.split(NOTES)[1]
        assert f"\n    - {method}: {listed}\n" in notes
        assert "    The result: " in notes and "    返回值: " in notes
    assert "'progress'" in funSifta.kSiftaMany.__doc__.split(NOTES)[1]
    assert "'progress'" not in funSifta.kSifta.__doc__.split(NOTES)[1]


def test_module_doc_in_chinese_and_english_and_no_help_for_iceemdan_func():
    doc = funSifta.__doc__
    chinese, english = doc.split("\n\n")
    assert "统一调用接口" in chinese and "one calling convention" in english
    for part in (chinese, english):
        assert "kSifta(data, FsOrT, methodSel, options)" in part
        assert re.search(r"README.*https?://\S+#readme", part)
    assert funSifta.iceemdan_func.__doc__ is None


def test_version_is_the_one_in_pyproject():
    import importlib.metadata
    import pathlib
    import tomllib

    pyproject = tomllib.loads((pathlib.Path(__file__).parents[1] / "pyproject.toml").read_text())
    assert funSifta.__version__ == pyproject["project"]["version"] == importlib.metadata.version("funSifta")


def test_kSifta_help_begins_and_ends():
    doc = funSifta.kSifta.__doc__
    assert doc.startswith("\n    使用选定的信号分解方法对数据进行分解。\n")
    assert doc.endswith("\n\n    ")


@pytest.mark.parametrize("name, shown", [(f[0], f[3]) for f in FUNCTIONS])
def test_help_shows_parameter_list(name, shown):
    page = pydoc.render_doc(getattr(funSifta, name), renderer=pydoc.plaintext)
    assert f"\n{name}{shown}\n" in page
