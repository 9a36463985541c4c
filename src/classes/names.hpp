// The names the native classes use: PyEMD's constructor options, attributes
// and method names, under PyEMD's spelling.
#pragma once

#include "capi/names.hpp"

namespace sifta::names {

// The classes, and their methods' parameters (besides the shared T, max_imf
// and progress).
inline Name NativeEMD{"NativeEMD"};
inline Name NativeEEMD{"NativeEEMD"};
inline Name NativeCEEMDAN{"NativeCEEMDAN"};
inline Name dunder_call{"__call__"};
inline Name S{"S"};

// EMD's options.
inline Name DTYPE{"DTYPE"};
inline Name scale_factor{"scale_factor"};
inline Name float32{"float32"};

// The ensembles' options.
inline Name ext_EMD{"ext_EMD"};

inline Name dunder_dict{"__dict__"};
inline Name mtrand{"mtrand"};
inline Name global_random_state{"_rand"};
inline Name scale{"scale"};
inline Name low{"low"};
inline Name high{"high"};
inline Name processes{"processes"};
inline Name noise_scale{"noise_scale"};
inline Name beta_progress{"beta_progress"};
inline Name max_imf_bound{"_max_imf"};
inline Name RandomState{"RandomState"};
inline Name allclose{"allclose"};
inline Name copy{"copy"};

// Results and methods.
inline Name imfs{"imfs"};
inline Name residue{"residue"};
inline Name E_IMF{"E_IMF"};
inline Name C_IMF{"C_IMF"};
inline Name all_imfs_made{"_all_imfs_made"};
inline Name last_run{"_last_run"};
inline Name all_noise_EMD{"all_noise_EMD"};

}  // namespace sifta::names
