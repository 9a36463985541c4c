"""Chinese labels draw out of the box: every character of a figure has a glyph
in the face chosen for it, and neither the import nor any later figure warns
about fonts. (What the import sets is checked in test_module.py.)"""
import json
import subprocess
import sys
import textwrap

import pytest
from matplotlib import font_manager
from matplotlib.text import Text

import funSifta


def missing_glyphs(figure):
    """(text, character) for every character that the face chosen for its text lacks."""
    missing = []
    for text in figure.findobj(Text):
        face = font_manager.get_font(font_manager.findfont(text.get_fontproperties()))
        missing += [(text.get_text(), c) for c in text.get_text()
                    if not c.isspace() and face.get_char_index(ord(c)) == 0]
    return missing


@pytest.mark.parametrize("front_end", [funSifta.pSifta, funSifta.pSiftaandFFT])
def test_every_character_of_every_figure_has_a_glyph(front_end, signal, figures):
    front_end(signal[:200], 1000, "EMD", {"MaxNumIMFs": 3})
    drawn = [figures.figure(n) for n in figures.get_fignums()]
    assert drawn and all(missing_glyphs(f) == [] for f in drawn)
    assert any(any("\u4e00" <= c <= "\u9fff" for t in f.findobj(Text) for c in t.get_text()) for f in drawn)


def test_a_fresh_process_draws_chinese_and_english_figures_without_a_font_warning():
    """Import, both front-ends on a real decomposition, then an unrelated
    English plot, every figure rendered: no warning, no font-manager log record,
    nothing on stderr."""
    code = textwrap.dedent("""
        import io, json, logging, warnings
        import matplotlib
        matplotlib.use("Agg")
        records = []

        class Keep(logging.Handler):
            def emit(self, record):
                records.append(record.getMessage())

        logging.getLogger("matplotlib.font_manager").addHandler(Keep())
        logging.getLogger("matplotlib.font_manager").setLevel(logging.INFO)
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            import funSifta
            import numpy as np
            import matplotlib.pyplot as plt
            x = np.sin(np.arange(150) / 3.0) + 0.3 * np.sin(np.arange(150) / 17.0)
            for front_end in (funSifta.pSifta, funSifta.pSiftaandFFT):
                front_end(x, 50, "EMD", {"MaxNumIMFs": 3})
                for n in plt.get_fignums():
                    plt.figure(n).savefig(io.BytesIO(), format="png")
                plt.close("all")
            fig, ax = plt.subplots()
            ax.plot([1.0, -2.0])
            ax.set_title("English only, -1")
            fig.savefig(io.BytesIO(), format="png")
        print(json.dumps({"warnings": [str(w.message) for w in caught], "records": records}))
    """)
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert (done.returncode, done.stderr) == (0, "")
    assert json.loads(done.stdout) == {"warnings": [], "records": []}
