// The names the plotting front-ends use, besides those they share with the
// decomposition functions.
#pragma once

#include "capi/names.hpp"

namespace sifta::names {

// Module global: bound by the set-up, looked up at every use.
inline Name plt{"plt"};

// The module's plotting functions.
inline Name pSifta{"pSifta"};
inline Name pSiftaandFFT{"pSiftaandFFT"};
inline Name pSiftaResult{"pSiftaResult"};

// Parameters of pSiftaResult (besides those of the front-ends).
inline Name imf{"imf"};
inline Name andFFT{"andFFT"};

// numpy.
inline Name isscalar{"isscalar"};
inline Name arange{"arange"};
inline Name sqrt{"sqrt"};

// pyplot, figures and axes.
inline Name subplots{"subplots"};
inline Name figure{"figure"};
inline Name show{"show"};
inline Name tight_layout{"tight_layout"};
inline Name subplots_adjust{"subplots_adjust"};
inline Name suptitle{"suptitle"};
inline Name add_subplot{"add_subplot"};
inline Name plot{"plot"};
inline Name magnitude_spectrum{"magnitude_spectrum"};
inline Name set_xlabel{"set_xlabel"};
inline Name set_ylabel{"set_ylabel"};
inline Name set_zlabel{"set_zlabel"};
inline Name set_title{"set_title"};
inline Name set_yticks{"set_yticks"};
inline Name set_yticklabels{"set_yticklabels"};
inline Name legend{"legend"};
inline Name figsize{"figsize"};
inline Name fontsize{"fontsize"};
inline Name top{"top"};
inline Name projection{"projection"};
inline Name projection_3d{"3d"};
inline Name label{"label"};
inline Name linewidth{"linewidth"};
inline Name Fs{"Fs"};

}  // namespace sifta::names
