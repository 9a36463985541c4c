"""PyEMD's own shipped tests of EMD, EEMD and CEEMDAN, read from the installed
package's files and run with the native classes in place of PyEMD's: the
native classes are a drop-in for them."""

import importlib.util
import io
import unittest
from pathlib import Path

import PyEMD
import pytest

import funSifta

SHIPPED = ("test_emd", "test_eemd", "test_ceemdan")


@pytest.fixture
def native_pyemd(monkeypatch):
    for name, cls in (("EMD", funSifta.NativeEMD), ("EEMD", funSifta.NativeEEMD), ("CEEMDAN", funSifta.NativeCEEMDAN)):
        monkeypatch.setattr(PyEMD, name, cls)


@pytest.mark.parametrize("name", SHIPPED)
def test_pyemd_shipped_tests_pass_with_the_native_classes(native_pyemd, name):
    path = Path(PyEMD.__file__).parent / "tests" / f"{name}.py"
    spec = importlib.util.spec_from_file_location(f"shipped_{name}", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    # The module's own `from PyEMD import ...` took the native classes.
    assert module.__dict__[name[5:].upper()] is getattr(funSifta, "Native" + name[5:].upper())
    suite = unittest.defaultTestLoader.loadTestsFromModule(module)
    result = unittest.TextTestRunner(verbosity=0, stream=io.StringIO()).run(suite)
    problems = [f"{test}: {trace}" for test, trace in result.errors + result.failures]
    assert suite.countTestCases() > 10 and not result.skipped and not problems, "\n".join(problems)
