"""The demo's figures: one PNG per figure drawn, and Chinese text that renders."""
import importlib
import warnings
from pathlib import Path

import numpy as np
import pytest

DEMO = Path(__file__).resolve().parents[1] / "demo"
PNG = b"\x89PNG\r\n\x1a\n"


@pytest.fixture
def demo(monkeypatch, module_attrs, figures):
    """The demo's figures module, over a stand-in kSifta with three modes."""
    monkeypatch.syspath_prepend(str(DEMO))
    imf = np.vstack([np.sin(np.arange(64) * f) for f in (2.0, 0.5, 0.05)])
    module_attrs(kSifta=lambda data, FsOrT, methodSel, options: (imf, 0.1, data - imf.sum(axis=0)))
    yield importlib.import_module("figures")


def test_every_figure_is_saved_under_its_method_and_name(demo, figures, tmp_path):
    paths = demo.write_figures(np.zeros(64), 64, "EMD", None, tmp_path)

    names = ["EMD_1_decomposition", "EMD_2_3d", "EMD_3_error", "EMD_4_spectrum", "EMD_5_error"]
    assert paths == [tmp_path / f"{name}.png" for name in names]
    assert [p.read_bytes()[:8] for p in paths] == [PNG] * 5
    assert figures.get_fignums() == []


def test_demo_figures_draw_every_chinese_glyph(demo, tmp_path):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        demo.write_figures(np.zeros(64), 64, "VMD", {"K": 3}, tmp_path)
    assert [str(w.message) for w in caught if "missing from font" in str(w.message)] == []
