// PyEMD's EMD options as the engine reads them: its string options as the
// engine's values (with PyEMD's own message for any other string), and one
// option by its key into the engine's EMD options.
#pragma once

#include "capi/python.hpp"

#include "capi/names.hpp"
#include "engine/emd.hpp"
#include "engine/ensembles.hpp"

namespace sifta::native {

engine::SplineKind spline_kind_value(PyObject* value);  // compared lower-cased, as PyEMD does
engine::ExtremaDetection detection_value(PyObject* value);
engine::NoiseKind noise_kind_value(PyObject* value);

// `key` one of spline_kind, extrema_detection, FIXE, FIXE_H, MAX_ITERATION,
// the five thresholds and nbsym.
void set_emd_option(engine::EmdOptions& options, const Name& key, PyObject* value);

}  // namespace sifta::native
