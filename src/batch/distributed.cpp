// The batch on a Dask cluster: chunks of signals submitted to the workers,
// each chunk decomposed there by _kSiftaChunk, the results put back in order.
// A chunk lost with its worker is run again by the scheduler; its result is
// the same, since each signal's seed travels with it.
#include "batch/batch.hpp"
#include "batch/names.hpp"
#include "batch/progress.hpp"
#include "batch/transfer.hpp"
#include "capi/error.hpp"
#include "capi/numbers.hpp"
#include "vocabulary/names.hpp"

#include <algorithm>
#include <vector>

namespace sifta::batch {

namespace {

// Each chunk's future and how many signals it holds, in batch order.
struct Chunks {
    std::vector<ref> futures;
    std::vector<Py_ssize_t> sizes;
};

// Two chunks per worker, each decomposed on all of the worker's threads by
// the native engine: few tasks, so the scheduler's cost per task stays small
// beside a chunk's work, and two of them, so a worker that finishes early
// takes over work from one that does not.
constexpr Py_ssize_t chunks_per_worker = 2;

ref index_object(Py_ssize_t i) { return steal(PyLong_FromSsize_t(i)); }

ref slice(const ref& o, Py_ssize_t from, Py_ssize_t to) { return steal(PySequence_GetSlice(o.ptr(), from, to)); }

// The cluster's workers as they are now, and the threads of the largest.
struct Cluster {
    Py_ssize_t workers = 0;
    Py_ssize_t threads = 1;
};

Cluster cluster_of(const ref& client) {
    ref counts = steal(PySequence_List(call(attr(call(attr(client, names::nthreads)), names::values)).ptr()));
    Cluster c;
    c.workers = length(counts);
    for (Py_ssize_t i = 0; i < c.workers; ++i) c.threads = std::max(c.threads, as_ssize(item(counts, i)));
    return c;
}

// Chunks of the batch's rows as the caller gave them (slices of the 2-D
// array or of the list), near-equal in size.
Chunks submit_slices(PyObject* module, const ref& client, const Cluster& cluster, const ref& source, PyObject* FsOrT,
                     PyObject* methodSel, const ref& options, const ref& seeds) {
    const Py_ssize_t n = length(seeds);
    const Py_ssize_t count = std::clamp<Py_ssize_t>(chunks_per_worker * cluster.workers, 1, std::max<Py_ssize_t>(n, 1));
    ref chunk = global(module, names::kSiftaChunk);
    ref submit = attr(client, names::submit);
    Chunks c;
    Py_ssize_t from = 0;
    for (Py_ssize_t k = 0; k < count; ++k) {
        const Py_ssize_t size = n / count + (k < n % count ? 1 : 0);
        // Not pure: a chunk's key need not hash its data, which costs time and decides nothing here.
        c.futures.push_back(call_kw(submit, {{names::pure, Py_False}}, chunk, slice(source, from, from + size), FsOrT,
                                    methodSel, options, slice(seeds, from, from + size), index_object(from)));
        c.sizes.push_back(size);
        from += size;
    }
    return c;
}

// One chunk per block of a Dask array, the block computed on the cluster
// and passed to the chunk there.
Chunks submit_blocks(const ref& client, PyObject* module, const ref& array, PyObject* FsOrT, PyObject* methodSel,
                     const ref& options, const ref& seeds) {
    ref whole_rows = steal(PyDict_New());
    check(PyDict_SetItem(whole_rows.ptr(), integer(1).ptr(), integer(-1).ptr()));
    ref rows_only = call(attr(array, names::rechunk), whole_rows);
    ref blocks = steal(PySequence_List(call(attr(call(attr(rows_only, names::to_delayed)), names::ravel)).ptr()));
    ref row_counts = item(attr(rows_only, names::chunks), 0);
    ref delayed =
        call(attr(steal(PyImport_Import(names::dask.object)), names::delayed), global(module, names::kSiftaChunk));

    Chunks c;
    ref tasks = steal(PyList_New(0));
    Py_ssize_t from = 0;
    for (Py_ssize_t k = 0; k < length(blocks); ++k) {
        const Py_ssize_t size = as_ssize(item(row_counts, k));
        check(PyList_Append(tasks.ptr(), call(delayed, item(blocks, k), FsOrT, methodSel, options,
                                              slice(seeds, from, from + size), index_object(from))
                                             .ptr()));
        c.sizes.push_back(size);
        from += size;
    }
    ref futures = call(attr(client, names::compute), tasks);
    for (Py_ssize_t k = 0; k < length(futures); ++k) c.futures.push_back(item(futures, k));
    return c;
}

// The options a chunk is sent: the per-signal ones and its thread count,
// the worker's threads unless the caller asked for a number.
ref options_for_chunks(const ref& options, long workers, const Cluster& cluster) {
    ref chunk_options = is_none(options.ptr()) ? steal(PyDict_New()) : steal(PyDict_Copy(options.ptr()));
    ref threads = workers > 0 ? integer(workers) : steal(PyLong_FromSsize_t(cluster.threads));
    check(PyDict_SetItem(chunk_options.ptr(), names::workers.object, threads.ptr()));
    return chunk_options;
}

ref future_list(const Chunks& c) {
    ref list = steal(PyList_New(0));
    for (const ref& f : c.futures) check(PyList_Append(list.ptr(), f.ptr()));
    return list;
}

// Waits for every chunk, counting finished signals; the first chunk that
// fails raises its error here. Ctrl-C is noticed in the pauses between looks.
void wait_for(PyObject* module, const Chunks& c, ProgressBar& progress) {
    ref sleep = attr(global(module, names::time), names::sleep);
    ref pause = real(0.005);
    std::vector<bool> done(c.futures.size(), false);
    std::size_t remaining = c.futures.size();
    while (remaining) {
        for (std::size_t k = 0; k < c.futures.size(); ++k) {
            if (done[k] || !truth(call(attr(c.futures[k], names::done)))) continue;
            if (!equal(attr(c.futures[k], names::status), names::finished)) call(attr(c.futures[k], names::result));
            done[k] = true;
            --remaining;
            progress.advance(c.sizes[k]);
        }
        if (remaining) call(sleep, pause);
    }
}

ref gather(const ref& client, const Chunks& c) {
    ref parts = call(attr(client, names::gather), future_list(c));
    ref results = steal(PyList_New(0));
    for (std::size_t k = 0; k < c.futures.size(); ++k) {
        const Py_ssize_t before = length(results);
        unpack_results(item(parts, static_cast<Py_ssize_t>(k)), results);
        if (length(results) - before != c.sizes[k]) {
            raise(PyExc_RuntimeError, "kSiftaMany: a chunk of %zd signals returned %zd results", c.sizes[k],
                  length(results) - before);
        }
    }
    return results;
}

}  // namespace

ref run_distributed(PyObject* module, const ref& client, const ref& signals, PyObject* FsOrT, PyObject* methodSel,
                    const ref& options, const ref& seeds, long workers, ProgressBar& progress, bool dask_array) {
    const Cluster cluster = cluster_of(client);
    const ref chunk_options = options_for_chunks(options, workers, cluster);
    Chunks c = dask_array ? submit_blocks(client, module, signals, FsOrT, methodSel, chunk_options, seeds)
                          : submit_slices(module, client, cluster, signals, FsOrT, methodSel, chunk_options, seeds);
    try {
        wait_for(module, c, progress);
        return gather(client, c);
    } catch (py_error&) {
        // The rest of the batch is of no use now: free the workers for other work.
        try {
            call(attr(client, names::cancel), future_list(c));
        } catch (py_error&) {
        }
        throw;
    }
}

}  // namespace sifta::batch
