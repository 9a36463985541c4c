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
// Many rows, and pSiftaResult's own layout.
inline Name axes{"axes"};
inline Name tick_params{"tick_params"};
inline Name labelsize{"labelsize"};
inline Name locator_params{"locator_params"};
inline Name y{"y"};
inline Name nbins{"nbins"};
inline Name yaxis{"yaxis"};
inline Name set{"set"};
inline Name rotation{"rotation"};
inline Name horizontalalignment{"horizontalalignment"};
inline Name verticalalignment{"verticalalignment"};
inline Name right{"right"};
inline Name left{"left"};
inline Name center{"center"};
inline Name center_left{"center left"};
inline Name upper_left{"upper left"};
inline Name set_loc{"set_loc"};
inline Name bbox_to_anchor{"bbox_to_anchor"};
inline Name get_lines{"get_lines"};
inline Name labelpad{"labelpad"};
inline Name get_figheight{"get_figheight"};
inline Name get_subplotspec{"get_subplotspec"};
inline Name is_last_row{"is_last_row"};
inline Name labelbottom{"labelbottom"};
inline Name set_color{"set_color"};
inline Name matplotlib{"matplotlib"};
inline Name colormaps{"colormaps"};
inline Name tab20{"tab20"};
inline Name turbo{"turbo"};

}  // namespace sifta::names
