"""The module's threads and locks against fork(), interpreter exit and a
system that refuses threads. Each case runs in a fresh interpreter."""
import os
import subprocess
import sys
import textwrap

import pytest

# A BLAS pool would make the interpreter multi-threaded before the module is used.
ENV = {**os.environ, "OPENBLAS_NUM_THREADS": "1", "OMP_NUM_THREADS": "1", "MKL_NUM_THREADS": "1"}

PRELUDE = textwrap.dedent("""
    import os, sys, threading, time
    import numpy as np
    import funSifta

    x = np.sin(np.linspace(0, 40, 300)) + 0.1 * np.random.default_rng(0).standard_normal(300)

    def ensemble():
        d = funSifta.NativeEEMD(trials=16, workers=4)
        d.noise_seed(1)
        return d(x)

    def in_child(work, seconds=60):
        \"\"\"work() in a forked child: the child's exit status (None: it hung).\"\"\"
        pid = os.fork()
        if pid == 0:
            try:
                code = 0 if work() else 3
            except BaseException:
                code = 4
            os._exit(code)
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            done, status = os.waitpid(pid, os.WNOHANG)
            if done:
                return os.waitstatus_to_exitcode(status)
            time.sleep(0.02)
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        return None
""")


def run(script, *flags, env=ENV, timeout=120):
    return subprocess.run([sys.executable, *flags, "-c", PRELUDE + textwrap.dedent(script)], env=env,
                          capture_output=True, text=True, timeout=timeout)


FORK_AFTER_A_CALL = """
    expected = ensemble()
    funSifta.kSifta(x, 1000, "CEEMDAN", {"NE": 8, "workers": 4})
    funSifta.kSiftaMany([x] * 8, 1000, "EEMD", {"NE": 4, "workers": 4})
    status = in_child(lambda: np.array_equal(ensemble(), expected)
                      and len(funSifta.kSiftaMany([x] * 3, 1000, "EEMD", {"NE": 4, "workers": 2})) == 3)
    assert status == 0, status
    assert np.array_equal(ensemble(), expected)  # the parent's pool starts again
"""

# The batch holds numpy's generator while it draws each signal's noise; a
# slow draw keeps it held, so that the fork comes while it is.
FORK_DURING_A_BATCH = """
    expected = ensemble()
    draw = np.random.randint
    def slow_draw(*args, **kwargs):
        time.sleep(0.005)
        return draw(*args, **kwargs)
    np.random.randint = slow_draw
    batch = threading.Thread(target=funSifta.kSiftaMany, args=([x] * 400, 1000, "EEMD", {"NE": 2, "workers": 4}))
    batch.start()
    time.sleep(0.3)
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)  # the batch's own thread is a Python thread
        status = in_child(lambda: len(funSifta.kSiftaMany([x] * 3, 1000, "EEMD", {"NE": 2})) == 3
                          and np.array_equal(ensemble(), expected))
    batch.join()
    assert status == 0, status
"""


@pytest.mark.parametrize("script", [FORK_AFTER_A_CALL, FORK_DURING_A_BATCH], ids=["after-a-call", "during-a-batch"])
def test_a_forked_child_uses_the_module_without_a_warning_or_a_deadlock(script):
    done = run(script, "-W", "error::DeprecationWarning")
    assert done.returncode == 0, done.stderr


DAEMON_CALLS = {
    "NativeEEMD": "funSifta.NativeEEMD(trials=2000, workers=1)(long)",
    "NativeEEMD-threads": "funSifta.NativeEEMD(trials=2000, workers=3)(long)",
    "kSifta-CEEMDAN": "funSifta.kSifta(long, 1000, 'CEEMDAN', {'NE': 2000, 'workers': 2})",
    "kSiftaMany": "funSifta.kSiftaMany([long] * 50, 1000, 'EEMD', {'NE': 50, 'workers': 2})",
}


@pytest.mark.parametrize("call", DAEMON_CALLS)
def test_interpreter_exit_during_a_native_call_on_a_daemon_thread_ends_the_process_normally(call):
    done = run(f"""
        long = np.random.default_rng(1).standard_normal(20000)
        started = threading.Event()
        def work():
            started.set()
            {DAEMON_CALLS[call]}
        threading.Thread(target=work, daemon=True).start()
        started.wait()
        time.sleep(0.3)
        print("leaving", flush=True)
    """)
    assert (done.returncode, done.stdout) == (0, "leaving\n"), done.stderr


# pthread_create refusing with EAGAIN once `allowed` more threads have started.
REFUSING = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>

static int allowed = -1;

void refuse_threads_after(int n) { __atomic_store_n(&allowed, n, __ATOMIC_SEQ_CST); }

int pthread_create(pthread_t* t, const pthread_attr_t* a, void* (*f)(void*), void* arg) {
    static int (*real)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    if (!real) real = (int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*))dlsym(RTLD_NEXT, "pthread_create");
    if (__atomic_load_n(&allowed, __ATOMIC_SEQ_CST) >= 0 && __atomic_fetch_sub(&allowed, 1, __ATOMIC_SEQ_CST) <= 0)
        return EAGAIN;
    return real(t, a, f, arg);
}
"""


@pytest.fixture(scope="module")
def refusing_threads(tmp_path_factory):
    """An LD_PRELOAD library whose refuse_threads_after(n) lets n more threads start."""
    folder = tmp_path_factory.mktemp("refusing")
    (folder / "refusing.c").write_text(REFUSING)
    library = folder / "refusing.so"
    subprocess.run(["cc", "-shared", "-fPIC", "-O1", "-o", str(library), str(folder / "refusing.c"), "-ldl"],
                   check=True)
    # After whatever is preloaded already (the sanitizer's runtimes must come first).
    return {**ENV, "LD_PRELOAD": " ".join(filter(None, [os.environ.get("LD_PRELOAD"), str(library)]))}


REFUSED_CALLS = {  # (call, threads the system lets start)
    "NativeEEMD-3": ("ensemble()", 3),
    "NativeEEMD-0": ("ensemble()", 0),
    "kSifta-CEEMDAN-2": ("funSifta.kSifta(x, 1000, 'CEEMDAN', {'NE': 8, 'workers': 4})[0]", 2),
    "kSifta-CEEMDAN-0": ("funSifta.kSifta(x, 1000, 'CEEMDAN', {'NE': 8, 'workers': 4})[0]", 0),
    "kSifta-EMD-long-1": ("funSifta.kSifta(np.resize(x, 530000), 1000, 'EMD', {'FIXE': 2, 'MaxNumIMFs': 2})[0]", 1),
    "kSiftaMany-1": ("np.array([r[0] for r in funSifta.kSiftaMany([x] * 6, 1000, 'EMD', {'workers': 4})])", 1),
    "kSiftaMany-0": ("np.array([r[0] for r in funSifta.kSiftaMany([x] * 6, 1000, 'EMD', {'workers': 4})])", 0),
}


@pytest.mark.parametrize("case", REFUSED_CALLS)
def test_a_refused_thread_leaves_the_call_to_the_threads_that_started(case, refusing_threads):
    """The same bits as with every thread, from the threads that did start."""
    call, allowed = REFUSED_CALLS[case]
    refused = run(f"""
        import ctypes
        ctypes.CDLL(None).refuse_threads_after({allowed})
        np.random.seed(0)
        print(({call}).tobytes().hex())
    """, env=refusing_threads)
    unrefused = run(f"np.random.seed(0); print(({call}).tobytes().hex())")
    assert refused.returncode == 0, refused.stderr
    assert refused.stdout == unrefused.stdout
