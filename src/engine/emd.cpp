#include "engine/emd.hpp"

#include "engine/dispatch.hpp"
#include "engine/extrema.hpp"
#include "engine/mirror.hpp"
#include "engine/parabol.hpp"
#include "engine/spline.hpp"
#include "engine/sums.hpp"

#include <algorithm>
#include <cmath>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace sifta::engine {
namespace {

// v rounded to float32, as a float32 array holds it.
double as_float32(double v) { return static_cast<float>(v); }

}  // namespace

struct Emd::Workspace {
    explicit Workspace(const EmdOptions& options) : options(options), envelopes(options.spline_kind, options.single) {}

    EmdOptions options;
    std::size_t n = 0;
    const double* signal = nullptr;
    const double* times = nullptr;    // of 'parabol' detection
    LongVector<double> imf, imf_old;  // the mode being sifted, before and after one sift
    LongVector<float> single_imf;     // with options.single: imf as the float32 array it is
    Extrema extrema;
    Vertices vertices;
    Knots upper_knots, lower_knots;
    Envelopes envelopes;
    Progress progress;  // of decompose()

    void run(const StopFlag& stop, Decomposition& out);
    // Sifts the next imf of `p` into `imf`. False when `p` finished without
    // one to keep.
    bool next_imf(Progress& p, const StopFlag& stop);

    bool parabol() const { return options.extrema_detection == ExtremaDetection::parabol; }
    Samples samples() const { return Samples{n, parabol() ? times : nullptr}; }
    // The extrema of imf, their count.
    long find(unsigned threads);
    // One sift: imf minus the mean of its envelopes (extrema of imf given).
    // Returns whether every maximum knot is >= 0 and every minimum knot <= 0.
    // Sets extrema_sifted: whether it found the new imf's extrema too, which
    // it may where `then_find` (the next step finds them).
    bool sift(unsigned threads, bool then_find);
    bool extrema_sifted = false;
    bool check_imf() const;
    bool check_single_imf() const;
    // Whether the decomposition ends once imf joins the sum of the imfs.
    bool end_condition(const double* sum_of_imfs) const;
    // A long record's workspace follows its need down: each mode has about
    // half the extrema of the one before, so its lists keep their room for
    // the next mode and give back what the last one left unused; once the
    // decomposition is finished nothing is kept.
    void give_back(bool finished);
    // Room in huge pages for the most extrema and knots a mode of a long
    // record can have, untouched beyond what it has: no list grows by copying.
    void make_room();
    std::size_t zero_crossings() const;
};

namespace {

template <class Vector>
bool close_to_zero(const Vector& x) {
    for (double v : x)
        if (!(std::fabs(v) <= 1e-8)) return false;
    return true;
}

void begin(const double* signal, std::size_t n, long max_imf, Progress& p, const double* times = nullptr) {
    if (n < 2) throw std::invalid_argument("EMD needs at least 2 samples");
    p.signal = signal;
    p.times = times;
    p.n = n;
    p.max_imf = max_imf > 0 ? std::min(max_imf, imf_cap(n)) : imf_cap(n);
    p.sum_of_imfs.assign(n, 0.0);
    p.residue.clear();
    p.imf_count = 0;
    p.extrema_count = -1;
    p.finished = false;
    p.residue_given = false;
    p.rows_given = 0;
    p.pace = Pace();
}

// From this length on the workspace gives memory back as a decomposition
// goes; below it an allocation would cost more than the memory is worth.
constexpr std::size_t long_record = std::size_t{1} << 16;

template <class Vector>
void release(Vector& v) {
    Vector().swap(v);
}

// out[i] = a[i] - b[i], rounded to float32 for a float32 signal.
SIFTA_HOT_LOOPS void subtract(const double* a, const double* b, std::size_t n, bool single, double* out) {
    if (single)
        for (std::size_t i = 0; i < n; ++i) out[i] = as_float32(a[i] - b[i]);
    else
        for (std::size_t i = 0; i < n; ++i) out[i] = a[i] - b[i];
}

// Whether every maximum knot is >= 0 and every minimum knot <= 0, counted
// without a branch so that the loops vectorise.
SIFTA_HOT_LOOPS bool on_their_sides(const Knots& upper, const Knots& lower) {
    std::size_t wrong_side = 0;
    for (double v : upper.value) wrong_side += v < 0;
    for (double v : lower.value) wrong_side += v > 0;
    return wrong_side == 0;
}

void residue_of(const Progress& p, std::vector<double>& residue) {
    residue.resize(p.n);
    subtract(p.signal, p.sum_of_imfs.data(), p.n, false, residue.data());
}

// The residue written over the sum of the imfs, which is not needed after it;
// the sum takes the residue's old room (none on a first decomposition), which
// the next one on this progress fills again.
void take_residue(Progress& p) {
    subtract(p.signal, p.sum_of_imfs.data(), p.n, false, p.sum_of_imfs.data());
    p.residue.swap(p.sum_of_imfs);
}

}  // namespace

long imf_cap(std::size_t n) { return static_cast<long>(std::log2(static_cast<double>(n)) + 5); }

// With a float32 signal each step here is numpy's float32 arithmetic on the
// mode, so it runs on the mode as floats.
long Emd::Workspace::find(unsigned threads) {
    if (options.single) single_imf.assign(imf.begin(), imf.end());
    if (!parabol()) {
        if (options.single)
            find_extrema(single_imf.data(), n, extrema, threads);
        else
            find_extrema(imf.data(), n, extrema, threads);
        return static_cast<long>(extrema.count());
    }
    if (options.single)
        find_vertices(single_imf.data(), samples(), vertices);
    else
        find_vertices(imf.data(), samples(), vertices);
    return static_cast<long>(vertices.count());
}

std::size_t Emd::Workspace::zero_crossings() const {
    if (!parabol()) return extrema.zero_crossings;  // counted in the pass that found the extrema
    return options.single ? count_zero_crossings(single_imf.data(), n) : count_zero_crossings(imf.data(), n);
}

// The sift throws (an envelope that cannot be built), so only its loops are
// compiled in clones (see dispatch.hpp).
bool Emd::Workspace::sift(unsigned threads, bool then_find) {
    if (parabol() && options.single)
        mirror_vertices(single_imf.data(), samples(), vertices, options.nbsym, upper_knots, lower_knots);
    else if (parabol())
        mirror_vertices(imf.data(), samples(), vertices, options.nbsym, upper_knots, lower_knots);
    else
        mirror_ends(imf.data(), n, extrema, options.nbsym, upper_knots, lower_knots);
    // Only the default rule compares the mode with the one before the sift:
    // the fixed ones sift it in place, on one thread with its 'simple'
    // extrema found as it is written.
    extrema_sifted = false;
    if ((options.FIXE || options.FIXE_H) && then_find && threads == 1 && !parabol()) {
        extrema_sifted = envelopes.sift_and_find(upper_knots, lower_knots, samples(), imf.data(), extrema);
    } else if (options.FIXE || options.FIXE_H) {
        envelopes.subtract_mean(upper_knots, lower_knots, samples(), imf.data(), imf.data(), threads);
    } else {
        imf_old.swap(imf);
        imf.resize(n);
        envelopes.subtract_mean(upper_knots, lower_knots, samples(), imf_old.data(), imf.data(), threads);
    }
    return on_their_sides(upper_knots, lower_knots);
}

// The proto-mode has converged when one sift changed it little: scaled
// variance, relative change or energy ratio below their thresholds.
SIFTA_HOT_LOOPS bool Emd::Workspace::check_imf() const {
    if (options.single) return check_single_imf();
    const double* now = imf.data();
    const double* old = imf_old.data();
    if (numpy_sum([now](std::size_t i) { return now[i] * now[i]; }, n) < 1e-10) return false;
    const double change = numpy_sum(
        [now, old](std::size_t i) {
            const double d = now[i] - old[i];
            return d * d;
        },
        n);
    const double svar = change / range_of(old, n);
    if (svar < options.svar_thr) return true;
    const double relative = numpy_sum(
        [now, old](std::size_t i) {
            const double r = (now[i] - old[i]) / now[i];
            return r * r;
        },
        n);
    if (relative < options.std_thr) return true;
    const double energy_ratio = change / numpy_sum([old](std::size_t i) { return old[i] * old[i]; }, n);
    return energy_ratio < options.energy_ratio_thr;
}

// The same tests in numpy's float32 arithmetic, the thresholds rounded to
// float32 as numpy compares a float32 with a Python float.
bool Emd::Workspace::check_single_imf() const {
    const double* now = imf.data();
    const double* old = imf_old.data();
    auto f = [](double v) { return static_cast<float>(v); };
    auto square = [&f](float v) { return v * v; };
    if (numpy_sum<float>([&](std::size_t i) { return square(f(now[i])); }, n) < f(1e-10)) return false;
    const float change = numpy_sum<float>([&](std::size_t i) { return square(f(now[i]) - f(old[i])); }, n);
    float largest = f(old[0]), smallest = largest;
    for (std::size_t i = 1; i < n; ++i) {
        largest = f(old[i]) > largest ? f(old[i]) : largest;
        smallest = f(old[i]) < smallest ? f(old[i]) : smallest;
    }
    if (change / (largest - smallest) < f(options.svar_thr)) return true;
    const float relative = numpy_sum<float>([&](std::size_t i) { return square((f(now[i]) - f(old[i])) / f(now[i])); }, n);
    if (relative < f(options.std_thr)) return true;
    const float energy = numpy_sum<float>([&](std::size_t i) { return square(f(old[i])); }, n);
    return change / energy < f(options.energy_ratio_thr);
}

// The decomposition is done when what is left is small in range or in sum.
SIFTA_HOT_LOOPS bool Emd::Workspace::end_condition(const double* sum_of_imfs) const {
    const double* s = signal;
    const double* acc = sum_of_imfs;
    const double* mode = imf.data();
    auto left = [s, acc, mode](std::size_t i) { return s[i] - (acc[i] + mode[i]); };
    if (range_of_terms(left, n) < options.range_thr) return true;  // NaN: not small
    const double sum = numpy_sum([&left](std::size_t i) { return std::fabs(left(i)); }, n);
    return sum < options.total_power_thr;
}

void Emd::Workspace::give_back(bool finished) {
    if (n < long_record) return;
    if (!finished) {
        // Kept for the next mode, which fills what it needs of them again
        // without a page fault; only what this one left unused goes back.
        for (auto* v : {&extrema.maxima, &extrema.minima, &vertices.kept}) release_unused(*v);
        for (Knots* knots : {&upper_knots, &lower_knots, &vertices.maxima, &vertices.minima}) {
            release_unused(knots->t);
            release_unused(knots->value);
        }
        envelopes.release_unused();
        return;
    }
    extrema = Extrema();
    vertices = Vertices();
    upper_knots = Knots();
    lower_knots = Knots();
    envelopes = Envelopes(options.spline_kind, options.single);
    release(imf);
    release(imf_old);
#ifdef __GLIBC__
    // Once a block of this size has been freed, glibc serves the next ones
    // from its heap and keeps what they free there: handed back, the pages
    // are the system's again.
    malloc_trim(0);
#endif
}

void Emd::Workspace::make_room() {
    if (n < long_record) return;
    const std::size_t most = n / 2 + 2;  // extrema of one kind
    room_in_huge_pages(extrema.maxima, most);
    room_in_huge_pages(extrema.minima, most);
    for (Knots* knots : {&upper_knots, &lower_knots}) {
        room_in_huge_pages(knots->t, most + 2 * static_cast<std::size_t>(options.nbsym));
        room_in_huge_pages(knots->value, most + 2 * static_cast<std::size_t>(options.nbsym));
    }
}

bool Emd::Workspace::next_imf(Progress& p, const StopFlag& stop) {
    if (p.finished) return false;
    const EmdOptions& o = options;
    signal = p.signal;
    times = p.times;
    n = p.n;
    make_room();
    imf.resize(n);
    subtract(signal, p.sum_of_imfs.data(), n, o.single, imf.data());
    bool trend = false;          // too few extrema to sift: the decomposition ends here
    bool extrema_known = false;  // extrema of the current imf already found
    long iteration = 0;
    long proto_count = 0;  // consecutive sifts with as many zero crossings as extrema (FIXE_H)
    const unsigned threads =
        n >= split_length ? static_cast<unsigned>(std::min<std::size_t>(p.threads, n / samples_per_thread)) : 1;
    while (true) {
        ++iteration;
        if (iteration >= o.MAX_ITERATION) break;
        p.pace.step(stop, n);
        if (!extrema_known) p.extrema_count = find(threads);
        if (p.extrema_count <= 2) {  // a trend: nothing left to sift
            trend = true;
            break;
        }
        // Under FIXE a mode's last sift, and one that MAX_ITERATION makes
        // the last, are not followed by a search for extrema: the count
        // the mode ends with is that of the extrema the sift started from.
        const bool signs = sift(threads, !o.FIXE || (iteration < o.FIXE && iteration + 1 < o.MAX_ITERATION));
        extrema_known = extrema_sifted;
        if (extrema_known) p.extrema_count = static_cast<long>(extrema.count());
        if (o.FIXE) {
            if (iteration >= o.FIXE) break;
            continue;
        }
        if (!extrema_known) p.extrema_count = find(threads);
        extrema_known = true;
        // As many zero crossings as extrema, give or take one.
        auto balanced = [&] {
            const long crossings = static_cast<long>(zero_crossings());
            return std::labs(p.extrema_count - crossings) < 2;
        };
        if (o.FIXE_H) {
            if (iteration == 1) continue;
            proto_count = balanced() ? proto_count + 1 : 0;
            if (proto_count >= o.FIXE_H) break;
            continue;
        }
        if (signs && balanced() && check_imf()) break;
    }
    ++p.imf_count;
    give_back(false);
    p.finished = trend || end_condition(p.sum_of_imfs.data()) || p.imf_count == p.max_imf;
    // A last row sifted from 2 or fewer extrema is the trend, left in the residue.
    if (p.finished && p.extrema_count <= 2) return false;
    add_to(p.sum_of_imfs.data(), imf.data(), n);
    return true;
}

void Emd::Workspace::run(const StopFlag& stop, Decomposition& out) {
    out.imfs.length = n;
    out.imfs.clear();
    while (next_imf(progress, stop)) out.imfs.append(imf.data());
    residue_of(progress, out.residue);
    out.residue_is_row = !close_to_zero(out.residue);
}

Emd::Emd(const EmdOptions& options) : work(std::make_unique<Workspace>(options)) {
    if (options.nbsym < 1) throw std::invalid_argument("nbsym must be at least 1");
}
Emd::~Emd() = default;
Emd::Emd(Emd&&) noexcept = default;
Emd& Emd::operator=(Emd&&) noexcept = default;

const EmdOptions& Emd::options() const { return work->options; }

void Emd::set_options(const EmdOptions& options) {
    if (options.nbsym < 1) throw std::invalid_argument("nbsym must be at least 1");
    Workspace& w = *work;
    if (options.spline_kind != w.options.spline_kind || options.single != w.options.single)
        w.envelopes = Envelopes(options.spline_kind, options.single);
    w.options = options;
}

namespace {

// The decomposer that ThreadEmd lends out on this thread, and whether it is lent.
struct Lent {
    std::unique_ptr<Emd> emd;
    bool out = false;
};
thread_local Lent lent;

}  // namespace

ThreadEmd::ThreadEmd(const EmdOptions& options, std::size_t n) {
    if (lent.out || n > reused_length) {
        own = std::make_unique<Emd>(options);
        emd = own.get();
        return;
    }
    if (lent.emd)
        lent.emd->set_options(options);
    else
        lent.emd = std::make_unique<Emd>(options);
    lent.out = true;
    emd = lent.emd.get();
}

ThreadEmd::~ThreadEmd() {
    if (!own) lent.out = false;
}

void Emd::decompose(const double* signal, std::size_t n, long max_imf, const StopFlag& stop, Decomposition& out,
                    const double* times) {
    Workspace& w = *work;
    begin(signal, n, max_imf, w.progress, times);
    w.n = n;
    w.run(stop, out);
}

Decomposition Emd::decompose(const double* signal, std::size_t n, long max_imf, const StopFlag& stop) {
    Decomposition out;
    decompose(signal, n, max_imf, stop, out);
    return out;
}

void Emd::start(const double* signal, std::size_t n, long max_imf, Progress& progress, const double* times) const {
    begin(signal, n, max_imf, progress, times);
}

bool Emd::next_row(Progress& p, const StopFlag& stop, double* row) {
    Workspace& w = *work;
    if (!p.finished) {
        const bool sifted = w.next_imf(p, stop);
        if (sifted) std::copy(w.imf.begin(), w.imf.end(), row);
        if (p.finished) {  // from here on only the residue is needed
            w.give_back(true);
            take_residue(p);
        }
        if (sifted) {
            ++p.rows_given;
            return true;
        }
    }
    if (p.residue_given || close_to_zero(p.residue)) return false;
    std::copy(p.residue.begin(), p.residue.end(), row);
    p.residue_given = true;
    ++p.rows_given;
    return true;
}

Stack Emd::decompose_stacked(const double* signal, std::size_t n, long max_imf, const StopFlag& stop,
                             const double* times, unsigned threads) {
    Progress p;
    start(signal, n, max_imf, p, times);
    p.threads = threads;
    Stack out{Rows(n)};
    out.rows.values.reserve(static_cast<std::size_t>(p.max_imf + 1) * n);
    if (n >= long_record) advise_huge_pages(out.rows.values.data(), out.rows.values.capacity() * sizeof(double));
    while (!p.residue_given) {
        out.rows.append_zeros();
        if (!next_row(p, stop, out.rows.row(out.rows.count() - 1))) break;
    }
    out.residue_is_row = p.residue_given;
    if (!out.residue_is_row) std::copy(p.residue.begin(), p.residue.end(), out.rows.row(out.rows.count() - 1));
    // A long record's unused room was never touched and costs no memory; a
    // short one's may be heap memory in use before, so the rows move once
    // into a block of their own size (a batch holds many).
    if (n < long_record) out.rows.values.shrink_to_fit();
    return out;
}

Rows Stack::take_rows() && {
    if (!residue_is_row) rows.drop_last();
    return std::move(rows);
}

Rows Decomposition::rows() const {
    Rows all(imfs.length);
    all.values.reserve(imfs.values.size() + (residue_is_row ? residue.size() : 0));
    all.values.assign(imfs.values.begin(), imfs.values.end());
    if (residue_is_row) all.append(residue.data());
    return all;
}

Rows Decomposition::modes_without_trend() const {
    Rows modes = imfs;
    if (!residue_is_row && modes.count() > 0) modes.drop_last();
    return modes;
}

std::vector<double> Decomposition::trend() const {
    if (residue_is_row || imfs.count() == 0) return residue;
    const double* last = imfs.row(imfs.count() - 1);
    return std::vector<double>(last, last + imfs.length);
}

}  // namespace sifta::engine
