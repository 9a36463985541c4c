"""Runs calls in forked child processes, so that a crash or a hang is a
finding about one call and not the end of the test run.

Each child runs one call, within a memory limit when one is given (a call
that asks for more gets MemoryError), and sends back what happened. A child that is still
running at its deadline is sent SIGINT, as a user would press Ctrl-C; one that
does not answer to that either is killed.
"""
import os
import pickle
import resource
import selectors
import signal
import time
import warnings
from dataclasses import dataclass

import numpy as np


@dataclass
class Outcome:
    kind: str  # "result", "raised", "interrupted", "crashed" or "hung"
    type: str = ""
    message: str = ""
    detail: str = ""  # for a result, a short description of it
    seconds: float = 0.0

    def __str__(self):
        return f"{self.kind} {self.type}: {self.message}{self.detail} [{self.seconds:.1f} s]"


def describe(result):
    """Enough of a result to tell a plausible one from a silently wrong one."""
    parts = result if isinstance(result, tuple) else (result,)
    out = []
    for p in parts:
        try:
            a = np.asarray(p, dtype=float)
            out.append(f"{a.shape} nonfinite={int(np.size(a) - np.isfinite(a).sum())}")
        except Exception:
            out.append(type(p).__name__)
    return "; ".join(out)


# Under the sanitizer the address space is mostly shadow memory: no limit there.
LIMITED = not os.environ.get("SIFTA_SANITIZE")


def address_space():
    """The bytes of address space this process holds now."""
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024
    return 0


def _child(call, w, memory):
    try:
        if memory and LIMITED:
            limit = address_space() + memory
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        try:
            outcome = Outcome("result", detail=describe(call()))
        except KeyboardInterrupt:
            outcome = Outcome("interrupted", "KeyboardInterrupt")
        except BaseException as e:
            outcome = Outcome("raised", type(e).__name__, str(e)[:500])
        os.write(w, pickle.dumps(outcome))
    finally:
        os._exit(0)


JOBS = min(8, os.cpu_count() or 1)


def _fork():
    # Threads that other tests leave in this process (dask's local scheduler
    # keeps a pool) make Python 3.12+ warn at every fork. The child only runs
    # its one call and leaves by os._exit, touching none of them.
    with warnings.catch_warnings():
        warnings.filterwarnings("ignore", r"This process .* is multi-threaded", DeprecationWarning)
        return os.fork()


def run_all(calls, jobs=JOBS, grace=2.0, memory=None):
    """{key: Outcome} for a {key: (zero-argument callable, seconds allowed)}
    mapping; each child may take `memory` bytes of address space beyond what
    it held at the fork, when given (threads reserve address space for their
    stacks and heaps, so the parent's threads count against no child)."""
    pending = list(calls.items())
    running = {}  # fd -> [key, pid, deadline, chunks, interrupted]
    results = {}
    sel = selectors.DefaultSelector()
    while pending or running:
        while pending and len(running) < jobs:
            key, (call, timeout) = pending.pop(0)
            r, w = os.pipe()
            pid = _fork()
            if pid == 0:
                os.close(r)
                _child(call, w, memory)
            os.close(w)
            running[r] = [key, pid, time.monotonic() + timeout, [], False, time.monotonic()]
            sel.register(r, selectors.EVENT_READ)
        for sk, _ in sel.select(timeout=0.05):
            chunk = os.read(sk.fd, 1 << 16)
            if chunk:
                running[sk.fd][3].append(chunk)
                continue
            key, pid, _, chunks, _, started = running.pop(sk.fd)
            sel.unregister(sk.fd)
            os.close(sk.fd)
            _, status = os.waitpid(pid, 0)
            if key in results:  # killed as hung
                continue
            if chunks:
                results[key] = pickle.loads(b"".join(chunks))
            else:
                results[key] = Outcome("crashed", detail=f" status {status:#x}, signal {os.WTERMSIG(status)}")
            results[key].seconds = time.monotonic() - started
        now = time.monotonic()
        for entry in list(running.values()):
            key, pid, deadline, _, interrupted, _ = entry
            if now < deadline:
                continue
            if not interrupted:
                os.kill(pid, signal.SIGINT)
                entry[2], entry[4] = now + grace, True
            else:
                os.kill(pid, signal.SIGKILL)
                # The pipe then closes and the loop above collects the child.
                entry[2] = float("inf")
                results.setdefault(key, Outcome("hung"))
    return results
