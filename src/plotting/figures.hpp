// The two plotting front-ends, each defined beside its help text.
#pragma once

namespace sifta {

extern const Function pSifta_function;
extern const Function pSiftaandFFT_function;

}  // namespace sifta
