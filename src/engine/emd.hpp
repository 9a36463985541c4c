// Empirical mode decomposition, decision for decision as PyEMD's EMD, with
// each of its spline kinds and extrema detections.
#pragma once

#include "engine/long_buffer.hpp"
#include "engine/rows.hpp"
#include "engine/spline.hpp"
#include "engine/stop.hpp"

#include <cstddef>
#include <memory>
#include <vector>

namespace sifta::engine {

// PyEMD's extrema_detection values.
enum class ExtremaDetection { simple, parabol };

// The constructor options of PyEMD's EMD, same names and defaults.
struct EmdOptions {
    SplineKind spline_kind = SplineKind::cubic;
    ExtremaDetection extrema_detection = ExtremaDetection::simple;
    // A float32 signal, sifted as PyEMD sifts one (its DTYPE follows the
    // signal): the mode in float32, its extrema and stop tests in float32
    // arithmetic, the envelopes and the sums of the modes in float64.
    bool single = false;
    double std_thr = 0.2;
    double svar_thr = 0.001;
    double energy_ratio_thr = 0.2;
    double total_power_thr = 0.005;
    double range_thr = 0.001;
    int nbsym = 2;
    long FIXE = 0;
    long FIXE_H = 0;
    long MAX_ITERATION = 1000;
};

// One decomposition. rows() is what PyEMD's emd() returns; imfs and residue
// are what its get_imfs_and_residue() returns.
struct Decomposition {
    Rows imfs;
    std::vector<double> residue;  // S minus the sum of the imfs
    bool residue_is_row = false;  // residue not all close to zero: appended as the last row

    Rows rows() const;
    // The count, the first and the last of rows() without a copy; the
    // first and the last are the residue when rows() has none.
    std::size_t row_count() const { return imfs.count() + (residue_is_row ? 1 : 0); }
    const double* first_row() const { return imfs.count() > 0 ? imfs.row(0) : residue.data(); }
    const double* last_row() const {
        return residue_is_row || imfs.count() == 0 ? residue.data() : imfs.row(imfs.count() - 1);
    }
    // PyEMD's get_imfs_and_trend(): the trend is the residue when it is a row,
    // else the last imf (which is then left out of the modes).
    Rows modes_without_trend() const;
    std::vector<double> trend() const;
};

// A whole decomposition in one stack of rows: the imfs, then the residue,
// whether or not rows() keeps it.
struct Stack {
    Rows rows;
    bool residue_is_row = false;

    std::size_t imf_count() const { return rows.count() - 1; }
    // What Decomposition::rows() holds, without a copy.
    Rows take_rows() &&;
};

// The most imfs any decomposition of n samples sifts, whatever its max_imf:
// int(log2(n) + 5). Each imf holds about half the extrema of the one before,
// so no signal of n samples has more modes; the cap keeps rounding noise (a
// tiny oscillation on a huge offset) from being split into new rows forever.
long imf_cap(std::size_t n);

// A decomposition in progress, advanced one row at a time by Emd::next_row:
// all it keeps between rows is what the earlier modes add up to.
struct Progress {
    const double* signal = nullptr;
    const double* times = nullptr;  // of 'parabol' detection; nullptr: 0..n-1
    std::size_t n = 0;
    long max_imf = 0;
    LongVector<double> sum_of_imfs;  // np.sum(IMF, axis=0), row after row
    LongVector<double> residue;      // once finished: S minus the sum of the imfs, in the sum's room
    long imf_count = 0;
    long extrema_count = -1;
    bool finished = false;
    bool residue_given = false;
    std::size_t rows_given = 0;  // rows handed out so far
    Pace pace;                   // of the stop flag, at each sift
    unsigned threads = 1;        // that each sift of a long record runs on
};

// A reusable decomposer: its working buffers live as long as it does, so one
// instance per thread sifts without allocating. Not shared between threads.
class Emd {
public:
    explicit Emd(const EmdOptions& options = {});
    ~Emd();
    Emd(Emd&&) noexcept;
    Emd& operator=(Emd&&) noexcept;

    const EmdOptions& options() const;
    // Sifts with other options from here on, keeping the buffers.
    void set_options(const EmdOptions& options);

    // max_imf <= 0: no limit but imf_cap(n) (PyEMD's -1 and 0). `times`: the
    // sample times that 'parabol' detection reads (normalised to start at 0
    // with a smallest step of 1), nullptr for 0..n-1. Throws std::invalid_argument
    // for fewer than 2 samples, std::domain_error when an envelope cannot be
    // built from finite values (PyEMD: scipy's ValueError), Stopped when
    // `stop` is set.
    void decompose(const double* signal, std::size_t n, long max_imf, const StopFlag& stop, Decomposition& out,
                   const double* times = nullptr);
    Decomposition decompose(const double* signal, std::size_t n, long max_imf, const StopFlag& stop);
    // The same decomposition written once, row by row, into room reserved
    // for the most rows it can have: a long record's rows are never copied
    // or moved (the room past the last is never touched) and its working
    // memory is given back as its modes need less. A record of split_length
    // samples or more is sifted on up to `threads` threads, the calling
    // thread among them, each with samples_per_thread at least (shorter parts
    // gain less than handing them out costs, above all on a busy machine):
    // the same bits as on one.
    static constexpr std::size_t split_length = std::size_t{1} << 19;
    static constexpr std::size_t samples_per_thread = std::size_t{1} << 17;
    Stack decompose_stacked(const double* signal, std::size_t n, long max_imf, const StopFlag& stop,
                            const double* times = nullptr, unsigned threads = 1);

    // The same decomposition handed out row by row, in the order of
    // Decomposition::rows(), for a caller that needs each row only once.
    // next_row writes the next row into `row` (n values) or returns false
    // when there is none left. The signal must outlive the progress.
    void start(const double* signal, std::size_t n, long max_imf, Progress& progress, const double* times = nullptr) const;
    bool next_row(Progress& progress, const StopFlag& stop, double* row);

    struct Workspace;

private:
    std::unique_ptr<Workspace> work;
};

// This thread's decomposer, set to `options` for the life of the object: its
// buffers stay from one call to the next, so that a record of up to
// reused_length samples is decomposed without allocating once the thread has
// sifted one as long. A longer record, or a call made while the thread's
// decomposer is at work (by a signal handler that the engine's watch runs on
// this thread), gets a decomposer of its own.
class ThreadEmd {
public:
    static constexpr std::size_t reused_length = std::size_t{1} << 14;

    ThreadEmd(const EmdOptions& options, std::size_t n);
    ~ThreadEmd();
    ThreadEmd(const ThreadEmd&) = delete;
    ThreadEmd& operator=(const ThreadEmd&) = delete;

    Emd& operator*() { return *emd; }
    Emd* operator->() { return emd; }

private:
    std::unique_ptr<Emd> own;
    Emd* emd = nullptr;
};

}  // namespace sifta::engine
