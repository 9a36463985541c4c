// The names the module set-up uses, besides the globals it binds (declared
// by the layers that look them up).
#pragma once

#include "capi/names.hpp"

namespace sifta::names {

// Packages and modules imported.
inline Name PyEMD{"PyEMD"};
inline Name vmdpy{"vmdpy"};
inline Name matplotlib_pyplot{"matplotlib.pyplot"};

inline Name name{"name"};  // of the module spec
inline Name test{"__test__"};
inline Name ValueError{"ValueError"};

// matplotlib's defaults for Chinese text.
inline Name rcParams{"rcParams"};
inline Name font_sans_serif{"font.sans-serif"};
inline Name axes_unicode_minus{"axes.unicode_minus"};
inline Name SimHei{"SimHei"};

// The free CJK face registered with matplotlib's font manager.
inline Name noto_cjk_sans_otc{"noto_cjk_sans_otc"};
inline Name FONT_PATH{"FONT_PATH"};
inline Name matplotlib_font_manager{"matplotlib.font_manager"};
inline Name fontManager{"fontManager"};
inline Name addfont{"addfont"};
inline Name Noto_Sans_CJK_SC{"Noto Sans CJK SC"};

}  // namespace sifta::names
