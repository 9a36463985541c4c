// The option keys each method reads, in the order it reads them.
#pragma once

#include "core/common.hpp"

#include <vector>

namespace sifta {

using Keys = std::vector<const Name*>;

namespace option_keys {
inline const Keys& emd() { static const Keys k{&names::MaxNumIMFs}; return k; }
inline const Keys& ensemble() { static const Keys k{&names::NE, &names::Nstd}; return k; }
inline const Keys& iceemdan() { static const Keys k{&names::NE, &names::Nstd, &names::MaxIter}; return k; }
inline const Keys& ewt() { static const Keys k{&names::MaxNumIMFs}; return k; }
inline const Keys& vmd() { static const Keys k{&names::alpha, &names::K, &names::tol}; return k; }
}  // namespace option_keys

}  // namespace sifta
