"""The demo's figures: everything pSifta and pSiftaandFFT draw for one method,
drawn by pSiftaResult from the decomposition the table printed, as PNGs."""
from pathlib import Path

from matplotlib import pyplot as plt

import funSifta

DPI = 200

# What each set of figures holds, in its order of drawing: pSifta's, then pSiftaandFFT's.
DRAWN = (
    (False, ("decomposition", "3d", "error")),
    (True, ("spectrum", "error")),
)


def write_figures(signal, fs, result, out_dir="out", dpi=DPI):
    """Draws every figure of one decomposition (a result of demo.decompose) on
    Agg and saves each as out_dir/<method>_<k>_<figure>.png at `dpi` (k counts
    1 to 5 in drawing order). Nothing is decomposed again. Returns the paths
    written."""
    plt.switch_backend("Agg")
    out = Path(out_dir)
    out.mkdir(parents=True, exist_ok=True)
    method = result["method"]
    paths: list[Path] = []
    for andFFT, names in DRAWN:
        drawn = funSifta.pSiftaResult(signal, fs, method, result["imf"], andFFT)
        for fig, name in zip(drawn, names, strict=True):
            path = out / f"{method}_{len(paths) + 1}_{name}.png"
            fig.savefig(path, dpi=dpi)
            plt.close(fig)
            paths.append(path)
    return paths
