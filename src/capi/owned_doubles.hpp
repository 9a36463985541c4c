// Doubles that C++ made, handed to Python without a copy: an object that owns
// the vector and lends its memory through the buffer protocol, so that
// an ndarray made over that buffer keeps it alive.
#pragma once

#include "capi/python.hpp"

#include "capi/handle.hpp"

#include <vector>

namespace sifta {

// A new object owning `values` (left empty), exporting them as a writable
// buffer of bytes.
ref owned_doubles(std::vector<double>&& values);

}  // namespace sifta
