// The Python headers, with the size type every format and buffer call here
// expects. Included first by every header that uses the C API: Python.h must
// come before any standard header.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>
