// Included first by every source file of the extension: the Python headers must
// come before any standard header, and every file sees the same object layer.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <pybind11/pytypes.h>

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>

#include "core/error.hpp"
#include "core/handle.hpp"
#include "core/names.hpp"
#include "core/ops.hpp"
#include "core/binder.hpp"
#include "core/function.hpp"
