"""The demo's figures: everything pSifta and pSiftaandFFT draw for one method,
drawn by pSiftaResult, then the Hilbert–Huang figures pHilbert draws, all from
the decomposition the table printed, as PNGs."""
from pathlib import Path

from matplotlib import pyplot as plt
from matplotlib.figure import Figure

import funSifta

DPI = 200

# What each set of figures holds, in its order of drawing: pSifta's, then pSiftaandFFT's.
DRAWN = (
    (False, ("decomposition", "3d", "error")),
    (True, ("spectrum", "error")),
)
# pHilbert's four, drawn after them.
HILBERT = ("hilbert", "marginal", "frequency", "envelope")


def write_figures(signal, fs, result, out_dir="out", dpi=DPI):
    """Draws every figure of one decomposition (a result of demo.decompose) on
    Agg and saves each as out_dir/<method>_<k>_<figure>.png at `dpi` (k counts
    1 to 9 in drawing order). Nothing is decomposed again. Returns the paths
    written."""
    plt.switch_backend("Agg")
    out = Path(out_dir)
    out.mkdir(parents=True, exist_ok=True)
    method = result["method"]
    paths: list[Path] = []
    drawn: list[tuple[list[Figure], tuple[str, ...]]] = [
        (funSifta.pSiftaResult(signal, fs, method, result["imf"], andFFT), names) for andFFT, names in DRAWN]
    drawn.append((funSifta.pHilbert(signal, fs, method, result["imf"]), HILBERT))
    for figs, names in drawn:
        for fig, name in zip(figs, names, strict=True):
            path = out / f"{method}_{len(paths) + 1}_{name}.png"
            fig.savefig(path, dpi=dpi)
            plt.close(fig)
            paths.append(path)
    return paths
