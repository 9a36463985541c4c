// The names the batch uses, besides those of the decomposition functions it
// calls through.
#pragma once

#include "capi/names.hpp"

namespace sifta::names {

// Its functions and their parameters.
inline Name kSiftaMany{"kSiftaMany"};
inline Name kSiftaChunk{"_kSiftaChunk"};
inline Name signals{"signals"};
inline Name seeds{"seeds"};
inline Name first{"first"};

// Its option keys workers, progress and client are known to every method:
// they are in vocabulary/names.hpp, as are asarray, ndarray, randint and Client.

// numpy.
inline Name uint32{"uint32"};
inline Name get_state{"get_state"};
inline Name set_state{"set_state"};
inline Name tolist{"tolist"};
inline Name flags{"flags"};
inline Name aligned{"aligned"};
inline Name c_contiguous{"c_contiguous"};
inline Name itemsize{"itemsize"};

// The clock and the progress bar.
inline Name sleep{"sleep"};
inline Name isatty{"isatty"};
inline Name tqdm_auto{"tqdm.auto"};
inline Name tqdm_std{"tqdm.std"};
inline Name importlib_util{"importlib.util"};
inline Name find_spec{"find_spec"};
inline Name ipywidgets{"ipywidgets"};
inline Name initial{"initial"};
inline Name unit{"unit"};
inline Name update{"update"};
inline Name close{"close"};

// Dask.
inline Name dask{"dask"};
inline Name dask_array{"dask.array"};
inline Name Array{"Array"};
inline Name rechunk{"rechunk"};
inline Name to_delayed{"to_delayed"};
inline Name chunks{"chunks"};
inline Name ravel{"ravel"};
inline Name delayed{"delayed"};
inline Name pure{"pure"};
inline Name submit{"submit"};
inline Name compute{"compute"};
inline Name gather{"gather"};
inline Name cancel{"cancel"};
inline Name nthreads{"nthreads"};
inline Name values{"values"};
inline Name done{"done"};
inline Name status{"status"};
inline Name finished{"finished"};
inline Name result{"result"};
inline Name default_client{"default_client"};
inline Name get_worker{"get_worker"};
inline Name get_current_task{"get_current_task"};
inline Name state{"state"};
inline Name tasks{"tasks"};
inline Name cancelled{"cancelled"};

}  // namespace sifta::names
