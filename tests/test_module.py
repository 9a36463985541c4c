"""What importing the module does, and how its functions find module-level
names when they run."""
import builtins
import importlib
import importlib.util
import json
import subprocess
import sys
import textwrap

import matplotlib.pyplot as plt
import numpy as np
import pytest

import funSifta
from conftest import CLASS_NAMES, FUNCTION_NAMES


def run_python(code):
    """Runs `code` in a fresh interpreter and returns what it printed as JSON."""
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(code)],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


@pytest.fixture(scope="module")
def first_import():
    """Facts about a process in which nothing but `import funSifta` has run."""
    return run_python("""
        import json, sys, warnings
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            import funSifta
        import matplotlib.pyplot as plt
        import numpy, time, ewtpy, PyEMD, vmdpy
        import noto_cjk_sans_otc
        from matplotlib import font_manager
        names = [n for n in vars(funSifta) if not n.startswith("__") or n == "__test__"]
        print(json.dumps({
            "names": names,
            "font": list(plt.rcParams["font.sans-serif"]),
            "minus": plt.rcParams["axes.unicode_minus"],
            "registered": sorted({f.name for f in font_manager.fontManager.ttflist
                                  if f.fname == str(noto_cjk_sans_otc.FONT_PATH)}),
            "test": repr(funSifta.__test__),
            "warnings": [str(w.message) for w in caught],
            "bound": {
                "np": funSifta.np is numpy, "time": funSifta.time is time,
                "EMD": funSifta.EMD is PyEMD.EMD, "EEMD": funSifta.EEMD is PyEMD.EEMD,
                "CEEMDAN": funSifta.CEEMDAN is PyEMD.CEEMDAN, "ewtpy": funSifta.ewtpy is ewtpy,
                "VMD": funSifta.VMD is vmdpy.VMD, "plt": funSifta.plt is sys.modules["matplotlib.pyplot"],
            },
        }))
    """)


def test_matplotlib_defaults_for_chinese_text(first_import):
    assert first_import["font"] == ["SimHei", "Noto Sans CJK SC"]
    assert first_import["minus"] is False
    # The package's face is known to the font manager under the family named there.
    assert "Noto Sans CJK SC" in first_import["registered"]


def test_no_warning_under_the_python_it_was_built_for(first_import):
    assert first_import["warnings"] == []


def test_namespace_in_order_of_binding(first_import):
    assert first_import["names"] == (["np", "time", "EMD", "EEMD", "CEEMDAN", "ewtpy", "VMD", "plt"]
                                     + FUNCTION_NAMES + CLASS_NAMES + ["__test__"])
    assert all(first_import["bound"].values()), first_import["bound"]


def test_test_dict_is_empty(first_import):
    assert first_import["test"] == "{}"
    assert type(funSifta.__test__) is dict


def test_import_after_removal_is_the_same_module(module_attrs):
    sentinel = object()
    module_attrs(np=sentinel)
    del sys.modules["funSifta"]
    try:
        again = importlib.import_module("funSifta")
    finally:
        sys.modules["funSifta"] = funSifta
    assert again is funSifta
    assert funSifta.np is sentinel  # no set-up ran again


def test_reload_is_the_same_module_and_runs_no_setup(module_attrs):
    sentinel = object()
    module_attrs(np=sentinel)
    saved = plt.rcParams["axes.unicode_minus"]
    plt.rcParams["axes.unicode_minus"] = True
    try:
        assert importlib.reload(funSifta) is funSifta
        assert plt.rcParams["axes.unicode_minus"] is True
    finally:
        plt.rcParams["axes.unicode_minus"] = saved
    assert funSifta.np is sentinel


def test_failed_setup_leaves_no_module_and_can_be_retried():
    facts = run_python("""
        import json, sys, types
        attempts = []

        def attempt():
            try:
                import funSifta
            except ImportError as error:
                attempts.append([type(error).__name__, str(error), "funSifta" in sys.modules])
                return None
            return funSifta

        # A package that lacks a name, later with a submodule of that name.
        package = types.ModuleType("PyEMD")
        package.EEMD, package.CEEMDAN = "EEMD", "CEEMDAN"
        sys.modules["PyEMD"] = package
        attempt()
        sys.modules["PyEMD.EMD"] = submodule = types.ModuleType("PyEMD.EMD")
        sys.modules["ewtpy"] = None
        attempt()
        del sys.modules["ewtpy"]
        funSifta = attempt()
        print(json.dumps({"attempts": attempts,
                          "bound": [funSifta.EMD is submodule, funSifta.EEMD, funSifta.CEEMDAN],
                          "complete": hasattr(funSifta, "__test__")}))
    """)
    assert facts["attempts"] == [
        ["ImportError", "cannot import name EMD", False],
        ["ModuleNotFoundError", "import of ewtpy halted; None in sys.modules", False],
    ]
    assert facts["bound"] == [True, "EEMD", "CEEMDAN"]
    assert facts["complete"]


# Starting a second interpreter that shares the process's import machinery:
# 3.11 and 3.12 through _xxsubinterpreters, 3.13 through _interpreters, whose
# default (isolated) set-up would refuse the module before its own check runs.
SECOND_INTERPRETER = {
    "_xxsubinterpreters": """
        import _xxsubinterpreters as interpreters
        def second_import():
            interpreter = interpreters.create(**({"isolated": False} if sys.version_info >= (3, 12) else {}))
            try:
                interpreters.run_string(interpreter, "import funSifta")
                return None
            except interpreters.RunFailedError as error:
                return str(error)
            finally:
                interpreters.destroy(interpreter)
    """,
    "_interpreters": """
        import _interpreters as interpreters
        def second_import():
            interpreter = interpreters.create("legacy")
            try:
                failure = interpreters.run_string(interpreter, "import funSifta")
                return failure and f"<class '{failure.type.__name__}'>: {failure.msg}"
            finally:
                interpreters.destroy(interpreter)
    """,
}


def test_second_interpreter_cannot_import():
    available = [name for name in SECOND_INTERPRETER if importlib.util.find_spec(name)]
    if not available:
        pytest.skip("this interpreter has no way to start a second interpreter")
    facts = run_python(textwrap.dedent(SECOND_INTERPRETER[available[0]]) + """
import json, sys
import funSifta
print(json.dumps({"failure": second_import(), "still_works": funSifta.__test__ == {}}))
""")
    assert facts["failure"] == ("<class 'ImportError'>: Interpreter change detected - this module can only "
                                "be loaded into one interpreter per process.")
    assert facts["still_works"]


def decomposer(label, log):
    """A stand-in for a PyEMD class that notes when it is constructed."""
    class Decomposer:
        def __init__(self, **keywords):
            log.append(label)
            self.trials = keywords.get("trials", 1)

        def noise_seed(self, seed):
            pass

        def __call__(self, data, **keywords):
            self.all_imfs = {0: np.zeros((self.trials, len(data)))}  # as EEMD keeps its trials
            return np.zeros((1, len(data)))

    return Decomposer


def vmd_standin(f, alpha, tau, K, DC, init, tol):
    return np.zeros((K, len(f))), None, np.arange(K)[None, :]


class ewtpy_standin:
    @staticmethod
    def EWT1D(f, N):
        return np.zeros((len(f), N)), None, None


PYEMD_OPTIONS = {"NE": 2, "Nstd": 0.2}
VMD_OPTIONS = {"alpha": 2000, "K": None, "tol": 1e-6}

# function, options, the module-level name it looks up, the stand-ins it runs with
NAME_CASES = {
    "emd": ("emd", {}, "EMD", {"EMD": decomposer("EMD", [])}),
    "eemd": ("eemd", PYEMD_OPTIONS, "EEMD", {"EEMD": decomposer("EEMD", [])}),
    "ceemd": ("ceemd", PYEMD_OPTIONS, "CEEMDAN", {"CEEMDAN": decomposer("CEEMDAN", [])}),
    "ceemdan": ("ceemdan", PYEMD_OPTIONS, "CEEMDAN", {"CEEMDAN": decomposer("CEEMDAN", [])}),
    "ewt": ("ewt", {"MaxNumIMFs": 2}, "ewtpy", {"ewtpy": ewtpy_standin}),
    "vmd": ("vmd", VMD_OPTIONS, "VMD", {"VMD": vmd_standin}),
    "vmd np": ("vmd", VMD_OPTIONS, "np", {"VMD": vmd_standin}),
}


@pytest.mark.parametrize("function, options, name, standins", NAME_CASES.values(), ids=NAME_CASES)
def test_missing_name_is_a_name_error(module_attrs, function, options, name, standins):
    module_attrs(**standins)
    module_attrs.delete(name)
    with pytest.raises(NameError) as raised:
        getattr(funSifta, function)(np.arange(8.0), options)
    assert str(raised.value) == f"name '{name}' is not defined"


@pytest.mark.parametrize("function, options, name, standins", NAME_CASES.values(), ids=NAME_CASES)
def test_name_found_in_builtins(module_attrs, monkeypatch, function, options, name, standins):
    module_attrs(**standins)
    monkeypatch.setattr(builtins, name, getattr(funSifta, name), raising=False)
    module_attrs.delete(name)
    assert getattr(funSifta, function)(np.arange(8.0), options).shape[1] == 8


def test_rebinding_takes_effect_at_the_next_call(module_attrs):
    log = []
    module_attrs(EMD=decomposer("first", log))
    funSifta.emd(np.arange(8.0), {})
    module_attrs(EMD=decomposer("second", log))
    funSifta.emd(np.arange(8.0), {})
    assert log == ["first", "second"]


def test_builtins_module_not_the_callers(module_attrs):
    """A caller running under built-ins of its own does not change what the
    module's functions find."""
    log = []
    module_attrs.delete("EMD")
    caller = {"__builtins__": {}, "emd": funSifta.emd, "x": np.arange(8.0)}
    with pytest.MonkeyPatch.context() as patch:
        patch.setattr(builtins, "EMD", decomposer("built-in", log), raising=False)
        eval("emd(x, {})", caller)
    assert log == ["built-in"]
