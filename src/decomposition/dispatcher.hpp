// What kSifta and the figure functions check before any work: the method
// name, the signal, FsOrT and the options.
#pragma once

#include "capi/python.hpp"

#include "capi/handle.hpp"

namespace sifta {

struct CheckedCall {
    ref signal;   // the signal as a 1-D array of doubles
    ref FsOrT;    // the sampling frequency, or the time vector as a 1-D array of doubles
    ref options;  // None, the caller's options, or a copy without the keys the method does not read
};

// Raises ValueError "无效的分解方法选择！" for an unknown method, TypeError
// "'%.200s' object is not a mapping" for options that are not a mapping, and
// the errors of the signal, FsOrT and option-value checks; warns once about
// option keys the method does not read.
CheckedCall check_call(const char* function, PyObject* data, PyObject* FsOrT, PyObject* methodSel, PyObject* options);

}  // namespace sifta
