"""A Chinese fallback font for the demo's figures.

funSifta asks matplotlib for "SimHei", which most Linux machines lack; its
Chinese labels then render as empty boxes. When SimHei is missing, this
registers Noto Sans CJK SC from the optional `demo` extra (the package
noto-cjk-sans-otc) and lists it after DejaVu Sans in `font.family`: matplotlib
falls back glyph by glyph only across the families listed there, so Latin text
keeps matplotlib's usual face and every Chinese character comes from Noto.
"""
from matplotlib import font_manager
from matplotlib import pyplot as plt

import funSifta  # noqa: F401  (its import sets font.sans-serif; the fallback comes after it)

FALLBACK = "Noto Sans CJK SC"


def has_font(family):
    try:
        font_manager.findfont(font_manager.FontProperties(family=family), fallback_to_default=False)
    except ValueError:
        return False
    return True


def use_cjk_fallback():
    """Makes Chinese text legible; returns the family that draws it, or None if none can."""
    if has_font("SimHei"):
        return "SimHei"
    if not has_font(FALLBACK):
        try:
            import noto_cjk_sans_otc
        except ImportError:
            return None
        # Installed after matplotlib built its font cache, so it must be added by hand.
        font_manager.fontManager.addfont(str(noto_cjk_sans_otc.FONT_PATH))
    plt.rcParams["font.family"] = ["DejaVu Sans", FALLBACK]
    return FALLBACK
