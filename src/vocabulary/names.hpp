// The shared vocabulary of names: what the front-ends and the bridge to the
// engine both look up (the module's collaborators, the method and option
// names, numpy's). A front-end's own names stay in its folder's names.hpp.
#pragma once

#include "capi/names.hpp"

namespace sifta::names {

// Module globals: bound by the set-up, looked up at every use.
inline Name np{"np"};
inline Name time{"time"};
inline Name EMD{"EMD"};
inline Name EEMD{"EEMD"};
inline Name CEEMDAN{"CEEMDAN"};
inline Name ewtpy{"ewtpy"};
inline Name VMD{"VMD"};

// The module's decomposition functions.
inline Name kSifta{"kSifta"};
inline Name emd{"emd"};
inline Name eemd{"eemd"};
inline Name ceemd{"ceemd"};
inline Name ceemdan{"ceemdan"};
inline Name iceemdan{"iceemdan"};
inline Name iceemdan_func{"iceemdan_func"};
inline Name ewt{"ewt"};
inline Name vmd{"vmd"};

// Parameters.
inline Name data{"data"};
inline Name FsOrT{"FsOrT"};
inline Name methodSel{"methodSel"};
inline Name options{"options"};
inline Name x{"x"};
inline Name Nstd{"Nstd"};
inline Name NR{"NR"};
inline Name MaxIter{"MaxIter"};
inline Name SNRFlag{"SNRFlag"};

// Option keys (besides Nstd and MaxIter above) and the mapping methods read.
inline Name MaxNumIMFs{"MaxNumIMFs"};
inline Name NE{"NE"};
inline Name alpha{"alpha"};
inline Name K{"K"};
inline Name tol{"tol"};
inline Name get{"get"};
inline Name keys{"keys"};

// The analysis functions, whose option keys are rows of the option table, and
// those keys with the texts they take (besides 'linear').
inline Name kHilbert{"kHilbert"};
inline Name kHHT{"kHHT"};
inline Name kModeStats{"kModeStats"};
inline Name pHilbert{"pHilbert"};
inline Name method{"method"};
inline Name negativeFrequency{"negativeFrequency"};
inline Name freqBins{"freqBins"};
inline Name freqScale{"freqScale"};
inline Name freqLimits{"freqLimits"};
inline Name quantity{"quantity"};
inline Name timeBlock{"timeBlock"};
inline Name threshold{"threshold"};
inline Name sparse{"sparse"};
inline Name withTrend{"withTrend"};
inline Name hilbert{"hilbert"};
inline Name nht{"nht"};
inline Name dq{"dq"};
inline Name keep{"keep"};
inline Name nan{"nan"};
inline Name log{"log"};
inline Name amplitude{"amplitude"};
inline Name energy{"energy"};

// The method names a caller passes.
inline Name m_EMD{"EMD"};
inline Name m_EEMD{"EEMD"};
inline Name m_CEEMD{"CEEMD"};
inline Name m_CEEMDAN{"CEEMDAN"};
inline Name m_ICEEMDAN{"ICEEMDAN"};
inline Name m_EWT{"EWT"};
inline Name m_VMD{"VMD"};

// Package keywords and attributes.
inline Name max_imf{"max_imf"};
inline Name trials{"trials"};
inline Name noise_width{"noise_width"};
inline Name epsilon{"epsilon"};
inline Name parallel{"parallel"};
inline Name EWT1D{"EWT1D"};
inline Name T{"T"};
inline Name separate_trends{"separate_trends"};
inline Name noise_seed{"noise_seed"};
inline Name all_imfs{"all_imfs"};

// Keys every method accepts: the sifting engine's and the batch functions'.
inline Name engine{"engine"};
inline Name workers{"workers"};
inline Name progress{"progress"};
inline Name client{"client"};
// What a client must be: a dask.distributed.Client.
inline Name distributed{"distributed"};
inline Name Client{"Client"};

// numpy.
inline Name sum{"sum"};
inline Name axis{"axis"};
inline Name std_{"std"};  // not `std`, which would hide namespace std here
inline Name ptp{"ptp"};
inline Name MAX_ITERATION{"MAX_ITERATION"};
// PyEMD's EMD options and their string values.
inline Name lower{"lower"};
// tqdm, for progress bars.
inline Name tqdm{"tqdm"};
inline Name total{"total"};
inline Name desc{"desc"};
inline Name spline_kind{"spline_kind"};
inline Name nbsym{"nbsym"};
inline Name std_thr{"std_thr"};
inline Name svar_thr{"svar_thr"};
inline Name energy_ratio_thr{"energy_ratio_thr"};
inline Name total_power_thr{"total_power_thr"};
inline Name range_thr{"range_thr"};
inline Name FIXE{"FIXE"};
inline Name FIXE_H{"FIXE_H"};
inline Name extrema_detection{"extrema_detection"};
inline Name cubic{"cubic"};
inline Name akima{"akima"};
inline Name cubic_hermite{"cubic_hermite"};
inline Name pchip{"pchip"};
inline Name slinear{"slinear"};
inline Name quadratic{"quadratic"};
inline Name linear{"linear"};
inline Name simple{"simple"};
inline Name parabol{"parabol"};
inline Name noise_kind{"noise_kind"};
inline Name normal{"normal"};
inline Name uniform{"uniform"};
inline Name extract_max_min_spline{"extract_max_min_spline"};
inline Name zeros{"zeros"};
inline Name log2{"log2"};
inline Name random{"random"};
inline Name randn{"randn"};
inline Name vstack{"vstack"};
inline Name mean{"mean"};
inline Name size{"size"};
inline Name flatten{"flatten"};
inline Name max{"max"};
inline Name reshape{"reshape"};
inline Name fft{"fft"};
inline Name rfft{"rfft"};
inline Name abs{"abs"};
inline Name hanning{"hanning"};
inline Name argsort{"argsort"};
inline Name ascontiguousarray{"ascontiguousarray"};
inline Name concatenate{"concatenate"};
inline Name dtype{"dtype"};
inline Name kind{"kind"};
inline Name stable{"stable"};
inline Name shape{"shape"};
inline Name asarray{"asarray"};
inline Name require{"require"};
inline Name ndarray{"ndarray"};
inline Name requirements{"requirements"};
inline Name CA{"CA"};
inline Name integer{"integer"};
inline Name floating{"floating"};
inline Name ldexp{"ldexp"};
inline Name array{"array"};
inline Name empty{"empty"};
inline Name ndim{"ndim"};
inline Name float64{"float64"};
// numpy.random.seed, and the keyword of a RandomState's seed.
inline Name seed{"seed"};
// The keyword of a matplotlib legend's place and of a normal distribution's centre.
inline Name loc{"loc"};
// The warnings filter around ewtpy.
inline Name warnings{"warnings"};
inline Name filterwarnings{"filterwarnings"};
inline Name filters{"filters"};
inline Name pattern{"pattern"};
inline Name ignore{"ignore"};
inline Name message{"message"};
inline Name category{"category"};
inline Name module{"module"};
inline Name ewtpy_deprecation{"Please import `gaussian_filter` from the `scipy.ndimage` namespace"};

// The values of the option `engine`.
inline Name native{"native"};
inline Name pyemd{"pyemd"};

}  // namespace sifta::names
