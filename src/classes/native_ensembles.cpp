// NativeEEMD and NativeCEEMDAN: PyEMD's EEMD and CEEMDAN interfaces over the
// native engine. Their noise comes from one seed per run, drawn from numpy's
// global generator (or, after noise_seed(s), from a generator of their own),
// and split by the engine into one stream per trial: a run repeats after
// np.random.seed and does not depend on the number of threads.
#include "classes/native_classes.hpp"

#include "capi/binder.hpp"
#include "capi/error.hpp"
#include "capi/function.hpp"
#include "capi/numbers.hpp"
#include "capi/ops.hpp"
#include "capi/seed.hpp"
#include "classes/emd_options.hpp"
#include "classes/instance.hpp"
#include "classes/names.hpp"
#include "engine/ensembles.hpp"
#include "native/arrays.hpp"
#include "native/choice.hpp"
#include "native/emd_values.hpp"
#include "native/run_released.hpp"
#include "native/signal.hpp"
#include "vocabulary/names.hpp"
#include "vocabulary/options.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace sifta::classes {
namespace {

// The inner decomposer: ext_EMD when given, else NativeEMD(**kwargs).
ref inner_emd(PyObject* ext_EMD, const ref& kwargs) {
    // A decomposer given as ext_EMD is used as it stands; the options in kwargs do not reach it.
    if (!is_none(ext_EMD)) return borrow(ext_EMD);
    ref noargs = steal(PyTuple_New(0));
    // All the leftover options go in, those the ensemble reads for itself included:
    // NativeEEMD(FIXE=3, noise_kind="uniform") hands both to NativeEMD's constructor.
    return steal(PyObject_Call(native_emd_type(), noargs.ptr(), kwargs.ptr()));
}

// An inner decomposer other than a NativeEMD runs under PyEMD's own
// ensemble (from its module, which a caller is unlikely to have replaced),
// called per trial as PyEMD calls it.
bool sifts_natively(PyObject* self) {
    // Asked at every run, so assigning another decomposer to the EMD attribute changes the path of
    // the next run. Subclasses of NativeEMD count as native, and the engine then works from their
    // options alone.
    return check(PyObject_IsInstance(get(self, names::EMD).ptr(), native_emd_type())) == 1;
}

// The import happens at the call, so a natively sifted run does not go through it.
ref pyemd_class(const char* module, const Name& cls) { return attr(steal(PyImport_ImportModule(module)), cls); }

// The decomposer's generator: its own after noise_seed(), else numpy's global one.
ref generator(PyObject* self) {
    ref random = get(self, names::random);
    if (!is_none(random.ptr())) return random;
    // np.random.mtrand._rand is the RandomState behind np.random.normal and its kin. Drawing from
    // it follows np.random.seed, and it is a generator object that can be assigned to PyEMD's
    // ensemble, which the np.random module is not.
    return attr(attr(attr(sifta::numpy(), names::random), names::mtrand), names::global_random_state);
}

// The trials of a run: an integer of at least 1, as NE must be everywhere
// else (PyEMD fails on a negative count, and 0 trials average nothing).
std::size_t trials_of(PyObject* self, const char* function) {
    ref trials = get(self, names::trials);
    // The check has to come before the cast: a -1 let through would become a huge size_t.
    check_value(function, names::trials, trials.ptr(), rules::count, false);
    return static_cast<std::size_t>(as_ssize(trials));
}

// Reads the attribute afresh for each run, since it may have been reassigned after construction;
// `function` and `name` say where a bad value was met.
double checked_real(PyObject* self, const char* function, const Name& name, const Rule& rule) {
    ref value = get(self, name);
    check_value(function, name, value.ptr(), rule, false);
    return as_double(value);
}

// The thread count of a decomposer: its `workers`, or with None every core
// when `parallel` is set and one thread when it is not.
unsigned decomposer_workers(PyObject* self, const char* function) {
    ref workers = get(self, names::workers);
    // An explicit `workers` wins over `parallel`: with workers=4 and parallel=False the 4 is what
    // counts. With workers=None the result is 0, the engine's word for every core, or 1.
    if (!is_none(workers.ptr())) return native::workers_value(function, native::workers_argument, workers.ptr());
    return truth(get(self, names::parallel)) ? 0 : 1;
}

engine::NoiseKind noise_kind_of(PyObject* self) { return native::noise_kind_value(get(self, names::noise_kind).ptr()); }

// The run's seed: from the decomposer's own generator once noise_seed() has
// set one, else from numpy's global generator.
std::uint64_t run_seed(PyObject* self) {
    // Each call draws from the generator and so moves it on: two runs in a row get different
    // seeds, while seeding again before each gives the same one. The np.random module stands in
    // for a generator here.
    ref random = get(self, names::random);
    if (is_none(random.ptr())) random = attr(sifta::numpy(), names::random);
    return as_uint64(draw_seed(random));
}

// PyEMD's generate_noise(scale, size): normal noise of std `scale`, or
// uniform noise in [-scale/2, scale/2], from the decomposer's generator
// (numpy's global one until noise_seed() is called).
PyObject* generate_noise(PyObject* self, PyObject* const* args, Py_ssize_t nargs) {
    return boundary([&]() -> ref {
        // METH_FASTCALL leaves the counting to the function; without this test args[0] and args[1]
        // could be read past the end.
        if (nargs != 2) raise(PyExc_TypeError, "generate_noise() takes exactly 2 arguments (%zd given)", nargs);
        PyObject* scale = args[0];
        PyObject* size = args[1];
        ref random = get(self, names::random);
        if (is_none(random.ptr())) random = attr(sifta::numpy(), names::random);
        if (noise_kind_of(self) == engine::NoiseKind::normal)
            return call_kw(attr(random, names::normal),
                           {{names::loc, integer(0)}, {names::scale, borrow(scale)}, {names::size, borrow(size)}});
        // Here `scale` is the full width of the interval, not the standard deviation: 0.2 gives
        // -0.1 to 0.1, whose standard deviation is about 0.058.
        ref half = div(scale, integer(2));
        return call_kw(
            attr(random, names::uniform),
            {{names::low, steal(PyNumber_Negative(half.ptr()))}, {names::high, half}, {names::size, borrow(size)}});
    });
}

PyObject* noise_seed(PyObject* self, PyObject* seed) {
    // The new RandomState stays with the decomposer and advances from run to run, so it is the
    // sequence of runs after a seeding that repeats, not each single run. Seeding with None does
    // not go back to numpy's global generator: it installs a generator of its own with an
    // unpredictable start.
    return boundary([&]() -> ref {
        set(self, names::random, call(attr(attr(sifta::numpy(), names::random), names::RandomState), seed));
        return none();
    });
}

// The parameters of eemd() and ceemdan(), as PyEMD has them; progress is
// PyEMD's bar over the trials, shown when PyEMD's own ensemble runs.
const Parameter run_parameters[] = {names::S,
                                    {names::T, Default::none_object},
                                    {names::max_imf, Default::minus_one},
                                    {names::progress, Default::false_object}};

// The bound arguments of a run, by name.
struct RunArgs {
    // Plain pointers that own nothing: they hold for the duration of the call whose arguments they
    // are, so a RunArgs must not be kept beyond it.
    PyObject *S, *T, *max_imf, *progress;
    explicit RunArgs(const Args<4>& a) : S(a[0]), T(a[1]), max_imf(a[2]), progress(a[3]) {}
    // Converted on demand, because only the native path needs a number; PyEMD's ensemble is handed
    // max_imf as the caller gave it.
    long limit() const { return native::max_imf_value(max_imf); }
};

// Through the attribute, so that a subclass's method is the one called.
template <const Name& method>
ref call_through(PyObject* self, const Args<4>& args) {
    auto [S, T, max_imf, progress] = args;
    // All four go by position with the defaults filled in: d(S) calls eemd(S, None, -1, False), so
    // an overriding method has to accept four arguments.
    return call(attr(self, method), S, T, max_imf, progress);
}

// S - sum of the rows, as PyEMD computes its residue.
ref residue_of(const native::Signal& signal, const ref& rows) {
    ref np = sifta::numpy();
    // Taken from the converted array, so S itself need not support subtraction. Axis 0 runs over
    // the modes: for S = [3, 5] and rows [1, 2] and [1, 1] the sum is [2, 3] and the residue [1,
    // 2].
    return sub(signal.array(), call_kw(attr(np, names::sum), {{names::axis, integer(0)}}, rows));
}

// ---- EEMD ----

// EEMD(trials=100, noise_width=0.05, ext_EMD=None, parallel=True, **kwargs),
// plus workers.
const Signature eemd_signature = make_signature(names::NativeEEMD, {{names::trials, Default::unset},
                                                                    {names::noise_width, Default::unset},
                                                                    {names::ext_EMD, Default::unset},
                                                                    {names::parallel, Default::unset}});

int eemd_init(PyObject* self, PyObject* args, PyObject* kwargs) {
    return boundary_status([&] {
        // trials, noise_width, noise_kind and workers are stored as given and checked when eemd()
        // runs, so values assigned later meet the same checks. A binding error is raised before
        // any attribute is touched.
        const ConstructorArgs a(eemd_signature, args, kwargs);
        // Borrowed from `a`, so valid only while `a` lives. Reading an option out of it does not
        // remove it, which is why the inner decomposer below still sees them all.
        PyObject* rest = a.rest().ptr();
        set(self, names::trials, a.value_or(0, integer(100)));
        set(self, names::noise_width, a.value_or(1, real(0.05)));
        set(self, names::separate_trends,
            steal(PyBool_FromLong(truth(keyword(rest, names::separate_trends, borrow(Py_False))))));
        set(self, names::random, Py_None);
        set(self, names::noise_kind, keyword(rest, names::noise_kind, borrow(names::normal.object)));
        set(self, names::parallel, a.value_or(3, borrow(Py_True)));
        set(self, names::processes, keyword(rest, names::processes, none()));
        set(self, names::workers, keyword(rest, names::workers, none()));
        set(self, names::EMD, inner_emd(a.value_or(2, none()).ptr(), a.rest()));
        set(self, names::E_IMF, Py_None);
        set(self, names::residue, Py_None);
        set(self, names::all_imfs_made, steal(PyDict_New()));
        set(self, names::last_run, Py_None);
    });
}

// The last run, repeated with every trial's rows kept when all_imfs is first
// asked for (the same bits: one seed, one stream per trial), so that no run
// keeps the rows of its trials unless they are asked for.
struct LastRun {
    // A copy of the samples: the caller may change the array between the run and the first look at
    // all_imfs, and the repeat must see the old values.
    std::vector<double> signal;
    // The settings are held by value as well, so that attributes changed after the run do not
    // alter what is repeated.
    engine::EmdOptions emd;
    engine::EemdOptions options;
    // Already seeded, so the repeat draws nothing from the generator and leaves the noise of later
    // runs as it would have been.
    engine::Noise noise;
    long limit;
    unsigned workers;
    std::vector<std::size_t> counts;  // ensemble_count()
};

// A capsule keeps the pointer to its name without copying it and compares names on access. The
// name must therefore outlive every capsule and be the same in making, reading and destroying one.
constexpr const char* last_run_name = "funSifta.NativeEEMD.last_run";

ref keep_run(LastRun&& run) {
    // The unique_ptr owns the run until the capsule exists, so a failed PyCapsule_New frees it.
    auto kept = std::make_unique<LastRun>(std::move(run));
    ref capsule = steal(PyCapsule_New(kept.get(), last_run_name, [](PyObject* c) {
        delete static_cast<LastRun*>(PyCapsule_GetPointer(c, last_run_name));
    }));
    // From here the capsule's destructor is the sole owner; without the release the run would be
    // deleted twice.
    kept.release();
    return capsule;
}

// Null when there is nothing to repeat: before any run, once all_imfs has been made, or after a
// run under PyEMD. The pointer belongs to the capsule in the attribute and is dead as soon as that
// attribute is replaced.
LastRun* last_run(PyObject* self) {
    ref kept = get(self, names::last_run);
    if (is_none(kept.ptr())) return nullptr;
    auto* run = static_cast<LastRun*>(PyCapsule_GetPointer(kept.ptr(), last_run_name));
    // The attribute can be written from Python; anything but a capsule of this name makes
    // PyCapsule_GetPointer set an exception, passed on here.
    if (!run) throw_current();
    return run;
}

// PyEMD's all_imfs: mode k of every trial that has one, stacked; with
// separate trends the trends under the last key.
ref stacked_by_mode(const std::vector<engine::Rows>& trials, bool separate_trends, std::size_t n) {
    const std::size_t trend = separate_trends ? 1 : 0;
    std::size_t modes = 0;
    // Modes are counted without the trend. With separate trends on, trials of 3 and 4 rows have 2
    // and 3 modes, so modes = 3 and there are 4 stacks: keys 0 and 1 hold two rows each, key 2 one
    // row, key 3 both trends. The subtraction is unsigned, so each trial must then hold at least
    // its trend row.
    for (const engine::Rows& t : trials) modes = std::max(modes, t.count() - trend);
    std::vector<engine::Rows> stacks(modes + trend, engine::Rows(n));
    for (const engine::Rows& t : trials) {
        const std::size_t own = t.count() - trend;
        // A trial with fewer modes adds nothing to the later stacks, so row i of a stack need not
        // come from trial i.
        for (std::size_t m = 0; m < own; ++m) stacks[m].append(t.row(m));
        // A trial's trend is its last row, whatever its number of modes, and goes to the last
        // stack.
        if (separate_trends) stacks.back().append(t.row(own));
    }
    ref d = steal(PyDict_New());
    // Keys go in ascending order, and a dict keeps the order of insertion; the ensemble statistics
    // rely on it when they take the values as modes 0, 1, 2 and so on.
    for (std::size_t m = 0; m < stacks.size(); ++m) {
        check(PyDict_SetItem(d.ptr(), steal(PyLong_FromSize_t(m)).ptr(), native::rows_array(stacks[m]).ptr()));
    }
    return d;
}

// The last run's all_imfs, made on first use.
ref all_imfs_of(PyObject* self) {
    if (LastRun* run = last_run(self)) {
        // A copy, so that keep_trials is switched on for this repeat alone.
        engine::EemdOptions options = run->options;
        options.keep_trials = true;
        const std::size_t n = run->signal.size();
        // Checked again because keeping the rows of every trial takes more room than the first run
        // did.
        native::check_fits(engine::kept_rows(options, n, run->workers), n);
        engine::EemdResult result;
        // The engine works on the C++ data of the kept run and touches no Python object while the
        // GIL is released. If this throws, the last run stays in place and the next access tries
        // again; it is dropped only after the dictionary is stored, and `run` dangles from then
        // on.
        native::run_released([&](const engine::StopFlag& stop) {
            result = engine::eemd(run->signal.data(), n, run->limit, run->emd, options, run->noise, run->workers, stop);
        });
        set(self, names::all_imfs_made, stacked_by_mode(result.trials, options.separate_trends, n));
        set(self, names::last_run, Py_None);
    }
    // With no run pending this is what was stored before: the empty dict of the constructor, an
    // earlier repeat's result or PyEMD's own all_imfs.
    return get(self, names::all_imfs_made);
}

// PyEMD's progress bar over the trials, shown when a run is asked for one
// (PyEMD's EEMD draws it as it collects the finished trials; here they are
// all finished).
void show_progress(const RunArgs& a, const char* description, PyObject* trials) {
    if (!truth(borrow(a.progress))) return;
    // Imported only once a bar is asked for, so tqdm is not needed otherwise.
    ref tqdm = attr(steal(PyImport_ImportModule("tqdm")), names::tqdm);
    ref range = call(attr(steal(PyImport_ImportModule("builtins")), names::range), trials);
    ref bar = call_kw(tqdm, {{names::desc, text(description)}, {names::total, borrow(trials)}}, range);
    steal(PySequence_List(bar.ptr()));  // drawn as it is run through
}

// The arguments of a run, handed on to PyEMD's ensemble.
ref run_keywords(const RunArgs& a) {
    // S is missing on purpose: run_pyemd() passes it by position.
    ref d = steal(PyDict_New());
    check(PyDict_SetItem(d.ptr(), names::T.object, a.T));
    check(PyDict_SetItem(d.ptr(), names::max_imf.object, a.max_imf));
    check(PyDict_SetItem(d.ptr(), names::progress.object, a.progress));
    return d;
}

// PyEMD's ensemble `cls` built with this decomposer's settings, drawing from
// its generator.
ref pyemd_ensemble(PyObject* self, const ref& cls, std::initializer_list<const Name*> settings) {
    ref keywords = steal(PyDict_New());
    // Each name serves twice, as the attribute read here and as the keyword of PyEMD's
    // constructor, so only settings spelled alike on both sides can be listed.
    for (const Name* name : settings) check(PyDict_SetItem(keywords.ptr(), name->object, get(self, *name).ptr()));
    check(PyDict_SetItem(keywords.ptr(), names::ext_EMD.object, get(self, names::EMD).ptr()));
    // PyEMD's parallel mode hands the trials to a pool of processes. It stays off whatever this
    // decomposer's `parallel` says, so the inner decomposer is called in this process.
    check(PyDict_SetItem(keywords.ptr(), names::parallel.object, Py_False));
    ref noargs = steal(PyTuple_New(0));
    // The generator is no constructor keyword here but is assigned afterwards. It is the same
    // object, not a copy, so the run's draws move this decomposer's own sequence on.
    ref decomposer = steal(PyObject_Call(cls.ptr(), noargs.ptr(), keywords.ptr()));
    set(decomposer.ptr(), names::random, generator(self));
    return decomposer;
}

// The run of `method` on the arguments; the residue is kept.
void run_pyemd(PyObject* self, const ref& decomposer, const Name& method, const RunArgs& a) {
    ref positional = steal(PyTuple_Pack(1, a.S));
    // The return value is dropped: the callers read the modes from the attributes that PyEMD's
    // ensemble leaves behind.
    steal(PyObject_Call(attr(decomposer, method).ptr(), positional.ptr(), run_keywords(a).ptr()));
    set(self, names::residue, attr(decomposer, names::residue));
}

ref eemd_by_pyemd(PyObject* self, const RunArgs& a) {
    ref d = pyemd_ensemble(self, pyemd_class("PyEMD.EEMD", names::EEMD),
                           {&names::trials, &names::noise_width, &names::separate_trends, &names::noise_kind});
    // The results are copied over only after the run has succeeded. Clearing the last run is part
    // of it: an earlier native run left there would be repeated by all_imfs and overwrite PyEMD's
    // trials.
    run_pyemd(self, d, names::eemd, a);
    set(self, names::E_IMF, attr(d, names::E_IMF));
    set(self, names::all_imfs_made, attr(d, names::all_imfs));
    set(self, names::last_run, Py_None);
    return attr(d, names::E_IMF);
}

ref eemd(PyObject* self, const Args<4>& args) {
    const RunArgs a(args);
    // Decided before S is converted, so that PyEMD's ensemble gets the caller's own object.
    if (!sifts_natively(self)) return eemd_by_pyemd(self, a);
    // Has to live until the run is over, as the engine reads the samples through its pointer.
    native::Signal signal(a.S, a.T);
    const engine::NoiseKind kind = noise_kind_of(self);
    engine::EemdOptions options;
    options.trials = trials_of(self, "eemd");
    options.noise_width = checked_real(self, "eemd", names::noise_width, rules::Nstd);
    options.separate_trends = truth(get(self, names::separate_trends));
    // The inner decomposer's options are read now, on every run, so emd.EMD.FIXE = 3 set after
    // construction takes effect.
    const engine::EmdOptions emd = read_emd_options(get(self, names::EMD).ptr());
    const unsigned workers = decomposer_workers(self, "eemd");
    // Tested before the engine starts and before a seed is drawn, from the number of rows that
    // these options and this many threads keep at once.
    native::check_fits(engine::kept_rows(options, signal.size(), workers), signal.size());
    const long limit = a.limit();
    // The seed comes last of the preparations, so a call rejected for a bad argument does not move
    // the generator on.
    const engine::Noise noise = engine::Noise::seeded(run_seed(self), kind);
    engine::EemdResult result;
    native::run_released([&](const engine::StopFlag& stop) {
        result = engine::eemd(signal.data(), signal.size(), limit, emd, options, noise, workers, stop);
    });
    ref rows = native::rows_array(result.rows);
    set(self, names::last_run,
        keep_run({std::vector<double>(signal.data(), signal.data() + signal.size()), emd, options, noise, limit,
                  workers, std::move(result.counts)}));
    set(self, names::E_IMF, rows);
    set(self, names::residue, residue_of(signal, rows));
    // Comes after the results are stored, so a failing bar, for instance when tqdm is not
    // installed, still leaves the modes and the residue readable.
    show_progress(a, "EEMD", get(self, names::trials).ptr());
    return rows;
}

PyObject* eemd_residue(PyObject* self, PyObject*) {
    return boundary([&]() -> ref { return imfs_and(self, names::E_IMF, names::residue); });
}

PyObject* ensemble_count(PyObject* self, PyObject*) {
    return boundary([&]() -> ref {
        ref counts = steal(PyList_New(0));
        // A pending run carries its counts, so asking for them does not cost a second run.
        if (const LastRun* run = last_run(self)) {
            for (std::size_t c : run->counts) check(PyList_Append(counts.ptr(), steal(PyLong_FromSize_t(c)).ptr()));
            return counts;
        }
        // No run is pending here, so nothing is sifted: the counts are the lengths of the stored
        // stacks. Two trials with 2 and 3 modes give [2, 2, 1]; before any run the list is empty.
        ref d = all_imfs_of(self);
        ref values = steal(PyDict_Values(d.ptr()));
        for (Py_ssize_t i = 0; i < length(values); ++i) {
            check(PyList_Append(counts.ptr(), steal(PyLong_FromSsize_t(length(item(values, i)))).ptr()));
        }
        return counts;
    });
}

// PyEMD's ensemble_mean() and ensemble_std(): each mode's pointwise mean
// and standard deviation over the trials that have it.
ref over_trials(PyObject* self, const Name& statistic) {
    ref values = steal(PyDict_Values(all_imfs_of(self).ptr()));
    ref rows = steal(PyList_New(0));
    for (Py_ssize_t i = 0; i < length(values); ++i) {
        // Axis 0 runs over the trials, leaving one value per sample: rows [1, 3] and [3, 5] have
        // mean [2, 4] and standard deviation [1, 1], numpy's default dividing by the number of
        // trials.
        ref row = call_kw(attr(item(values, i), statistic), {{names::axis, integer(0)}});
        check(PyList_Append(rows.ptr(), row.ptr()));
    }
    return call(attr(sifta::numpy(), names::array), rows);
}

PyObject* ensemble_mean(PyObject* self, PyObject*) {
    return boundary([&]() -> ref { return over_trials(self, names::mean); });
}

PyObject* ensemble_std(PyObject* self, PyObject*) {
    return boundary([&]() -> ref { return over_trials(self, names::std_); });
}

// Pickling and copying: all_imfs made first (the last run repeated), so the
// state is plain objects.
PyObject* eemd_getstate(PyObject* self, PyObject*) {
    return boundary([&]() -> ref {
        // Called for its effect: it replaces the capsule in the last-run attribute, which cannot
        // be pickled, by None. The first copy or pickle after a run therefore takes as long as
        // another run.
        all_imfs_of(self);
        // A shallow copy: the arrays and the inner decomposer are shared with the instance. The
        // table defines no __setstate__, so Python restores by filling the new instance's
        // dictionary.
        return steal(PyDict_Copy(attr(self, names::dunder_dict).ptr()));
    });
}

PyObject* all_imfs_getter(PyObject* self, void*) {
    return boundary([&]() -> ref { return all_imfs_of(self); });
}

const HelpLine eemd_help[] = {
    {4, "集合经验模态分解：返回各模态的集合平均；参数与结果同 PyEMD 的 EEMD.eemd。"},
    {4, "Ensemble EMD of S: the ensemble mean of every mode; the arguments and the result are those of PyEMD's"},
    {4, "EEMD.eemd."},
};
const Function eemd_method{names::eemd, run_parameters, eemd, help_text(eemd_help)};

const HelpLine eemd_call_help[] = {{4, "同 eemd(S, T, max_imf, progress) / The same as eemd(S, T, max_imf, progress)."}};
const Function eemd_call{names::dunder_call, run_parameters, call_through<names::eemd>, help_text(eemd_call_help)};

// The type's call slot receives a tuple and a dict, unlike the method entry of the same name; both
// end in the one eemd_call record and so bind alike.
PyObject* eemd_call_slot(PyObject* self, PyObject* args, PyObject* kwargs) {
    return boundary([&] { return call_with_tuple(eemd_call, self, args, kwargs); });
}

// The entries both ensembles' method tables share.
const PyMethodDef noise_seed_entry{
    "noise_seed", noise_seed, METH_O,
    "noise_seed($self, seed, /)\n--\n\n设定噪声种子，此后的分解可重复。\nSeeds the noise, so that the runs that follow repeat."};
// The function takes three parameters, not the two of PyCFunction. The detour through void (*)()
// makes the cast explicit, and METH_FASTCALL tells Python how to call it, so flag and signature
// must change together.
const PyMethodDef generate_noise_entry{
    "generate_noise", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(generate_noise)), METH_FASTCALL,
    "generate_noise($self, scale, size, /)\n--\n\n"
    "按 noise_kind 生成噪声：正态（标准差 scale）或均匀（[-scale/2, scale/2]）。\n"
    "Noise of noise_kind: normal with std scale, or uniform in [-scale/2, scale/2]."};
const char* const residue_help =
    "get_imfs_and_residue($self, /)\n--\n\n上次分解的模态与残差。\nThe IMFs and the residue of the last run.";

PyMethodDef* eemd_methods() {
    // Made at the first call and kept, as the type goes on pointing into it. Without METH_COEXIST
    // Python would skip the __call__ entry in favour of the wrapper it makes for the call slot.
    static PyMethodDef* const table = method_table(
        {{eemd_method, entry<eemd_method>, 0}, {eemd_call, entry<eemd_call>, METH_COEXIST}},
        {
            noise_seed_entry,
            {"get_imfs_and_residue", eemd_residue, METH_NOARGS, residue_help},
            {"ensemble_count", ensemble_count, METH_NOARGS,
             "ensemble_count($self, /)\n--\n\n每个模态由多少次试验平均而来。\nHow many trials each mode is the mean of."},
            {"__getstate__", eemd_getstate, METH_NOARGS, nullptr},
            {"ensemble_mean", ensemble_mean, METH_NOARGS,
             "ensemble_mean($self, /)\n--\n\n各模态对试验的逐点平均（即 eemd() 的结果）。\n"
             "Each mode's pointwise mean over the trials: what eemd() returns."},
            {"ensemble_std", ensemble_std, METH_NOARGS,
             "ensemble_std($self, /)\n--\n\n各模态对试验的逐点标准差。\nEach mode's pointwise standard deviation over the trials."},
            generate_noise_entry,
        });
    return table;
}

// With no setter both names are read-only, and such a getter takes precedence over the instance's
// dictionary. The dictionary itself is therefore stored under another name, _all_imfs_made.
PyGetSetDef eemd_getters[] = {
    {"all_imfs", all_imfs_getter, nullptr, "每次试验的各模态 / every trial's modes, by mode number", nullptr},
    {"_all_imfs", all_imfs_getter, nullptr, "PyEMD's name for all_imfs", nullptr},
    instance_dict,
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- CEEMDAN ----

// CEEMDAN(trials=100, epsilon=0.005, ext_EMD=None, parallel=True, **kwargs),
// plus workers.
const Signature ceemdan_signature = make_signature(names::NativeCEEMDAN, {{names::trials, Default::unset},
                                                                          {names::epsilon, Default::unset},
                                                                          {names::ext_EMD, Default::unset},
                                                                          {names::parallel, Default::unset}});

int ceemdan_init(PyObject* self, PyObject* args, PyObject* kwargs) {
    return boundary_status([&] {
        const ConstructorArgs a(ceemdan_signature, args, kwargs);
        // These options also go whole to the inner NativeEMD, so range_thr=0.02 is given to both.
        // A max_imf found here becomes _max_imf, the bound on the stages, which is separate from
        // the max_imf argument of each run.
        PyObject* rest = a.rest().ptr();
        set(self, names::trials, a.value_or(0, integer(100)));
        set(self, names::epsilon, a.value_or(1, real(0.005)));
        set(self, names::noise_scale, as_float(keyword(rest, names::noise_scale, real(1.0))));
        set(self, names::range_thr, as_float(keyword(rest, names::range_thr, real(0.01))));
        set(self, names::total_power_thr, as_float(keyword(rest, names::total_power_thr, real(0.05))));
        set(self, names::beta_progress,
            steal(PyBool_FromLong(truth(keyword(rest, names::beta_progress, borrow(Py_True))))));
        ref seed = keyword(rest, names::seed, none());
        set(self, names::random, Py_None);
        // Must follow the line that sets `random` to None, which would wipe out the generator made
        // here. Only None means no seed: seed=0 gives the decomposer its own generator.
        if (!is_none(seed.ptr())) steal(noise_seed(self, seed.ptr()));
        set(self, names::noise_kind, keyword(rest, names::noise_kind, borrow(names::normal.object)));
        set(self, names::max_imf_bound, as_int(keyword(rest, names::max_imf, integer(100))));
        set(self, names::parallel, a.value_or(3, borrow(Py_True)));
        set(self, names::processes, keyword(rest, names::processes, none()));
        set(self, names::workers, keyword(rest, names::workers, none()));
        set(self, names::all_noise_EMD, steal(PyList_New(0)));
        set(self, names::EMD, inner_emd(a.value_or(2, none()).ptr(), a.rest()));
        set(self, names::C_IMF, Py_None);
        set(self, names::residue, Py_None);
    });
}

ref ceemdan_by_pyemd(PyObject* self, const RunArgs& a) {
    ref d = pyemd_ensemble(self, pyemd_class("PyEMD.CEEMDAN", names::CEEMDAN),
                           {&names::trials, &names::epsilon, &names::noise_scale, &names::range_thr,
                            &names::total_power_thr, &names::beta_progress, &names::noise_kind});
    set(d.ptr(), names::max_imf, get(self, names::max_imf_bound));
    // By now the bound on the stages has been set on PyEMD's object as its max_imf attribute; the
    // run's own max_imf travels separately, in the call's keywords.
    run_pyemd(self, d, names::ceemdan, a);
    set(self, names::C_IMF, attr(d, names::C_IMF));
    set(self, names::all_noise_EMD, attr(d, names::all_noise_EMD));
    return attr(d, names::C_IMF);
}

ref ceemdan(PyObject* self, const Args<4>& args) {
    const RunArgs a(args);
    if (!sifts_natively(self)) return ceemdan_by_pyemd(self, a);
    native::Signal signal(a.S, a.T);
    const engine::NoiseKind kind = noise_kind_of(self);
    engine::CeemdanOptions options;
    options.trials = trials_of(self, "ceemdan");
    // epsilon is what Nstd becomes for CEEMDAN everywhere else, and the noise's scale obeys the same rule.
    options.epsilon = checked_real(self, "ceemdan", names::epsilon, rules::Nstd);
    options.noise_scale = checked_real(self, "ceemdan", names::noise_scale, rules::Nstd);
    options.range_thr = to_double(get(self, names::range_thr));
    options.total_power_thr = to_double(get(self, names::total_power_thr));
    options.beta_progress = truth(get(self, names::beta_progress));
    // Two limits reach the engine: this one from the constructor, 100 unless given, and `limit`
    // below from the call, -1 by default.
    options.max_stages = to_long(get(self, names::max_imf_bound));
    const engine::EmdOptions emd = read_emd_options(get(self, names::EMD).ptr());
    const unsigned workers = decomposer_workers(self, "ceemdan");
    // As in eemd(), the size is tested and the limit converted before the seed is drawn, so a
    // refused call leaves the generator where it was.
    native::check_fits(engine::kept_rows(options, signal.size(), workers), signal.size());
    const long limit = a.limit();
    const engine::Noise noise = engine::Noise::seeded(run_seed(self), kind);
    // One set of rows is the whole result: no counts and no rows of single trials come back, so
    // there is no last run to keep as eemd() does.
    engine::Rows result;
    native::run_released([&](const engine::StopFlag& stop) {
        result = engine::ceemdan(signal.data(), signal.size(), limit, emd, options, noise, workers, stop);
    });
    ref rows = native::rows_array(result);
    set(self, names::C_IMF, rows);
    set(self, names::residue, residue_of(signal, rows));
    show_progress(a, "Decomposing noise", get(self, names::trials).ptr());
    return rows;
}

PyObject* ceemdan_residue(PyObject* self, PyObject*) {
    return boundary([&]() -> ref { return imfs_and(self, names::C_IMF, names::residue); });
}

const HelpLine ceemdan_help[] = {
    {4, "自适应噪声完全集合经验模态分解：返回各模态，残差在最后一行；参数与结果同 PyEMD 的 CEEMDAN.ceemdan。"},
    {4, "Complete ensemble EMD with adaptive noise of S: the modes, the residue last; the arguments and the result"},
    {4, "are those of PyEMD's CEEMDAN.ceemdan."},
};
const Function ceemdan_method{names::ceemdan, run_parameters, ceemdan, help_text(ceemdan_help)};

const HelpLine ceemdan_call_help[] = {
    {4, "同 ceemdan(S, T, max_imf, progress) / The same as ceemdan(S, T, max_imf, progress)."}};
const Function ceemdan_call{names::dunder_call, run_parameters, call_through<names::ceemdan>, help_text(ceemdan_call_help)};

PyObject* ceemdan_call_slot(PyObject* self, PyObject* args, PyObject* kwargs) {
    return boundary([&] { return call_with_tuple(ceemdan_call, self, args, kwargs); });
}

PyMethodDef* ceemdan_methods() {
    // The shared entries are copied into this class's own table; a change to noise_seed_entry or
    // generate_noise_entry shows in both ensembles.
    static PyMethodDef* const table =
        method_table({{ceemdan_method, entry<ceemdan_method>, 0}, {ceemdan_call, entry<ceemdan_call>, METH_COEXIST}},
                     {
                         noise_seed_entry,
                         {"get_imfs_and_residue", ceemdan_residue, METH_NOARGS, residue_help},
                         generate_noise_entry,
                     });
    return table;
}

PyGetSetDef dict_only[] = {instance_dict, {nullptr, nullptr, nullptr, nullptr, nullptr}};

}  // namespace

ref make_native_eemd(PyObject* module) {
    // The part before the dot becomes the type's __module__, by which pickle finds the class
    // again. The first line of the text, up to the "--", is what `inspect` reads as the signature.
    return make_type(module, "funSifta.NativeEEMD",
                     "NativeEEMD(trials=100, noise_width=0.05, ext_EMD=None, parallel=True, **kwargs)\n--\n\n"
                     "原生引擎上的集合经验模态分解，调用方式与 PyEMD 的 EEMD 相同；workers 为线程数（默认全部核心）。\n"
                     "Ensemble EMD on the native engine, called as PyEMD's EEMD is; workers sets the threads (default:\n"
                     "every core, one thread with parallel=False). The noise comes from numpy's global generator, or\n"
                     "from noise_seed(), and does not depend on the number of threads.",
                     eemd_methods(), eemd_getters, eemd_call_slot, eemd_init);
}

ref make_native_ceemdan(PyObject* module) {
    return make_type(module, "funSifta.NativeCEEMDAN",
                     "NativeCEEMDAN(trials=100, epsilon=0.005, ext_EMD=None, parallel=True, **kwargs)\n--\n\n"
                     "原生引擎上的自适应噪声完全集合经验模态分解，调用方式与 PyEMD 的 CEEMDAN 相同。\n"
                     "CEEMDAN on the native engine, called as PyEMD's CEEMDAN is; workers sets the threads (default:\n"
                     "every core, one thread with parallel=False). The noise comes from numpy's global generator, or\n"
                     "from noise_seed(), and does not depend on the number of threads.",
                     ceemdan_methods(), dict_only, ceemdan_call_slot, ceemdan_init);
}

static process_ref emd_type;

// Of use only once add_native_classes() has run: the ensembles build their inner decomposer from
// this type and test against it.
PyObject* native_emd_type() { return emd_type.get(); }

void add_native_classes(PyObject* module) {
    // Set first, because the ensembles depend on it. The reference held here is separate from the
    // module's, so rebinding funSifta.NativeEMD from Python does not change what the ensembles
    // use.
    emd_type.set(make_native_emd(module));
    check(PyModule_AddObjectRef(module, "NativeEMD", emd_type.get()));
    // PyModule_AddObjectRef takes a reference of its own instead of stealing one, so the temporary
    // may drop its reference at the end of the statement.
    check(PyModule_AddObjectRef(module, "NativeEEMD", make_native_eemd(module).ptr()));
    check(PyModule_AddObjectRef(module, "NativeCEEMDAN", make_native_ceemdan(module).ptr()));
}

}  // namespace sifta::classes
