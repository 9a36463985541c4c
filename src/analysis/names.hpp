// The names the Hilbert–Huang analysis uses, besides those it shares with
// the decomposition functions and the figures.
#pragma once

#include "capi/names.hpp"

namespace sifta::names {

// kModeStats' keys (besides energy, a text of the option quantity).
inline Name meanFrequency{"meanFrequency"};
inline Name energyShare{"energyShare"};
inline Name correlation{"correlation"};
inline Name kurtosis{"kurtosis"};
inline Name orthogonality{"orthogonality"};

// scipy.
inline Name scipy_sparse{"scipy.sparse"};
inline Name scipy_fft{"scipy.fft"};
inline Name irfft{"irfft"};
inline Name n{"n"};
inline Name overwrite_x{"overwrite_x"};
inline Name csc_matrix{"csc_matrix"};
inline Name view{"view"};
inline Name int64{"int64"};
inline Name empty_like{"empty_like"};
inline Name arctan2{"arctan2"};
inline Name out{"out"};

// numpy and matplotlib, for the figures.
inline Name maximum{"maximum"};
inline Name log10{"log10"};
inline Name nanpercentile{"nanpercentile"};
inline Name rfftfreq{"rfftfreq"};
inline Name squeeze{"squeeze"};
inline Name sharex{"sharex"};
inline Name pcolormesh{"pcolormesh"};
inline Name shading{"shading"};
inline Name nearest{"nearest"};
inline Name vmin{"vmin"};
inline Name vmax{"vmax"};
inline Name colorbar{"colorbar"};
inline Name ax{"ax"};
inline Name set_label{"set_label"};
inline Name set_yscale{"set_yscale"};
inline Name set_xscale{"set_xscale"};
inline Name set_ylim{"set_ylim"};
inline Name set_xlim{"set_xlim"};
inline Name nansum{"nansum"};
inline Name nanmax{"nanmax"};

}  // namespace sifta::names
