#include "native/native_call.hpp"

#include "native/emd_values.hpp"

#include "capi/buffer.hpp"
#include "capi/error.hpp"
#include "capi/gil.hpp"
#include "capi/lookup.hpp"
#include "capi/message.hpp"
#include "capi/numbers.hpp"
#include "capi/ops.hpp"
#include "capi/seed.hpp"
#include "native/arrays.hpp"
#include "native/run_released.hpp"
#include "native/signal.hpp"
#include "vocabulary/names.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

namespace sifta::native {
namespace {

// The trials of an ensemble; PyEMD's range(trials) runs none for a count
// below one.
std::size_t trials_value(const ref& NE) {
    return static_cast<std::size_t>(std::max(0L, as_long(steal(PyNumber_Index(NE.ptr())))));
}

// One option's value into the part of the plan its row names.
void set_field(Plan& plan, const OptionKey& row, const ref& value) {
    switch (row.field) {
        case Field::sifting:
            set_emd_option(plan.emd, row.key, value.ptr());
            return;
        case Field::noise_kind:
            plan.noise_kind = noise_kind_value(value.ptr());
            return;
        case Field::modes:
            // MaxNumIMFs counts the trend row: one mode fewer is asked for.
            if (!is_none(value.ptr())) plan.max_imf = max_imf_value(sub(value, integer(1)).ptr());
            plan.single_row = equal(value, integer(1));
            return;
        case Field::trials:
            if (plan.sifting == Sifting::EEMD) plan.eemd.trials = trials_value(value);
            if (plan.sifting == Sifting::CEEMDAN) plan.ceemdan.trials = trials_value(value);
            if (plan.sifting == Sifting::ICEEMDAN) plan.NR = trials_value(value);
            return;
        case Field::noise:
            if (plan.sifting == Sifting::EEMD) plan.eemd.noise_width = as_double(value);
            if (plan.sifting == Sifting::CEEMDAN) plan.ceemdan.epsilon = as_double(value);
            if (plan.sifting == Sifting::ICEEMDAN) plan.iceemdan.Nstd = as_double(value);
            return;
        case Field::max_iteration:
            plan.emd.MAX_ITERATION = as_long(value);
            return;
        case Field::none:
            return;
    }
}

// The engine reads exactly n finite values of each realisation: what a
// rebound np.random.randn returns is checked before it is kept.
void check_noise(const double_buffer& noise, std::size_t n) {
    const std::string wanted = std::to_string(n);
    if (noise.size() != n) {
        const std::string got = std::to_string(noise.size());
        raise_two_lines(PyExc_ValueError, "iceemdan",
                        "np.random.randn(" + wanted + ") 应返回 " + wanted + " 个值，实际为 " + got + " 个",
                        "np.random.randn(" + wanted + ") must return " + wanted + " values, got " + got);
    }
    if (!std::all_of(noise.data(), noise.data() + n, [](double v) { return std::isfinite(v); })) {
        raise_two_lines(PyExc_ValueError, "iceemdan", "np.random.randn(" + wanted + ") 返回了非有限值",
                        "np.random.randn(" + wanted + ") returned a value that is not finite");
    }
}

// np.random.randn(n), NR times in order, each realisation checked before
// keep(i, values) takes it.
template <class Keep>
void draw_white_noise(PyObject* module, std::size_t NR, std::size_t n, const Keep& keep) {
    ref m = steal(PyLong_FromSize_t(n));
    ref randn = attr(attr(global(module, names::np), names::random), names::randn);
    for (std::size_t i = 0; i < NR; ++i) {
        check_signals();
        ref w = call_kw(attr(numpy(), names::ascontiguousarray),
                        {{names::dtype, reinterpret_cast<PyObject*>(&PyFloat_Type)}}, call(randn, m));
        double_buffer view(w.ptr());
        check_noise(view, n);
        keep(i, view.data());
    }
}

// The realisations drawn on this thread, which holds the GIL, while the
// pool already decomposes those drawn before.
engine::Rows iceemdan_natively(PyObject* module, const Plan& plan, const double_buffer& signal) {
    const std::size_t n = signal.size();
    check_fits(engine::iceemdan_kept_rows(plan.NR), n);
    engine::StopFlag stop{false};
    auto run = std::make_unique<IceemdanCall>(signal.data(), n, plan, stop);
    try {
        draw_white_noise(module, plan.NR, n, [&](std::size_t i, const double* values) {
            std::copy(values, values + n, run->realisation(i));
            run->given(i + 1);
        });
    } catch (...) {
        // The pool's threads end the work in hand without the GIL held up.
        stop.store(true);
        GilReleased released;
        run.reset();
        throw;
    }
    engine::Rows rows;
    run_released([&](const engine::StopFlag&) { rows = run->finish(); }, stop);
    return rows;
}

// The plan before a call's values: every EMD option at the table's default
// (a call keeps only the EMD options it was given), converted once.
const Plan& defaults() {
    static const Plan plan = [] {
        Plan p;
        for (const OptionKey& row : option_keys)
            if (row.emd_option()) set_field(p, row, row.absent.make());
        return p;
    }();
    return plan;
}

}  // namespace

Plan read_plan(const OptionValues& read, const Choice& choice) {
    Plan plan = defaults();
    plan.sifting = read.method().sifting;
    plan.workers = choice.workers;
    if (plan.sifting == Sifting::EMD) plan.scale_to = ScaleTo::unit_deviation;
    if (plan.sifting == Sifting::EEMD) {
        // The complete mean: every trial's trend on the last row, every row over all trials.
        plan.eemd.separate_trends = true;
        plan.eemd.complete = true;
        plan.eemd.width_of_std = true;  // the noise's std is Nstd x the signal's
        plan.scale_to = ScaleTo::unit_deviation;
    }
    for (const OptionValues::Entry& e : read.entries()) set_field(plan, *e.row, e.value);
    return plan;
}

Draws draw(PyObject* module, const Plan& plan, std::size_t n) {
    if (plan.sifting == Sifting::EEMD) check_fits(engine::kept_rows(plan.eemd, n, plan.workers), n);
    if (plan.sifting == Sifting::CEEMDAN) check_fits(engine::kept_rows(plan.ceemdan, n, plan.workers), n);
    if (plan.sifting == Sifting::ICEEMDAN) check_fits(engine::iceemdan_kept_rows(plan.NR), n);
    Draws d;
    if (plan.sifting == Sifting::EEMD || plan.sifting == Sifting::CEEMDAN) {
        d.seed = as_uint64(draw_seed(attr(global(module, names::np), names::random)));
    } else if (plan.sifting == Sifting::ICEEMDAN) {
        d.white_noise.resize(plan.NR * n);
        draw_white_noise(module, plan.NR, n, [&](std::size_t i, const double* values) {
            std::copy(values, values + n, &d.white_noise[i * n]);
        });
    }
    return d;
}

ref samples_of(Sifting sifting, PyObject* data) {
    if (sifting != Sifting::ICEEMDAN) return Signal(data, Py_None).array();
    return real_signal(call(attr(data, names::flatten)).ptr());
}

ref decompose_natively(PyObject* module, PyObject* data, const OptionValues& read, const Choice& choice,
                       ReconstructionError* error) {
    const Plan plan = read_plan(read, choice);
    double_buffer signal(data);
    if (plan.sifting == Sifting::ICEEMDAN) return rows_array(iceemdan_natively(module, plan, signal));
    const Draws draws = draw(module, plan, signal.size());
    engine::Rows rows;
    run_released([&](const engine::StopFlag& stop) {
        rows = decompose(signal.data(), signal.size(), plan, draws, stop, error);
    });
    return rows_array(std::move(rows));
}

}  // namespace sifta::native
