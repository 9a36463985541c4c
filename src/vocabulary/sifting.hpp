// Which of the engine's siftings serves a method, and where an option's value
// goes in it: plain C++, shared by the method and option tables and by the
// bridge that turns read options into the engine's plan.
#pragma once

namespace sifta {

// CEEMD is computed as CEEMDAN; EWT and VMD have no native sifting.
enum class Sifting { none, EMD, EEMD, CEEMDAN, ICEEMDAN };

// The part of the engine's plan an option sets. The bridge's plan reader has
// one case for each.
enum class Field {
    none,           // read, and nothing in the engine depends on it
    modes,          // the row count, trend included (EMD's MaxNumIMFs)
    trials,         // the ensemble's trials or noise realisations (NE)
    noise,          // the noise amplitude (Nstd)
    max_iteration,  // the most sifting iterations per mode of every EMD (ICEEMDAN's MaxIter)
    sifting,        // one of PyEMD's EMD options, for every EMD of the method (the key names it)
    noise_kind,     // PyEMD's noise_kind
};

}  // namespace sifta
