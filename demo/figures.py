"""The demo's figures: everything pSifta and pSiftaandFFT draw for one method, as PNGs."""
from pathlib import Path

import funSifta
from matplotlib import pyplot as plt


# What each front-end draws, in its order of drawing.
DRAWN = (
    (funSifta.pSifta, ("decomposition", "3d", "error")),
    (funSifta.pSiftaandFFT, ("spectrum", "error")),
)


def write_figures(signal, fs, method, options, out_dir="out"):
    """Draws every figure of `method` on Agg and saves each as
    out_dir/<method>_<k>_<figure>.png (k counts 1 to 5 in drawing order).
    Returns the paths written."""
    plt.switch_backend("Agg")  # also closes whatever was open, so figure k is the k-th drawn
    out = Path(out_dir)
    out.mkdir(parents=True, exist_ok=True)
    paths = []
    for front_end, names in DRAWN:
        front_end(signal, fs, method, options)
        for number, name in zip(plt.get_fignums(), names, strict=True):
            path = out / f"{method}_{len(paths) + 1}_{name}.png"
            plt.figure(number).savefig(path)
            paths.append(path)
        plt.close("all")
    return paths
