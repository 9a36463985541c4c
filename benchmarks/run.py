"""`make bench`: what funSifta costs beyond the packages it calls, one table.

Every ratio compares two measurements taken in this same run."""

import os
import sys
import time

# Every decomposition here is single-threaded work; a BLAS thread pool waking on
# a small machine only adds noise to both sides of a comparison.
for _pool in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(_pool, "1")

import adapters  # noqa: E402
import batch  # noqa: E402
import dispatcher  # noqa: E402
import engine_sift  # noqa: E402
import ensembles  # noqa: E402
import hilbert  # noqa: E402
import iceemdan  # noqa: E402
import long_records  # noqa: E402
import native  # noqa: E402
from table import render  # noqa: E402


def main():
    sections = [("dispatcher", dispatcher.rows), ("adapters", adapters.rows), ("ICEEMDAN", iceemdan.rows),
                ("native engine", native.rows), ("ensembles", ensembles.rows), ("engine per sift", engine_sift.rows),
                ("long records", long_records.rows), ("batch", batch.rows), ("Hilbert–Huang analysis", hilbert.rows)]
    rows = []
    started = time.perf_counter()
    for label, section in sections:
        print(f"measuring {label} ...", file=sys.stderr, flush=True)
        rows += section()
    rows += long_records.pending_rows(rows)
    print(f"{len(os.sched_getaffinity(0))} cores, {time.strftime('%Y-%m-%d')}, "
          f"{time.perf_counter() - started:.0f} s\n")
    print(render(rows))
    missed = [r.name for r in rows if r.met is False]
    print("\nall targets met" if not missed else "\ntargets missed: " + "; ".join(missed))


if __name__ == "__main__":
    main()
