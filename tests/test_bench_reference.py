"""The benchmark's plain-Python dispatcher does the work kSifta does, so that
the dispatch ratio compares like with like."""
import pathlib
import sys

import numpy as np
import pytest

import funSifta
from conftest import METHOD_FUNCTIONS as METHODS

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "benchmarks"))
import reference  # noqa: E402

IMF = np.arange(32.0).reshape(2, 16)


@pytest.fixture
def seen(module_attrs, monkeypatch):
    """Each method function of both modules replaced by one that records the
    options it is handed and returns IMF."""
    calls = []
    for name in METHODS.values():
        def stand_in(data, options, name=name):
            calls.append((name, list(options.items())))
            return IMF
        module_attrs(**{name: stand_in})
        monkeypatch.setattr(reference, name, stand_in)
    return calls


@pytest.mark.parametrize("methodSel", METHODS)
@pytest.mark.parametrize("options", [None, {}, {"NE": 7, "K": 4, "extra": "x"}])
def test_same_call_and_result(seen, methodSel, options):
    """Both warn of the keys the method does not read and of IMF, which misses the signal."""
    data = np.linspace(0.0, 1.0, 16)
    warned = (["does not read"] if options and "extra" in options else []) + ["reconstruction error"]
    results = []
    for kSifta in (funSifta.kSifta, reference.kSifta):
        with pytest.warns(UserWarning) as caught:
            results.append(kSifta(data, 1000, methodSel, options))
        assert len(caught) == len(warned) and all(p in str(w.message) for w, p in zip(caught, warned, strict=True))
    ours, theirs = results
    assert seen[0] == seen[1]
    assert seen[0][0] == METHODS[methodSel]
    assert ours[0] is theirs[0] is IMF
    np.testing.assert_array_equal(ours[2], theirs[2])


@pytest.mark.parametrize("methodSel", ["emd", " EMD", None])
def test_same_refusal(seen, methodSel):
    for kSifta in (funSifta.kSifta, reference.kSifta):
        with pytest.raises(ValueError, match="^无效的分解方法选择！(\n|$)"):
            kSifta(np.zeros(4), 1, methodSel, [1])
    assert seen == []
