#include "plotting/steps.hpp"

#include "vocabulary/names.hpp"

namespace sifta {

TimeAxis time_axis(PyObject* module, PyObject* data, PyObject* FsOrT) {
    if (truth(call(attr(global(module, names::np), names::isscalar), FsOrT))) {
        ref Fs = borrow(FsOrT);
        ref m = steal(PyLong_FromSsize_t(length(data)));
        ref t = div(call(attr(global(module, names::np), names::arange), m), Fs);
        return {t, Fs};
    }
    ref t = borrow(FsOrT);
    ref later = item(t, 1);
    ref first = item(t, 0);
    return {t, div(integer(1), sub(later, first))};
}

Decomposition decompose(PyObject* module, const ref& data, PyObject* FsOrT, PyObject* methodSel, const ref& options) {
    auto [imf, elapsedTime, reconError] = unpack<3>(call(global(module, names::kSifta), data, FsOrT, methodSel, options));
    return {imf, elapsedTime, reconError};
}

ref reconstruction_error_figure(PyObject* module, PyObject* methodSel, const ref& t, const ref& reconError) {
    auto [fig, ax] = unpack<2>(call_kw(pyplot(module, names::subplots), {{names::figsize, size(8, 4)}}));
    call(attr(ax, names::plot), t, reconError);
    call(attr(ax, names::set_xlabel), text("时间(s)"));
    call(attr(ax, names::set_ylabel), text("重构误差"));

    ref sqrt = attr(global(module, names::np), names::sqrt);
    ref mean = attr(global(module, names::np), names::mean);
    ref rms_error = call(sqrt, call(mean, power(reconError, integer(2))));

    ref heading = add(title(methodSel, "重构误差 (RMSE: "), steal(PyObject_Format(rms_error.ptr(), text(".2e").ptr())));
    heading = add(heading, text(")"));
    call(attr(ax, names::set_title), heading);
    return fig;
}

void lay_out_last(PyObject* module) { call(pyplot(module, names::tight_layout)); }

ref finish(PyObject* module, const ref& elapsedTime) {
    lay_out_last(module);
    call(pyplot(module, names::show));
    return elapsedTime;
}

ref title(PyObject* methodSel, const char* rest) {
    ref prefix = steal(PyObject_Format(methodSel, text("").ptr()));
    return add(prefix, text(rest));
}

ref label(const char* head, const ref& k, const char* tail) {
    return add(add(text(head), steal(PyObject_Str(k.ptr()))), text(tail));
}

ref size(long width, long height) { return steal(Py_BuildValue("(ll)", width, height)); }

}  // namespace sifta
