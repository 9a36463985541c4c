"""Ctrl-C during a long ICEEMDAN run, and several threads decomposing at once."""
import os
import select
import signal
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import funSifta as F
from conftest import METHODS, SMALL_OPTIONS, tones

LONG_RUN = r"""
import functools, types
import matplotlib
matplotlib.use("Agg")
import numpy as np
import funSifta
x = np.sin(np.linspace(0, 300, 4000)) + np.random.default_rng(0).standard_normal(4000)
%s
print("ready", flush=True)
try:
    funSifta.iceemdan_func(x, 0.2, %d, 1000)
    print("finished", flush=True)
except KeyboardInterrupt:
    print("interrupted", flush=True)
funSifta.np = np
modes, _ = funSifta.iceemdan_func(x[:200], 0.2, 2, 1000)
print("usable", modes.shape[1], funSifta.emd(x[:200], {}).shape[1], flush=True)
"""
PHASES = {  # set-up, NR
    "sifting": ("", 200),
    # Noise draws that take a while in C, never entering the interpreter's
    # loop, where a pending Ctrl-C would otherwise be noticed: many short
    # draws, long as a whole.
    "drawing-noise": ("funSifta.np = types.SimpleNamespace(**{n: getattr(np, n) for n in dir(np)})\n"
                      "funSifta.np.random = types.SimpleNamespace(randn=functools.partial(sum, range(10**5)))",
                      3000),
}


def read_line(pipe, seconds):
    """The next line the child prints, or what it printed by the deadline."""
    deadline, line = time.monotonic() + seconds, b""
    while not line.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([pipe], [], [], left)[0]:
            break
        byte = os.read(pipe.fileno(), 1)
        if not byte:
            break
        line += byte
    return line.decode()


def interrupt_and_check(script):
    """Runs `script`, presses Ctrl-C 1.5 s into its long call, and checks that
    the call stops within a second and the module still works afterwards."""
    child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, bufsize=0)
    try:
        assert read_line(child.stdout, 120) == "ready\n"
        time.sleep(1.5)  # well into the run
        child.send_signal(signal.SIGINT)
        assert read_line(child.stdout, 1.0) == "interrupted\n"
        assert read_line(child.stdout, 60) == "usable 200 200\n"
        assert child.wait(60) == 0
    finally:
        child.kill()
        child.wait()
        child.stdout.close()


@pytest.mark.parametrize("phase", PHASES)
def test_ctrl_c_stops_a_long_iceemdan_run_and_leaves_the_module_usable(phase):
    interrupt_and_check(LONG_RUN % PHASES[phase])


NATIVE_RUN = r"""
import numpy as np
import funSifta
x = np.sin(np.linspace(0, 300, 4000)) + np.random.default_rng(0).standard_normal(4000)
print("ready", flush=True)
try:
    %s
    print("finished", flush=True)
except KeyboardInterrupt:
    print("interrupted", flush=True)
print("usable", funSifta.NativeEEMD(trials=2)(x[:200]).shape[1], funSifta.emd(x[:200], {}).shape[1], flush=True)
"""
NATIVE_CALLS = {  # each far longer than the 1.5 s before the signal, on one thread or all of them
    "NativeEEMD": "funSifta.NativeEEMD(trials=100000, workers=1)(x)",
    "NativeCEEMDAN": "funSifta.NativeCEEMDAN(trials=100000)(x)",
    "kSifta-EEMD": "funSifta.kSifta(x, 1000, 'EEMD', {'NE': 100000})",
    "kSifta-ICEEMDAN": "funSifta.kSifta(x, 1000, 'ICEEMDAN', {'NE': 3000, 'workers': 2})",
    "NativeEMD": "[funSifta.NativeEMD(FIXE=10**6)(x) for _ in range(100)]",
}


@pytest.mark.parametrize("call", NATIVE_CALLS)
def test_ctrl_c_stops_a_native_run_within_a_second_and_leaves_the_module_usable(call):
    interrupt_and_check(NATIVE_RUN % NATIVE_CALLS[call])


def run_at_once(work, count):
    """work(i) on `count` threads started together; what each returned."""
    start = threading.Barrier(count)
    results, errors = {}, []

    def run(i):
        try:
            start.wait()
            results[i] = work(i)
        except Exception as e:  # reported below, with the thread it came from
            errors.append((i, e))

    threads = [threading.Thread(target=run, args=(i,)) for i in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
    return results


def test_threads_calling_the_native_classes_at_once_get_correct_results():
    """Four threads, each decomposing its own signal again and again with
    every class, get what one thread alone gets. Each ensemble seeds its own
    generator: numpy's global one is shared by the threads."""
    signals = [tones(m=200 + 40 * i, seed=i) for i in range(4)]

    def seeded(cls, **kwargs):
        d = cls(**kwargs)
        d.noise_seed(3)
        return d

    def decompose(x):
        return [F.NativeEMD()(x), seeded(F.NativeEEMD, trials=3, workers=2)(x), seeded(F.NativeCEEMDAN, trials=3)(x)]

    expected = [decompose(x) for x in signals]
    results = run_at_once(lambda i: [decompose(signals[i]) for _ in range(5)], len(signals))
    for i, runs in results.items():
        for run in runs:
            assert all(np.array_equal(a, b) for a, b in zip(run, expected[i], strict=True))


def test_threads_calling_kSifta_at_once_get_their_own_results(standins):
    """Each thread decomposes its own signal (its own length) by every method;
    the stand-ins' modes add up to the signal they were given, so any mix-up
    between threads shows in the shape or the sums."""
    standins.track.paused = True
    signals = [tones(m=96 + 16 * i, seed=i) for i in range(4)]
    start = threading.Barrier(len(signals))
    results, errors = {}, []

    def work(i):
        try:
            start.wait()
            results[i] = [(method, F.kSifta(signals[i], 1000, method, SMALL_OPTIONS[method]))
                          for _ in range(25) for method in METHODS]
        except Exception as e:  # reported below, with the thread it came from
            errors.append((i, e))

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-5)
    try:
        threads = [threading.Thread(target=work, args=(i,)) for i in range(len(signals))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    finally:
        sys.setswitchinterval(interval)

    assert errors == []
    for i, runs in results.items():
        for method, (imf, elapsed, recon) in runs:
            assert imf.shape[1] == len(signals[i]), method
            np.testing.assert_allclose(imf.sum(axis=0), signals[i], atol=1e-9, err_msg=method)
            np.testing.assert_allclose(recon, 0.0, atol=1e-9, err_msg=method)
            assert elapsed >= 0.0
