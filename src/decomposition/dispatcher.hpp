// The pieces of kSifta that other functions share: what it checks of its
// arguments, for the callers that pass them on to it (the figure functions,
// the batch) and check the same way before any work, and the reconstruction
// error it returns, for pSiftaResult, which draws it for a matrix it is handed.
#pragma once

#include "capi/python.hpp"

#include "capi/handle.hpp"

namespace sifta {

// kSifta's error for a method name that is none of the seven: ValueError
// "无效的分解方法选择！" on its first line, then in Chinese and in English
// the value given, the valid names and the closest of them if one is close.
[[noreturn]] void invalid_method(const char* function, PyObject* methodSel);

// The caller's options in a new dictionary; options that are not a mapping
// are the TypeError of not_a_mapping.
ref copy_options(const char* function, PyObject* options);

struct CheckedCall {
    ref signal;   // the signal as a 1-D array of doubles
    ref FsOrT;    // the sampling frequency, or the time vector as a 1-D array of doubles
    ref options;  // None, the caller's options, or a copy without the keys the method does not read
};

struct Method;

// The caller's values of the keys the method reads, checked. The options
// themselves come back, or, when they hold keys the method does not read
// (warned about once, here), a copy without those.
ref options_for_method(const char* function, const Method& method, PyObject* options);

// Raises the ValueError of invalid_method for an unknown method, the
// TypeError of not_a_mapping for options that are not a mapping, and
// the errors of the signal, FsOrT and option-value checks; warns once about
// option keys the method does not read.
CheckedCall check_call(const char* function, PyObject* data, PyObject* FsOrT, PyObject* methodSel, PyObject* options);

// kSifta warns when its reconstruction error holds more than this share of
// the signal's energy (VMD and EWT lose the bands outside their modes by
// design, noise included).
constexpr double lost_energy_warning = 0.2;

// data (a checked signal) - np.sum(imf, axis=0), `np` looked up in the module
// namespace; computed here where numpy itself would give those bits
// (error_as_numpy), and taken at a safe scale (error_at_scale) for a signal
// near the top of the float range and where the plain sum overflows. `largest` is data's
// largest magnitude (largest_magnitude), which the caller may need too.
ref reconstruction_error(PyObject* module, PyObject* data, const ref& imf, double largest);

}  // namespace sifta
