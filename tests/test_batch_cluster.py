"""kSiftaMany on a real Dask cluster: two worker processes on loopback."""
import _thread
import logging
import threading
import time

import numpy as np
import pytest

import funSifta
from conftest import tones
from test_batch import LONG_BATCHES, assert_same_results

distributed = pytest.importorskip("distributed")
da = pytest.importorskip("dask.array")

OPTIONS = {"NE": 2}  # ICEEMDAN: every signal draws noise, so a seed mix-up shows


# One cluster for this file, closed before the other files run: its scheduler
# lives in this process, and its threads would show in their memory checks.
@pytest.fixture(scope="module")
def cluster():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address=":0", silence_logs=logging.CRITICAL) as cluster, \
            distributed.Client(cluster, set_as_default=False) as client:
        yield client


@pytest.fixture
def client(cluster):
    """The cluster's client, with both workers up (one may be restarting)."""
    cluster.wait_for_workers(2, timeout=60)
    return cluster


def ragged(n=9):
    return [tones(m=80 + 8 * i, seed=i) for i in range(n)]


def local_batch(signals, seed=7, options=OPTIONS):
    np.random.seed(seed)
    return funSifta.kSiftaMany(signals, 1000, "ICEEMDAN", dict(options))


def on_cluster(client, signals, seed=7, options=OPTIONS):
    np.random.seed(seed)
    return funSifta.kSiftaMany(signals, 1000, "ICEEMDAN", dict(options, client=client))


def test_ragged_batch_comes_back_in_order_as_on_one_machine(client, capsys):
    signals = ragged()
    expected = local_batch(signals)
    got = on_cluster(client, signals, options=dict(OPTIONS, progress=True))
    assert_same_results(got, expected)
    assert [imf.shape[1] for imf, _, _ in got] == [len(s) for s in signals]
    assert f"{len(signals)}/{len(signals)}" in capsys.readouterr().err


@pytest.mark.parametrize("chunks", [(3, 100), (4, 40), (9, 100)])
def test_dask_array_blocks_give_the_local_results(client, chunks):
    rows = np.vstack([tones(m=100, seed=i) for i in range(9)])
    expected = local_batch(rows)
    assert_same_results(on_cluster(client, da.from_array(rows, chunks=chunks)), expected)


def test_dask_array_goes_to_the_current_client(client):
    rows = np.vstack([tones(m=100, seed=i) for i in range(5)])
    expected = local_batch(rows)
    before = client.run_on_scheduler(lambda dask_scheduler: len(dask_scheduler.transition_log))
    with client.as_current():
        np.random.seed(7)
        got = funSifta.kSiftaMany(da.from_array(rows, chunks=(2, 100)), 1000, "ICEEMDAN", dict(OPTIONS))
    assert_same_results(got, expected)
    assert client.run_on_scheduler(lambda dask_scheduler: len(dask_scheduler.transition_log)) > before


def test_a_failing_signal_raises_one_error_naming_it(client):
    signals = ragged()
    signals[5] = np.array([1.0])
    with pytest.raises(ValueError, match=r"^kSiftaMany: 第 5 个信号分解出错 / signal 5 failed: ValueError: "):
        funSifta.kSiftaMany(signals, 1000, "EMD", {"client": client})
    assert len(on_cluster(client, ragged(3))) == 3


KILL_ONCE = """
import os, pathlib
import PyEMD, funSifta
class KillOnce(PyEMD.EMD):
    def emd(self, *args, **kwargs):
        marker = pathlib.Path({marker!r})
        if not marker.exists():
            marker.touch()
            os._exit(1)
        return super().emd(*args, **kwargs)
funSifta.EMD = KillOnce
"""


def test_a_worker_lost_mid_batch_loses_and_repeats_nothing(client, tmp_path):
    signals = ragged(12)
    expected = local_batch(signals)
    marker = tmp_path / "killed"
    doomed = sorted(client.nthreads())[0]
    client.run(exec, KILL_ONCE.format(marker=str(marker)), workers=[doomed])
    got = on_cluster(client, signals)
    assert marker.exists()  # the worker did die
    assert_same_results(got, expected)


@pytest.mark.parametrize("path", LONG_BATCHES)
def test_ctrl_c_stops_a_cluster_batch_within_a_second_and_frees_the_workers(client, path):
    count, m, method, options = LONG_BATCHES[path]
    signals = [tones(m=m, seed=i) for i in range(count)]
    pressed = []

    def press():
        pressed.append(time.monotonic())
        _thread.interrupt_main()

    timer = threading.Timer(1.0, press)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            funSifta.kSiftaMany(signals, 1000, method, dict(options, client=client))
        assert time.monotonic() - pressed[0] < 1.0
    finally:
        timer.cancel()
    # The chunks still running when they were cancelled stop before their next signal.
    while any(client.processing().values()) and time.monotonic() - pressed[0] < 10:
        time.sleep(0.05)
    assert time.monotonic() - pressed[0] < 2.0
    assert len(on_cluster(client, ragged(3))) == 3
