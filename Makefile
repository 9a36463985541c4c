# Every target sets itself up: a virtual environment in .venv, the package
# built and installed into it with its dependencies from the package registry.
#
# PYTHON picks the interpreter (`make test PYTHON=python3.13`). A name that
# pyenv knows but has not put on PATH (python3.12, python3.13 outside their
# PYENV_VERSION) is resolved through pyenv. A .venv made by another interpreter
# is made afresh, and each Python version keeps a CMake build tree of its own.
PYTHON ?= python3
EXE_OF = -c 'import os, sys; print(os.path.realpath(sys.executable))'
PYTHON_EXE := $(shell $(PYTHON) $(EXE_OF) 2>/dev/null || \
	{ v=$$(pyenv whence $(PYTHON) 2>/dev/null | tail -n 1) && [ -n "$$v" ] && PYENV_VERSION=$$v pyenv exec $(PYTHON) $(EXE_OF); })
PYTHON_TAG := $(shell '$(PYTHON_EXE)' -c 'import sys; print(sys.implementation.cache_tag)' 2>/dev/null)
VENV := .venv
PY := $(VENV)/bin/python
BUILD_DEPS := scikit-build-core pybind11 numpy cmake ninja

.PHONY: demo notebook test engine-tests bench agree sanitize soak install lint clean which-python FORCE

# $(call venv,DIR): the recipe that makes DIR from PYTHON_EXE and records which
# interpreter made it.
define venv
	@[ -n '$(PYTHON_EXE)' ] || { echo 'cannot run $(PYTHON): set PYTHON to an interpreter' >&2; exit 1; }
	rm -rf $(1)
	'$(PYTHON_EXE)' -m venv $(1)
	$(1)/bin/python -m pip install -q --upgrade pip
	$(1)/bin/python -m pip install -q $(BUILD_DEPS)
	echo '$(PYTHON_EXE)' > $(1)/made-by
endef

# A venv whose recorded interpreter is not PYTHON_EXE is out of date.
made_by = $(shell cat $(1)/made-by 2>/dev/null)

ifneq ($(call made_by,$(VENV)),$(PYTHON_EXE))
$(PY): FORCE
endif
$(PY):
	$(call venv,$(VENV))

# Incremental: the CMake build tree in build/release-<python> is reused between installs.
install: $(PY)
	$(PY) -m pip install -q --no-build-isolation -Cbuild-dir=build/release-$(PYTHON_TAG) -Ccmake.define.SIFTA_WERROR=ON ".[test]"

# The engine's C++ unit tests (tests/engine), built by CMake without Python
# and run through ctest before the Python suite. doctest comes from Debian's
# doctest-dev, installed here when missing (developers and CI are root on
# these machines). $(call engine_tests,VENV,BUILD-DIR,CMAKE-FLAGS): CMake and
# Ninja come from the venv.
DOCTEST := /usr/include/doctest/doctest.h
$(DOCTEST):
	DEBIAN_FRONTEND=noninteractive apt-get install -y -q doctest-dev || \
		{ apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q doctest-dev; }

define engine_tests
	mkdir -p $(2)
	$(1)/bin/cmake -S tests/engine -B $(2) -G Ninja -DCMAKE_MAKE_PROGRAM=$(abspath $(1)/bin/ninja) \
		-DSIFTA_WERROR=ON $(3) > $(2)/configure.log || { cat $(2)/configure.log; exit 1; }
	$(1)/bin/cmake --build $(2)
	$(1)/bin/ctest --test-dir $(2) --output-on-failure --timeout 120
endef

engine-tests: $(PY) $(DOCTEST)
	$(call engine_tests,$(VENV),build/engine-tests,-DCMAKE_BUILD_TYPE=Release)

test: engine-tests install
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

ifneq ($(call made_by,$(SAN_VENV)),$(PYTHON_EXE))
$(SAN_PY): FORCE
endif
$(SAN_PY):
	$(call venv,$(SAN_VENV))

sanitize: $(SAN_PY) $(DOCTEST)
	$(call engine_tests,$(SAN_VENV),build/engine-tests-sanitize,-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSIFTA_SANITIZE=ON)
	$(SAN_PY) -m pip install -q --no-build-isolation -Cbuild-dir=build/sanitize-$(PYTHON_TAG) \
		-Ccmake.build-type=RelWithDebInfo -Ccmake.define.SIFTA_SANITIZE=ON \
		-Ccmake.define.SIFTA_WERROR=ON ".[test]"
	LD_PRELOAD="$(SAN_RUNTIME)" PYTHONMALLOC=malloc SIFTA_SANITIZE=1 \
		ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:allocator_may_return_null=1:strict_string_checks=1:check_initialization_order=1 \
		UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		$(SAN_PY) -m pytest -q -p no:cacheprovider

# The long runs: 20,000 calls of every function on stand-ins and 200 real
# decompositions, memory measured after warm-up; and the hunter of degenerate
# signals with 1,000 random examples instead of a dozen fixed ones.
soak: install
	SIFTA_SOAK=1 $(PY) -m pytest -q tests/test_refcounts.py -k "memory_flat"
	SIFTA_SOAK=1 $(PY) -m pytest -q -p no:cacheprovider tests/test_fuzz.py -k "hunter"

demo: $(PY)
	$(PY) -m pip install -q --no-build-isolation -Cbuild-dir=build/release-$(PYTHON_TAG) .
	MPLBACKEND=Agg $(PY) demo/demo.py

# The notebook a researcher would write (the README's examples, every method's
# figures inline, a batch with its progress bar), run headless through a
# Jupyter kernel; fails on an error or a warning in any cell. The executed
# notebook is left in out/notebook. The kernel's packages are too heavy for
# the test extra, so this is a target of its own.
notebook: install
	$(PY) -m pip install -q nbclient nbformat ipykernel
	mkdir -p out/notebook
	cd tests && env -u MPLBACKEND ../$(PY) notebook_check.py ../out/notebook

# The native EMD against PyEMD's on the agreement bank (about 1050 calls, a
# minute or two): row counts, differences, each mismatch with its decision.
agree: install
	$(PY) benchmarks/agree.py

# Timings, not tests: a few minutes, one table; kept out of `make test`.
bench: install
	MPLBACKEND=Agg $(PY) benchmarks/run.py

# Style and interface checks: C++ formatting, ruff, includes that point one
# way (tools/check_includes.py), every header compiled on its own, the type
# stub against the built module, and the stub against the README's examples,
# the demo and ordinary calls (tests/stub_usage.py).
CXX_FILES = $(shell find src tests/engine benchmarks \( -name '*.cpp' -o -name '*.hpp' \) -print | sort)
HEADERS = $(shell cd src && find . -name '*.hpp' | sed 's|^\./||' | sort)
HEADER_FLAGS = -std=c++17 -fvisibility=hidden -Wall -Wextra -Werror -fsyntax-only -x c++ -Isrc \
	-I"$$($(PY) -c 'import sysconfig; print(sysconfig.get_paths()["include"])')" \
	-I"$$($(PY) -c 'import pybind11; print(pybind11.get_include())')"

lint: install
	$(PY) -m pip install -q --group lint
	$(VENV)/bin/clang-format --dry-run --Werror $(CXX_FILES)
	$(VENV)/bin/ruff check tests benchmarks demo tools
	$(PY) tools/check_includes.py src
	@for h in $(HEADERS); do \
		echo "#include \"$$h\"" | $(CXX) $(HEADER_FLAGS) - || { echo "$$h does not compile on its own"; exit 1; }; \
	done; echo "every header compiles on its own"
	$(PY) -m mypy.stubtest funSifta
	rm -rf build/readme-examples && $(PY) tests/readme_examples.py build/readme-examples
	$(PY) -m mypy --check-untyped-defs build/readme-examples demo tests/stub_usage.py

# The interpreter PYTHON names, as an absolute path; empty when there is none.
which-python:
	@echo '$(PYTHON_EXE)'

clean:
	rm -rf $(VENV) $(SAN_VENV) build out
