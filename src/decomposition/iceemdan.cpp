// ICEEMDAN, computed by the module itself on top of PyEMD's EMD sifting.
#include "capi/function.hpp"
#include "capi/lookup.hpp"
#include "capi/numbers.hpp"
#include "capi/ops.hpp"
#include "decomposition/functions.hpp"
#include "decomposition/units.hpp"
#include "decomposition/validation.hpp"
#include "native/choice.hpp"
#include "native/native_call.hpp"
#include "vocabulary/methods.hpp"
#include "vocabulary/names.hpp"

#include <cmath>
#include <vector>

namespace sifta {
namespace {

ref pair(const ref& a, const ref& b) { return steal(PyTuple_Pack(2, a.ptr(), b.ptr())); }

// A stand-in for a bound method that notes each call in a list, then makes
// it. PyEMD's EMD builds its envelopes once per sift, so wrapping that
// method counts the sifts of a run.
PyObject* note_and_call(PyObject* state, PyObject* args, PyObject* kwargs) {
    return boundary([&]() -> ref {
        check(PyList_Append(PyTuple_GET_ITEM(state, 1), Py_None));
        return steal(PyObject_Call(PyTuple_GET_ITEM(state, 0), args, kwargs));
    });
}

PyMethodDef noting_method{"extract_max_min_spline",
                          reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(note_and_call)),
                          METH_VARARGS | METH_KEYWORDS, nullptr};

// Makes `decomposer`'s sifts countable: the list its envelope method notes
// its calls in, or None for a decomposer without that method.
ref count_sifts(const ref& decomposer) {
    if (!PyObject_HasAttr(decomposer.ptr(), names::extract_max_min_spline.object)) return none();
    ref calls = steal(PyList_New(0));
    ref state = pair(attr(decomposer, names::extract_max_min_spline), calls);
    ref noting = steal(PyCFunction_New(&noting_method, state.ptr()));
    check(PyObject_SetAttr(decomposer.ptr(), names::extract_max_min_spline.object, noting.ptr()));
    return calls;
}

// One row: a.reshape(1, -1).
ref as_row(const ref& a) { return call(attr(a, names::reshape), integer(1), integer(-1)); }

// The working values of one decomposition, under the algorithm's own names.
// `np` and `EMD` are looked up in the module at every use, so rebinding either
// takes effect at once.
struct Iceemdan {
    // `settings`: PyEMD's EMD options set on every inner decomposer (its
    // MAX_ITERATION is MaxIter).
    Iceemdan(PyObject* module, PyObject* Nstd, PyObject* NR, PyObject* MaxIter, PyObject* SNRFlag, const ref& settings)
        : module(module),
          Nstd(borrow(Nstd)),
          NR(borrow(NR)),
          SNRFlag(borrow(SNRFlag)),
          settings(steal(PyDict_Copy(settings.ptr()))) {
        check(PyDict_SetItem(this->settings.ptr(), names::MAX_ITERATION.object, MaxIter));
    }

    PyObject* module;
    ref Nstd, NR, SNRFlag, settings;

    ref x, desvio_x, m, iter;

    Py_ssize_t stage_limit = 0;  // int(log2(m) + 5), the width of iter
    std::vector<ref> white_noise, modes_white_noise;
    ref aux, modes, medias;
    Py_ssize_t k = 0;
    Py_ssize_t es_imf = 0;

    ref np(const Name& name) const { return attr(global(module, names::np), name); }
    ref std(const ref& a) const { return call(np(names::std_), a); }
    ref zeros(const ref& shape) const { return call(np(names::zeros), shape); }
    ref vstack(const ref& a, const ref& b) const { return call(np(names::vstack), pair(a, b)); }

    // A decomposer of its own for each EMD run, with the settings (read by
    // PyEMD's EMD at every run): at most MaxIter sifting iterations per mode.
    ref decomposer() const {
        ref d = call(global(module, names::EMD));
        PyObject *key, *value;
        for (Py_ssize_t at = 0; PyDict_Next(settings.ptr(), &at, &key, &value);)
            check(PyObject_SetAttr(d.ptr(), key, value));
        return d;
    }

    // An EMD run of s, at most `max_imf` modes.
    ref emd_run(const ref& s, long max_imf) const {
        return call_kw(attr(decomposer(), names::emd), {{names::max_imf, integer(max_imf)}}, s);
    }

    // The local mean of a stage: the last row of one mode's EMD of s, its
    // sifting iterations noted in iter[realisation, stage] (where iter has
    // a column for the stage).
    ref local_mean_of(const ref& s, Py_ssize_t realisation, Py_ssize_t stage, Py_ssize_t row) {
        ref d = decomposer();
        ref calls = count_sifts(d);
        ref rows = call_kw(attr(d, names::emd), {{names::max_imf, integer(1)}}, s);
        if (!is_none(calls.ptr()) && stage < stage_limit) {
            ref at = pair(steal(PyLong_FromSsize_t(realisation)), steal(PyLong_FromSsize_t(stage)));
            set_item(iter.ptr(), at.ptr(), steal(PyLong_FromSsize_t(PyList_GET_SIZE(calls.ptr()))).ptr());
        }
        return item(rows, row);
    }

    // Flattens and normalises the signal; false for a flat one, which has no
    // amplitude to normalise by: all samples equal (whose standard deviation
    // may still round to a tiny non-zero value). The standard deviation is
    // taken without overflow or underflow of the squares, so every finite
    // amplitude is normalised.
    bool normalise(const ref& input) {
        x = call(attr(input, names::flatten));
        if (is_flat(x)) return false;
        desvio_x = robust_std(x);
        x = div(x, desvio_x);
        return true;
    }

    // Returns false for a flat signal, which is not sifted.
    bool prepare(const ref& input) {
        const bool sift = normalise(input);
        m = steal(PyLong_FromSsize_t(length(x)));
        modes = zeros(pair(integer(1), m));
        aux = zeros(m);
        ref columns = steal(PyNumber_Long(add(call(np(names::log2), m), integer(5)).ptr()));
        iter = zeros(pair(NR, columns));
        stage_limit = PyLong_AsSsize_t(columns.ptr());
        draw_white_noise();
        return sift;
    }

    // All draws come before any sifting, from numpy's global generator.
    void draw_white_noise() {
        const Py_ssize_t n = as_ssize(NR);
        white_noise.reserve(n);
        for (Py_ssize_t i = 0; i < n; ++i) {
            check_signals();
            white_noise.push_back(call(attr(np(names::random), names::randn), m));
        }
    }

    // Computed once; every stage takes its noise mode from these.
    void decompose_white_noise() {
        modes_white_noise.reserve(white_noise.size());
        for (const ref& w : white_noise) {
            check_signals();
            modes_white_noise.push_back(emd_run(w, 10));
        }
    }

    void first_mode() {
        for (std::size_t i = 0; i < modes_white_noise.size(); ++i) {
            check_signals();
            ref first_noise = item(modes_white_noise[i], 0);
            ref xi = add(x, div(mul(Nstd, first_noise), std(first_noise)));
            ref temp = local_mean_of(xi, static_cast<Py_ssize_t>(i), 0, 0);
            aux = add(aux, div(sub(xi, temp), NR));
        }
        set_item(modes.ptr(), integer(0).ptr(), sub(x, aux).ptr());
        medias = as_row(aux);
        k = 0;
        aux = zeros(m);
        es_imf = length(emd_run(item(medias, -1), 1));
    }

    // The local mean of the residue with this realisation's noise mode for
    // stage k added; without noise once the realisation has run out of modes.
    ref local_mean(std::size_t i) {
        const ref& noise_modes = modes_white_noise[i];
        const Py_ssize_t realisation = static_cast<Py_ssize_t>(i);
        if (length(noise_modes) < k + 2) return local_mean_of(item(medias, -1), realisation, k + 1, -1);
        ref noise = item(noise_modes, k + 1);
        if (equal(SNRFlag, integer(2))) noise = div(noise, std(noise));
        noise = mul(Nstd, noise);
        ref residue = item(medias, -1);
        return local_mean_of(add(residue, mul(std(residue), noise)), realisation, k + 1, -1);
    }

    void later_mode() {
        for (std::size_t i = 0; i < modes_white_noise.size(); ++i) {
            check_signals();
            ref temp = local_mean(i);
            aux = add(aux, div(temp, NR));
        }
        modes = vstack(modes, sub(item(medias, -1), aux));
        medias = vstack(medias, as_row(aux));
        aux = zeros(m);
        k = k + 1;
        es_imf = length(emd_run(item(medias, -1), 1));
    }

    // The residue is the last row; the modes go back to the input's amplitude.
    ref assemble() {
        modes = vstack(modes, as_row(item(medias, -1)));
        modes = mul(modes, desvio_x);
        if (as_double(desvio_x) >= std::ldexp(1.0, near_the_top)) check_fits("iceemdan_func", modes);
        return pair(modes, iter);
    }

    // A flat signal: a zero first mode and the signal itself as the residue.
    ref assemble_flat() const { return pair(vstack(modes, as_row(x)), iter); }
};

// MaxIter bounds the sifting iterations of every inner EMD; `iter` holds
// those of each realisation's local mean at each stage. The stages are
// bounded by the width of `iter`, int(log2(m) + 5): no signal of m samples
// holds more modes, and a residue that EMD keeps splitting (rounding noise on
// a large offset) cannot keep the loop going for ever.
ref iceemdan_with(PyObject* module, const ref& signal, PyObject* Nstd, PyObject* NR, PyObject* MaxIter,
                  PyObject* SNRFlag, const ref& settings) {
    Iceemdan s(module, Nstd, NR, MaxIter, SNRFlag, settings);
    if (!s.prepare(signal)) return s.assemble_flat();
    s.decompose_white_noise();
    s.first_mode();
    while (s.es_imf > 1 && s.k < s.stage_limit) s.later_mode();
    return s.assemble();
}

ref iceemdan_func(PyObject* module, const Args<5>& args) {
    auto [x, Nstd, NR, MaxIter, SNRFlag] = args;
    ref signal = checked_signal("iceemdan_func", names::x, x, 1, SignalShape::any);
    check_value("iceemdan_func", names::Nstd, Nstd, rules::Nstd, false);
    check_value("iceemdan_func", names::NR, NR, rules::count, false);
    check_value("iceemdan_func", names::MaxIter, MaxIter, rules::count, false);
    return iceemdan_with(module, signal, Nstd, NR, MaxIter, SNRFlag, steal(PyDict_New()));
}

// The native engine runs the whole decomposition at once, its white noise
// drawn exactly as iceemdan_func draws it. On the PyEMD path, EMD options
// other than PyEMD's defaults go to every inner EMD; iceemdan_func, whose
// signature has no room for them, then runs without its module lookup.
ref iceemdan(PyObject* module, const Args<2>& args) {
    auto [data, options] = args;
    ref signal = checked_signal("iceemdan", names::data, data, 1, SignalShape::any);
    const Method& chosen = method(names::m_ICEEMDAN);
    check_function_options("iceemdan", chosen, options);
    OptionValues read(chosen);
    ref Nstd = read_option("iceemdan", read, options, names::Nstd);
    ref NE = read_option("iceemdan", read, options, names::NE);
    ref MaxIter = read_option("iceemdan", read, options, names::MaxIter);
    read_emd_options("iceemdan", read, options);
    const native::Choice choice = native::choose(module, "iceemdan", options, chosen);
    // At unit range inside the engine's pipeline, so that its standard deviation cannot overflow.
    if (choice.engine == native::Engine::native) return native::decompose_natively(module, signal.ptr(), read, choice);
    ref SNRFlag = integer(1);
    ref keywords = emd_keywords(read);
    ref result = PyDict_Size(keywords.ptr()) == 0
                     ? call(global(module, names::iceemdan_func), signal, Nstd, NE, MaxIter, SNRFlag)
                     : iceemdan_with(module, signal, Nstd.ptr(), NE.ptr(), MaxIter.ptr(), SNRFlag.ptr(), keywords);
    auto [imf, iter] = unpack<2>(result);
    return imf;
}

const HelpLine iceemdan_help[] = {
    {4, "使用改进的完全集合经验模态分解与自适应噪声(ICEEMDAN)方法对数据进行分解。"},
    {4, ""},
    {4, "参数:"},
    {4, "- data: 要分解的一维数据。"},
    {4, "- options: 一个包含ICEEMDAN特定选项的字典,可选键值对包括:"},
    {6, "- 'Nstd': 噪声标准差,默认为0.2。"},
    {6, "- 'NE': 实现平均的次数,默认为100。"},
    {6, "- 'MaxIter': 最大迭代次数,默认为1000。"},
    {4, ""},
    {4, "返回值:"},
    {4, "- imf: 分解后的本征模态函数(IMF)。"},
    {4, "- iter: 迭代次数。"},
};

}  // namespace

const Function iceemdan_function{names::iceemdan, {names::data, names::options}, iceemdan, help_text(iceemdan_help)};
const Function iceemdan_func_function{
    names::iceemdan_func,
    {names::x, names::Nstd, names::NR, names::MaxIter, {names::SNRFlag, Default::integer_one}},
    iceemdan_func,
    no_help};

}  // namespace sifta
