#include "native/native_call.hpp"

#include "capi/buffer.hpp"
#include "capi/error.hpp"
#include "capi/lookup.hpp"
#include "capi/ops.hpp"
#include "decomposition/methods.hpp"
#include "decomposition/names.hpp"
#include "native/arrays.hpp"
#include "native/names.hpp"
#include "native/run_released.hpp"
#include "native/signal.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace sifta::native {
namespace {

// An option as emd and iceemdan read it: `get`, with the method's default.
ref get_option(PyObject* options, const Name& method_name, const Name& key) {
    return call(attr(options, names::get), key, method(method_name).default_of(key).make());
}

long count_value(const ref& v) {
    const long n = PyLong_AsLong(steal(PyNumber_Index(v.ptr())).ptr());
    if (n == -1 && PyErr_Occurred()) throw_current();
    return n;
}

double real_value(const ref& v) {
    const double d = PyFloat_AsDouble(v.ptr());
    if (d == -1.0 && PyErr_Occurred()) throw_current();
    return d;
}

// The trials of an ensemble; PyEMD's range(trials) runs none for a count
// below one.
std::size_t trials_value(const ref& NE) { return static_cast<std::size_t>(std::max(0L, count_value(NE))); }

// The engine reads exactly n finite values of each realisation: what a
// rebound np.random.randn returns is checked before it is kept.
void check_noise(const double_buffer& noise, std::size_t n) {
    const std::string wanted = std::to_string(n);
    if (noise.size() != n) {
        const std::string got = std::to_string(noise.size());
        fail(PyExc_ValueError, "iceemdan",
             "np.random.randn(" + wanted + ") 应返回 " + wanted + " 个值，实际为 " + got + " 个",
             "np.random.randn(" + wanted + ") must return " + wanted + " values, got " + got);
    }
    if (!std::all_of(noise.data(), noise.data() + n, [](double v) { return std::isfinite(v); })) {
        fail(PyExc_ValueError, "iceemdan", "np.random.randn(" + wanted + ") 返回了非有限值",
             "np.random.randn(" + wanted + ") returned a value that is not finite");
    }
}

}  // namespace

Plan read_plan(PyObject* module, Method m, PyObject* options, const Choice& choice) {
    (void)module;
    Plan plan;
    plan.method = m;
    plan.workers = choice.workers;
    switch (m) {
        case Method::EMD: {
            // MaxNumIMFs counts the trend row: one mode fewer is asked for.
            ref max_num_imfs = call(attr(options, names::get), names::MaxNumIMFs, Py_None);
            if (!is_none(max_num_imfs.ptr())) plan.max_imf = max_imf_value(sub(max_num_imfs, integer(1)).ptr());
            plan.single_row = equal(max_num_imfs, integer(1));
            plan.scaling = Scaling::unit_deviation;
            break;
        }
        case Method::EEMD: {
            ref NE = item(options, names::NE);
            ref Nstd = item(options, names::Nstd);
            plan.eemd.trials = trials_value(NE);
            plan.eemd.noise_width = real_value(Nstd);
            // The complete mean: every trial's trend on the last row, every row over all trials.
            plan.eemd.separate_trends = true;
            plan.eemd.complete = true;
            plan.scaling = Scaling::unit_deviation;
            break;
        }
        case Method::CEEMDAN: {
            ref NE = item(options, names::NE);
            ref Nstd = item(options, names::Nstd);
            plan.ceemdan.trials = trials_value(NE);
            plan.ceemdan.epsilon = real_value(Nstd);
            break;
        }
        case Method::ICEEMDAN: {
            ref Nstd = get_option(options, names::m_ICEEMDAN, names::Nstd);
            ref NE = get_option(options, names::m_ICEEMDAN, names::NE);
            get_option(options, names::m_ICEEMDAN, names::MaxIter);  // read, as the PyEMD path reads it
            plan.iceemdan.Nstd = real_value(Nstd);
            plan.NR = static_cast<std::size_t>(std::max(0L, count_value(NE)));
            break;
        }
    }
    return plan;
}

Draws draw(PyObject* module, const Plan& plan, std::size_t n) {
    if (plan.method == Method::EEMD) check_fits(plan.eemd.trials, n);
    if (plan.method == Method::CEEMDAN) check_fits(plan.ceemdan.trials, n);
    if (plan.method == Method::ICEEMDAN) check_fits(plan.NR, n);
    Draws d;
    ref random = attr(global(module, names::np), names::random);
    if (plan.method == Method::EEMD || plan.method == Method::CEEMDAN) {
        ref seed = call(attr(random, names::randint), steal(PyLong_FromUnsignedLongLong(1ULL << 32)));
        d.seed = PyLong_AsUnsignedLongLong(seed.ptr());
        if (PyErr_Occurred()) throw_current();
    } else if (plan.method == Method::ICEEMDAN) {
        // All draws come before any sifting, one realisation at a time.
        d.white_noise.reserve(plan.NR * n);
        ref m = steal(PyLong_FromSize_t(n));
        ref randn = attr(random, names::randn);
        for (std::size_t i = 0; i < plan.NR; ++i) {
            check_signals();
            ref w = call_kw(attr(numpy(), names::ascontiguousarray),
                            {{names::dtype, reinterpret_cast<PyObject*>(&PyFloat_Type)}}, call(randn, m));
            double_buffer view(w.ptr());
            check_noise(view, n);
            d.white_noise.insert(d.white_noise.end(), view.data(), view.data() + view.size());
        }
    }
    return d;
}

ref samples_of(Method m, PyObject* data) {
    if (m != Method::ICEEMDAN) return Signal(data, Py_None).array();
    return real_signal(call(attr(data, names::flatten)).ptr());
}

ref decompose_natively(PyObject* module, Method m, PyObject* data, PyObject* options, const Choice& choice) {
    const Plan plan = read_plan(module, m, options, choice);
    ref samples = samples_of(m, data);
    double_buffer signal(samples.ptr());
    const Draws draws = draw(module, plan, signal.size());
    engine::Rows rows;
    run_released([&](const engine::StopFlag& stop) { rows = decompose(signal.data(), signal.size(), plan, draws, stop); });
    return rows_array(rows);
}

}  // namespace sifta::native
