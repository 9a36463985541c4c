# Every target sets itself up: a virtual environment in .venv, the package
# built and installed into it with its dependencies from the package registry.
PYTHON ?= python3
VENV := .venv
PY := $(VENV)/bin/python
BUILD_DEPS := scikit-build-core pybind11 cmake ninja

.PHONY: demo test bench sanitize soak install clean

$(PY):
	$(PYTHON) -m venv $(VENV)
	$(PY) -m pip install -q --upgrade pip
	$(PY) -m pip install -q $(BUILD_DEPS)

# Incremental: the CMake build tree in build/ is reused between installs.
install: $(PY)
	$(PY) -m pip install -q --no-build-isolation -Cbuild-dir=build/release -Ccmake.define.SIFTA_WERROR=ON ".[test]"

test: install
	$(PY) -m pytest -q

# AddressSanitizer + UndefinedBehaviorSanitizer build in its own venv and build
# tree, then the whole suite with the sanitizer runtimes preloaded into the
# (uninstrumented) interpreter. PYTHONMALLOC=malloc sends every object through
# malloc so that a freed object touched again is caught; interpreter leaks at
# exit are not reported, memory errors and undefined behaviour abort the run.
# A request too large to allocate fails as it would without the sanitizer
# (numpy's MemoryError). SIFTA_SANITIZE tells the memory-growth tests that
# the sanitizer's quarantine, not the module, holds freed memory.
SAN_VENV := .venv-sanitize
SAN_PY := $(SAN_VENV)/bin/python
CXX ?= g++
SAN_RUNTIME = $(shell $(CXX) -print-file-name=libasan.so) $(shell $(CXX) -print-file-name=libubsan.so)

$(SAN_PY):
	$(PYTHON) -m venv $(SAN_VENV)
	$(SAN_PY) -m pip install -q --upgrade pip
	$(SAN_PY) -m pip install -q $(BUILD_DEPS)

sanitize: $(SAN_PY)
	$(SAN_PY) -m pip install -q --no-build-isolation -Cbuild-dir=build/sanitize \
		-Ccmake.build-type=RelWithDebInfo -Ccmake.define.SIFTA_SANITIZE=ON \
		-Ccmake.define.SIFTA_WERROR=ON ".[test]"
	LD_PRELOAD="$(SAN_RUNTIME)" PYTHONMALLOC=malloc SIFTA_SANITIZE=1 \
		ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:allocator_may_return_null=1:strict_string_checks=1:check_initialization_order=1 \
		UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		$(SAN_PY) -m pytest -q -p no:cacheprovider

# The long repeated-use run: 20,000 calls of every function on stand-ins and
# 200 real decompositions, memory measured after warm-up.
soak: install
	SIFTA_SOAK=1 $(PY) -m pytest -q tests/test_refcounts.py -k "memory_flat"

demo: $(PY)
	$(PY) -m pip install -q --no-build-isolation -Cbuild-dir=build/release ".[demo]"
	MPLBACKEND=Agg $(PY) demo/demo.py

# Timings, not tests: a few minutes, one table; kept out of `make test`.
bench: install
	MPLBACKEND=Agg $(PY) benchmarks/run.py

clean:
	rm -rf $(VENV) $(SAN_VENV) build out
