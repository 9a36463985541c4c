# Every target sets itself up: a virtual environment in .venv, the package
# built and installed into it with its dependencies from the package registry.
PYTHON ?= python3
VENV := .venv
PY := $(VENV)/bin/python
BUILD_DEPS := scikit-build-core pybind11 cmake ninja

.PHONY: demo test bench sanitize install clean

$(PY):
	$(PYTHON) -m venv $(VENV)
	$(PY) -m pip install -q --upgrade pip
	$(PY) -m pip install -q $(BUILD_DEPS)

# Incremental: the CMake build tree in build/ is reused between installs.
install: $(PY)
	$(PY) -m pip install -q --no-build-isolation -Cbuild-dir=build/release ".[test]"

test: install
	$(PY) -m pytest -q

demo: $(PY)
	$(PY) -m pip install -q --no-build-isolation -Cbuild-dir=build/release ".[demo]"
	MPLBACKEND=Agg $(PY) demo/demo.py

# Timings, not tests: a few minutes, one table; kept out of `make test`.
bench: install
	MPLBACKEND=Agg $(PY) benchmarks/run.py

clean:
	rm -rf $(VENV) build out
