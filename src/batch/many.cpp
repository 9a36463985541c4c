// kSiftaMany: kSifta over a batch of signals, on this machine or on a Dask cluster.
#include "batch/batch.hpp"
#include "batch/functions.hpp"
#include "batch/generator.hpp"
#include "batch/names.hpp"
#include "batch/progress.hpp"
#include "capi/error.hpp"
#include "capi/function.hpp"
#include "capi/message.hpp"
#include "capi/numbers.hpp"
#include "capi/ops.hpp"
#include "decomposition/dispatcher.hpp"
#include "decomposition/options_help.hpp"
#include "native/choice.hpp"
#include "vocabulary/methods.hpp"
#include "vocabulary/names.hpp"

#include <string>

namespace sifta::batch {

namespace {

// An argument error: one line in Chinese, one in English, each naming the function.
[[noreturn]] void bad_argument(PyObject* type, const std::string& zh, const std::string& en) {
    raise_two_lines(type, "kSiftaMany", zh, en);
}

// A static extension type gives its dotted name here, such as numpy.ndarray; a class written in
// Python gives its bare name.
std::string type_name(PyObject* o) { return Py_TYPE(o)->tp_name; }

// The batch's own keys, taken out of a copy of the caller's options.
ref take(const ref& options, const Name& key) {
    PyObject* value = PyDict_GetItemWithError(options.ptr(), key.object);
    // Null means either a missing key or a failed lookup, told apart by the pending exception. A
    // missing key reads as None, so leaving an option out and passing None come to the same.
    if (!value) {
        if (PyErr_Occurred()) throw_current();
        return none();
    }
    // Own the value before the deletion: the dict may hold its last reference, and deleting the
    // key would then free it.
    ref held = borrow(value);
    check(PyDict_DelItem(options.ptr(), key.object));
    return held;
}

}  // namespace

Settings read_settings(PyObject* options) {
    Settings s{none(), 0, none(), none()};
    if (is_none(options)) return s;
    // The takes below delete keys, so they must work on the copy; the caller's dict keeps its
    // workers, progress and client.
    s.signal_options = copy_options("kSiftaMany", options);
    s.workers = native::workers_value("kSiftaMany", native::workers_option, take(s.signal_options, names::workers).ptr());
    s.progress = take(s.signal_options, names::progress);
    native::check_progress("kSiftaMany", s.progress.ptr());
    s.client = take(s.signal_options, names::client);
    native::check_client("kSiftaMany", s.client.ptr());
    // Runs after the three takes, so it sees only the keys meant for the signals' own calls.
    native::check_choice_keys("kSiftaMany", s.signal_options.ptr());
    return s;
}

namespace {

// The batch as given: its signals one by one (`rows`), and what chunks for
// the workers are cut from (`source`: the 2-D array, the list, or the Dask array).
struct Batch {
    // Stays null for a Dask array unless kSiftaMany computes that array in this process.
    ref rows;
    ref source;
    Py_ssize_t count = 0;
    bool dask = false;
};

// `shape` is appended to the type name as it stands, giving for example "numpy.ndarray (3-D)"; it
// is empty when the type alone rules the argument out.
[[noreturn]] void not_a_batch(PyObject* signals, const std::string& shape) {
    const std::string given = type_name(signals) + shape;
    bad_argument(PyExc_TypeError,
                 "参数 signals 应为二维数组(每行一个信号)、一维信号的序列或按行分块的 Dask 数组，实际为 " + given,
                 "argument signals must be a 2-D array (one signal a row), a sequence of 1-D signals or a Dask "
                 "array chunked along its rows, got " +
                     given);
}

// np.ndim reads the object's own ndim if it has one, so a Dask array is measured without being
// computed. Other objects are converted first: a list of floats counts as 1-D, a float as 0-D.
long ndim(PyObject* module, PyObject* o) { return as_long(call(attr(numpy(module), names::ndim), o)); }

bool is_dask_array(PyObject* signals) {
    // Looks in sys.modules without importing: while dask.array is not loaded, the argument cannot
    // be one of its arrays.
    PyObject* dask_array = PyImport_GetModule(names::dask_array.object);  // imported only by its users
    if (!dask_array) {
        if (PyErr_Occurred()) throw_current();
        return false;
    }
    return check(PyObject_IsInstance(signals, attr(steal(dask_array), names::Array).ptr())) != 0;
}

Batch read_dask_array(PyObject* module, PyObject* signals) {
    const long dims = ndim(module, signals);
    if (dims != 2) not_a_batch(signals, " (" + std::to_string(dims) + "-D)");
    Batch b;
    // The first entry of chunks holds the row counts of the blocks: chunks of ((100, 100, 50),
    // (4096,)) make a batch of 250 signals.
    ref row_counts = item(attr(signals, names::chunks), 0);
    for (Py_ssize_t k = 0; k < length(row_counts); ++k) {
        ref rows = item(row_counts, k);
        // Dask marks an unknown block size with a float NaN, which is not an int. The total must
        // be known up front, since one seed is drawn per row.
        if (!PyLong_Check(rows.ptr())) {
            bad_argument(PyExc_ValueError, "参数 signals 是行数未知的 Dask 数组，请先调用 compute_chunk_sizes()",
                         "argument signals is a Dask array of unknown row count; call compute_chunk_sizes() first");
        }
        b.count += PyLong_AsSsize_t(rows.ptr());
    }
    b.source = borrow(signals);
    b.dask = true;
    return b;
}

Batch read_signals(PyObject* module, PyObject* signals) {
    if (is_dask_array(signals)) return read_dask_array(module, signals);
    ref np = numpy(module);
    Batch b;
    if (check(PyObject_IsInstance(signals, attr(np, names::ndarray).ptr()))) {
        const long dims = ndim(module, signals);
        if (dims != 2) not_a_batch(signals, " (" + std::to_string(dims) + "-D)");
        b.source = borrow(signals);
        // Iterating a 2-D array yields one 1-D view per row, so the samples are not copied.
        b.rows = steal(PySequence_List(signals));
    } else {
        // str and bytes pass Python's sequence test, so they are turned away by type; sets and
        // generators fail the test itself.
        if (PyUnicode_Check(signals) || PyBytes_Check(signals) || PyDict_Check(signals) || !PySequence_Check(signals)) {
            not_a_batch(signals, "");
        }
        // A new list even when a list was given, so later changes to the caller's list do not
        // alter the batch. Rows and source share it.
        b.rows = steal(PySequence_List(signals));
        b.source = b.rows;
    }
    b.count = length(b.rows);
    // Each signal's shape is checked before a seed is drawn, so a bad one leaves numpy's generator
    // untouched. A flat list such as [1.0, 2.0] stops at signals[0] with "float (0-D)".
    for (Py_ssize_t i = 0; i < b.count; ++i) {
        ref signal = item(b.rows, i);
        const long dims = ndim(module, signal.ptr());
        if (dims != 1) {
            const std::string at = "signals[" + std::to_string(i) + "]";
            const std::string given = type_name(signal.ptr()) + " (" + std::to_string(dims) + "-D)";
            bad_argument(PyExc_TypeError, "参数 " + at + " 应为一维信号(单个信号请用 kSifta)，实际为 " + given,
                         "argument " + at + " must be a 1-D signal (a single signal goes to kSifta), got " + given);
        }
    }
    return b;
}

// The client a Dask array goes to when none is given: the default one, if
// this process has made any; else the array is computed here and decomposed locally.
ref default_client() {
    PyObject* distributed = PyImport_GetModule(names::distributed.object);
    if (!distributed) {
        if (PyErr_Occurred()) throw_current();
        return none();
    }
    PyObject* client = PyObject_CallMethodNoArgs(steal(distributed).ptr(), names::default_client.object);
    if (client) return steal(client);
    // Only the missing client is forgiven; another exception goes on to the caller.
    if (!PyErr_ExceptionMatches(PyExc_ValueError)) throw_current();
    PyErr_Clear();  // no client: distributed says so with a ValueError
    return none();
}

// The method, the options and the signals' shapes are checked in that order, then a client is
// settled on, and only then are seeds drawn and signals decomposed.
ref kSiftaMany(PyObject* module, const Args<4>& args) {
    auto [signals, FsOrT, methodSel, options] = args;
    const Method* method = find_method(methodSel);
    if (!method) invalid_method("kSiftaMany", methodSel);
    Settings settings = read_settings(options);
    // Checked and warned about once for the whole batch; the signals' own
    // calls get the keys the method reads.
    if (!is_none(settings.signal_options.ptr())) {
        settings.signal_options = options_for_method("kSiftaMany", *method, settings.signal_options.ptr());
    }
    Batch batch = read_signals(module, signals);

    ref client = settings.client;
    // The default client is looked up for Dask arrays only: an array or list stays on this machine
    // unless the options name a client.
    if (batch.dask && is_none(client.ptr())) client = default_client();
    if (batch.dask && is_none(client.ptr())) {
        // Computes the whole array into this process's memory. The count from its chunks still
        // holds, and from here the batch is an ordinary 2-D array.
        batch.source = call(attr(numpy(module), names::asarray), signals);
        batch.rows = steal(PySequence_List(batch.source.ptr()));
        batch.dask = false;
    }

    // Leaves before the draw, so an empty batch neither advances the generator nor makes a
    // progress bar.
    if (batch.count == 0) return steal(PyList_New(0));

    // Drawn in one go for the whole batch, before the work is split, so that signal i gets seed i
    // however the batch is divided.
    ref seeds = draw_seeds(module, batch.count);
    ProgressBar progress(module, settings.progress.ptr(), batch.count);
    // Without a client the list of rows is run here; with one the uncut source is handed over,
    // along with whether it is a Dask array.
    ref results = is_none(client.ptr())
                      ? run_chunk(module, batch.rows, FsOrT, methodSel, settings.signal_options, seeds, 0,
                                  settings.workers, &progress)
                      : run_distributed(module, client, batch.source, FsOrT, methodSel, settings.signal_options, seeds,
                                        settings.workers, progress, batch.dask);
    progress.close();
    return results;
}

// The promise about randomness rests on kSiftaMany drawing the seeds before it splits the work; a
// change to either needs the other changed too.
const HelpLine kSiftaMany_help[] = {
    {4, "对一批信号逐一进行分解，每个信号的结果与对它调用 kSifta 的结果相同。"},
    {4, ""},
    {4, "参数:"},
    {4, "- signals: 一批信号：二维数组(每行一个信号)、一维数组的序列(长度可以不同)，或按行分块的 Dask 数组。"},
    {4, "- FsOrT: 采样频率或采样时间向量，对每个信号相同，含义同 kSifta。"},
    {4, "- methodSel: 选择的分解方法,可选值为'EMD','EEMD','CEEMD','CEEMDAN','ICEEMDAN','EWT','VMD'。"},
    {4, "- options: 一个包含分解方法特定选项的字典，含义同 kSifta；另有批处理自己的选项:"},
    {16, "- 'workers': 本机并行分解的线程数,默认为全部核心。"},
    {16, "- 'progress': 是否显示进度条(tqdm),默认在预计耗时超过几秒且 stderr 为终端或 notebook 时显示。"},
    {16, "- 'client': 一个 dask.distributed.Client,设置后信号分块发送到集群的各个 worker 上分解。"},
    {16, "  signals 为 Dask 数组时,未设置 'client' 则使用默认的 Client(若有)。"},
    {4, "返回值:"},
    {4, "- 一个列表，按输入顺序，每个信号一个 (imf, elapsedTime, reconError)。"},
    {4, "随机性: 分解之前先从 numpy 的全局随机数生成器为每个信号依次抽取一个种子，信号 i 的结果等于"},
    {6, "np.random.seed(种子 i) 之后调用 kSifta 的结果。因此 np.random.seed 可以重复一批结果，"},
    {6, "结果与分块方式和 worker 数无关；全局生成器除抽取种子外不受影响。"},
    {4, "Ctrl-C 在 1 秒内停止整批分解。"},
};

const HelpLine blank_line[] = {{0, ""}};

}  // namespace

}  // namespace sifta::batch

namespace sifta {

// The parameters stand in the order in which kSiftaMany unpacks its four arguments; only options
// may be left out, and then arrives as None.
const Function kSiftaMany_function{
    names::kSiftaMany,
    {names::signals, names::FsOrT, names::methodSel, {names::options, Default::none_object}},
    batch::kSiftaMany,
    help_text(batch::kSiftaMany_help, page_links, batch::blank_line, MadeLines{kSiftaMany_options_help})};

}  // namespace sifta
