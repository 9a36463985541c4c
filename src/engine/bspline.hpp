// The envelopes PyEMD draws with scipy's interp1d: 'linear' (np.interp),
// 'slinear' and 'quadratic' (interpolating B-splines of degree 1 and 2 with
// scipy's default knots, evaluated by de Boor's recursion). The degree-2
// coefficients solve a banded system eliminated as LAPACK's gbsv does it.
#pragma once

#include "engine/spline.hpp"

namespace sifta::engine {

void linear_envelope(const Knots& knots, const Samples& at, double* out);
void slinear_envelope(const Knots& knots, const Samples& at, double* out);
void quadratic_envelope(const Knots& knots, const Samples& at, SplineSystem& work, double* out);

}  // namespace sifta::engine
