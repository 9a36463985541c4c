"""The demo: one decomposition per method, its table row and its nine figures
drawn from that one result, each saved as a PNG at the demo's resolution."""
import importlib
import re
import struct
from pathlib import Path

import numpy as np
import pytest

import funSifta

DEMO = Path(__file__).resolve().parents[1] / "demo"
PNG = b"\x89PNG\r\n\x1a\n"


def png_size(path):
    """(width, height) in pixels, from the PNG header."""
    head = path.read_bytes()[:24]
    assert head[:8] == PNG
    return struct.unpack(">II", head[16:24])


@pytest.fixture
def demo(monkeypatch, module_attrs, figures):
    """The demo's modules, over a stand-in kSifta that gives a different
    decomposition on every call; `calls` counts the calls per method (not
    the runs on PyEMD's sifting that the table times beside them)."""
    monkeypatch.syspath_prepend(str(DEMO))
    rng = np.random.default_rng(1)
    calls = {}

    def kSifta(data, FsOrT, methodSel, options):
        if (options or {}).get("engine") != "pyemd":
            calls[methodSel] = calls.get(methodSel, 0) + 1
        imf = np.vstack([np.sin(np.arange(len(data)) * f) for f in (2.0, 0.5)])
        imf = np.vstack([imf, data - imf.sum(axis=0) + rng.normal(0, 0.1, len(data))])
        return imf, 0.1, data - imf.sum(axis=0)

    module_attrs(kSifta=kSifta)
    figures_module = importlib.import_module("figures")
    demo_module = importlib.import_module("demo")
    demo_module.calls = calls
    return demo_module, figures_module


def test_every_figure_is_saved_under_its_method_and_name_at_200_dpi(demo, figures, tmp_path):
    _, figures_module = demo
    imf = np.vstack([np.sin(np.arange(64) * f) for f in (2.0, 0.5, 0.05)])
    result = {"method": "EMD", "imf": imf}
    paths = figures_module.write_figures(np.zeros(64), 64, result, tmp_path)

    names = ["EMD_1_decomposition", "EMD_2_3d", "EMD_3_error", "EMD_4_spectrum", "EMD_5_error",
             "EMD_6_hilbert", "EMD_7_marginal", "EMD_8_frequency", "EMD_9_envelope"]
    assert paths == [tmp_path / f"{name}.png" for name in names]
    # Inches as pSiftaResult and pHilbert size them for four rows, times 200 dots per inch (tight layout keeps
    # the canvas).
    assert [png_size(p) for p in paths] == [(1600, 1040), (2000, 1200), (1600, 800), (2400, 1040), (1600, 800),
                                            (2000, 1200), (2000, 800), (2400, 820), (2000, 820)]
    assert figures.get_fignums() == []


def test_table_and_figures_show_one_decomposition_per_method(demo, tmp_path, capsys, monkeypatch):
    demo_module, _ = demo
    monkeypatch.setattr(demo_module, "METHODS", [("EEMD", {"NE": 2}), ("VMD", {"K": 3})])
    drawn = []
    original = funSifta.pSiftaResult

    def recording(*args):
        figs = original(*args)
        drawn.append((args[2], figs[-1].axes[0].get_title()))
        return figs

    monkeypatch.setattr(funSifta, "pSiftaResult", recording)
    x = np.sin(np.arange(100) / 3.0)
    results = demo_module.decompose_all(x, 50)
    demo_module.write_all_figures(x, 50, results, tmp_path)

    assert demo_module.calls == {"EEMD": 1, "VMD": 1}
    table = {line.split()[0]: line.split()[-1] for line in capsys.readouterr().out.splitlines()[2:4]}
    titles = {}
    for method, title in drawn:
        titles.setdefault(method, set()).add(re.search(r"RMSE: (\S+)\)", title).group(1))
    assert titles == {method: {rms} for method, rms in table.items()}
