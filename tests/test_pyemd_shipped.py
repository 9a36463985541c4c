"""PyEMD's own shipped tests of EMD, EEMD and CEEMDAN, read from the installed
package's files and run with the native classes in place of PyEMD's: the
native classes are a drop-in for them. Each file runs in a fresh interpreter,
so that nothing it does to numpy, the warning filters or PyEMD stays behind."""

import subprocess
import sys

import pytest

RUN = """
import importlib.util, pathlib, sys, unittest
import PyEMD, funSifta
for name in ("EMD", "EEMD", "CEEMDAN"):
    setattr(PyEMD, name, getattr(funSifta, "Native" + name))
path = pathlib.Path(PyEMD.__file__).parent / "tests" / (sys.argv[1] + ".py")
spec = importlib.util.spec_from_file_location("shipped", path)
module = importlib.util.module_from_spec(spec)
spec.loader.exec_module(module)
tested = sys.argv[1][5:].upper()
assert module.__dict__[tested] is getattr(funSifta, "Native" + tested), "the file took PyEMD's own class"
suite = unittest.defaultTestLoader.loadTestsFromModule(module)
result = unittest.TestResult()
suite.run(result)
for test, trace in result.errors + result.failures:
    print(test, trace)
print(suite.countTestCases(), len(result.skipped), len(result.errors) + len(result.failures))
"""


@pytest.mark.parametrize("name", ["test_emd", "test_eemd", "test_ceemdan"])
def test_pyemd_shipped_tests_pass_with_the_native_classes(name):
    done = subprocess.run([sys.executable, "-c", RUN, name], capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    *problems, counts = done.stdout.strip().splitlines()
    ran, skipped, failed = map(int, counts.split())
    assert ran > 10 and skipped == 0 and failed == 0, "\n".join(problems)
