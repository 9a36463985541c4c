// The wording of the module's own checks: one line in Chinese and one in
// English, each starting with the function's name, and values shown the same
// way in every message.
#pragma once

#include "capi/python.hpp"

#include <string>
#include <vector>

namespace sifta {

// repr(value), cut to at most 60 characters, and its type: "2.5 (float)".
std::string shown(PyObject* value);

// The one of `names` closest to `given`, when one is close enough to be a
// slip of the keys (another case, a letter missed, added, changed or two
// swapped: at most one edit in three letters); empty otherwise.
std::string closest(const std::string& given, const std::vector<std::string>& names);

// "function: zh\nfunction: en".
std::string two_lines(const char* function, const std::string& zh, const std::string& en);

// Raises `type` with the two lines.
[[noreturn]] void raise_two_lines(PyObject* type, const char* function, const std::string& zh, const std::string& en);

// A UserWarning with the two lines.
void warn_two_lines(const char* function, const std::string& zh, const std::string& en);

}  // namespace sifta
