#include "decomposition/units.hpp"

#include "capi/buffer.hpp"
#include "capi/ops.hpp"
#include "decomposition/validation.hpp"
#include "vocabulary/names.hpp"

#include <cmath>

namespace sifta {

namespace {

ref np(const Name& name) { return attr(numpy_itself(), name); }

ref ldexp(const ref& a, long exponent) { return call(np(names::ldexp), a, integer(exponent)); }

long binary_exponent(double magnitude) {
    int exponent = 0;
    std::frexp(magnitude, &exponent);
    return exponent;
}

}  // namespace

bool is_flat(const ref& signal) {
    double_buffer view(signal.ptr());
    for (std::size_t i = 1; i < view.size(); ++i) {
        if (view.data()[i] != view.data()[0]) return false;
    }
    return true;
}

double largest_magnitude(const ref& signal) {
    double_buffer view(signal.ptr());
    double largest = 0.0;
    for (std::size_t i = 0; i < view.size(); ++i) largest = std::fmax(largest, std::fabs(view.data()[i]));
    return largest;
}

ref to_unit_range(const ref& signal, Scale& scale) {
    scale.exponent = binary_exponent(largest_magnitude(signal));
    return ldexp(signal, -scale.exponent);
}

ref into_safe_range(const ref& signal, Scale& scale) {
    const double largest = largest_magnitude(signal);
    if (largest == 0.0 || (largest >= std::ldexp(1.0, -256) && largest <= std::ldexp(1.0, 256))) return signal;
    return to_unit_range(signal, scale);
}

ref to_unit_deviation(const ref& signal, Scale& scale) {
    ref y = to_unit_range(signal, scale);
    scale.deviation = call(np(names::std_), y);
    return div(y, scale.deviation);
}

ref from_scale(const ref& rows, const Scale& scale) {
    ref unscaled = scale.deviation ? mul(rows, scale.deviation) : rows;
    if (scale.exponent == 0) return unscaled;
    return ldexp(unscaled, scale.exponent);
}

ref robust_std(const ref& signal) {
    const long exponent = binary_exponent(largest_magnitude(signal));
    ref y = ldexp(signal, -exponent);
    return ldexp(call(np(names::std_), y), exponent);
}

ref single_row(const ref& signal) {
    ref row = call(attr(signal, names::reshape), integer(1), integer(-1));
    return call(np(names::array), row);
}

}  // namespace sifta
