#include "engine/spline.hpp"

#include "engine/bspline.hpp"
#include "engine/dispatch.hpp"
#include "engine/extrema.hpp"
#include "engine/slopes.hpp"
#include "engine/sums.hpp"
#include "engine/thread_pool.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace sifta::engine {
namespace {

// Two doubles in the lanes of one vector register: the two envelopes'
// substitution steps, each lane its IEEE operations as on one double.
using Lanes = double __attribute__((vector_size(16)));

// The power-form coefficients of a Hermite piece, its cube's and its
// square's, from the slopes s0, s1 at its ends, its secant and its width.
template <class T>
void coefficients(T s0, T s1, T slope, T dx, T& cube, T& square) {
    const T t = (s0 + s1 - 2 * slope) / dx;
    cube = t / dx;
    square = (slope - s0) / dx - t;
}

// A Hermite piece at h past its start, its coefficients from the cube's down.
SIFTA_INLINE double power_form(double c0, double c1, double c2, double c3, double h) {
    const double h2 = h * h;
    return 0.0 + c3 + c2 * h + c1 * h2 + c0 * (h2 * h);
}

// LAPACK's gtsv, one row at a time: solves the cubic's tridiagonal system
// (dl, d, du) s = b in place of b, rows interchanged where the sub-diagonal
// entry is the larger. Each row waits on the one before it; the values that
// chain them stay in registers (pivot, right-hand side, last two solutions):
// the solvers take a Gtsv by value, and it holds the arrays by pointer, so
// that no store into them can change it.
struct Gtsv {
    double *dl, *d, *du, *b;
    const double *dx, *slope;
    std::size_t n;
    double pivot = 0, rhs = 0;   // d[i] and b[i] of the row being eliminated
    double next = 0, after = 0;  // s[i+1] and s[i+2] during substitution
    bool singular = false;       // a zero pivot: the solution is not finite

    explicit Gtsv(SplineSystem& sys)
        : dl(sys.lower.data()),
          d(sys.diagonal.data()),
          du(sys.upper.data()),
          b(sys.rhs.data()),
          dx(sys.dx.data()),
          slope(sys.slope.data()),
          n(sys.diagonal.size()) {}

    SIFTA_INLINE void start() {
        pivot = d[0];
        rhs = b[0];
    }

    // Inner row j of the system (set_up gives the end rows), built as
    // elimination reaches it: that work fills the wait of its chain.
    SIFTA_INLINE void build(std::size_t j) {
        const double h0 = dx[j - 1], h1 = dx[j];
        d[j] = 2 * (h0 + h1);
        du[j] = h0;
        dl[j - 1] = h1;
        b[j] = 3 * (h1 * slope[j - 1] + h0 * slope[j]);
    }

    // Elimination of the sub-diagonal entry of row i + 1.
    SIFTA_INLINE void eliminate(std::size_t i) {
        const bool last = i + 2 == n;
        if (!last) build(i + 1);
        d[i] = pivot;
        b[i] = rhs;
        if (std::fabs(pivot) >= std::fabs(dl[i])) {
            singular |= pivot == 0;
            const double fact = dl[i] / pivot;
            pivot = d[i + 1] - fact * du[i];
            rhs = b[i + 1] - fact * rhs;
            if (!last) dl[i] = 0;
            return;
        }
        const double fact = d[i] / dl[i];
        d[i] = dl[i];
        const double temp = d[i + 1];
        d[i + 1] = du[i] - fact * temp;
        if (!last) {
            dl[i] = du[i + 1];
            du[i + 1] = -fact * dl[i];
        }
        du[i] = temp;
        const double t = b[i];
        b[i] = b[i + 1];
        b[i + 1] = t - fact * b[i + 1];
        pivot = d[i + 1];
        rhs = b[i + 1];
    }

    SIFTA_INLINE void substitute_last_two() {
        d[n - 1] = pivot;
        singular |= pivot == 0;
        after = b[n - 1] = rhs / pivot;
        next = b[n - 2] = (b[n - 2] - du[n - 2] * after) / d[n - 2];
    }

    SIFTA_INLINE void substitute(std::size_t i) {
        const double s = (b[i] - du[i] * next - dl[i] * after) / d[i];
        b[i] = s;
        after = next;
        next = s;
    }
};

// Each piece is written as soon as its slopes are known: that work fills
// the wait of the substitution chain. False for a singular system, which
// the caller reports: an exception thrown inside a function compiled in
// clones ends the program (GCC takes the clones for nothrow).
template <class Write>
SIFTA_HOT_LOOPS bool gtsv(Gtsv g, const Write& write) {
    g.start();
    for (std::size_t i = 0; i + 1 < g.n; ++i) g.eliminate(i);
    g.substitute_last_two();
    write(g.n - 2);
    for (std::size_t i = g.n - 2; i-- > 0;) {
        g.substitute(i);
        write(i);
    }
    return !g.singular;
}

// Both envelopes' systems, step by step in turn: each step waits on the one
// before it (a division), so two independent chains run in the time of one.
// After each step both envelopes are final from the first samples of the
// pieces just written on: step(i, k) is told their indices.
template <class WriteP, class WriteQ, class Step>
SIFTA_HOT_LOOPS bool gtsv_pair(Gtsv p, Gtsv q, const WriteP& write_p, const WriteQ& write_q, const Step& step) {
    const std::size_t rows = std::max(p.n, q.n);
    p.start();
    q.start();
    for (std::size_t i = 0; i + 1 < rows; ++i) {
        if (i + 1 < p.n) p.eliminate(i);
        if (i + 1 < q.n) q.eliminate(i);
    }
    p.substitute_last_two();
    q.substitute_last_two();
    write_p(p.n - 2);
    write_q(q.n - 2);
    // Rows of both systems: one step of each in the two lanes, and their
    // pieces' coefficients too, so that the divisions of both go in one.
    const std::size_t both = std::min(p.n, q.n);
    Lanes next{p.next, q.next}, after{p.after, q.after};
    for (std::size_t j = 3; j <= both; ++j) {
        const std::size_t i = p.n - j, k = q.n - j;
        const Lanes b{p.b[i], q.b[k]}, du{p.du[i], q.du[k]}, dl{p.dl[i], q.dl[k]}, d{p.d[i], q.d[k]};
        const Lanes s = (b - du * next - dl * after) / d;
        p.b[i] = s[0];
        q.b[k] = s[1];
        after = next;
        next = s;
        Lanes cube, square;
        coefficients(next, after, Lanes{p.slope[i], q.slope[k]}, Lanes{p.dx[i], q.dx[k]}, cube, square);
        write_p(i, cube[0], square[0]);
        write_q(k, cube[1], square[1]);
        step(i, k);
    }
    // The rest of the larger system alone.
    p.next = next[0];
    p.after = after[0];
    q.next = next[1];
    q.after = after[1];
    for (std::size_t j = both + 1; j <= p.n; ++j) {
        p.substitute(p.n - j);
        write_p(p.n - j);
    }
    for (std::size_t j = both + 1; j <= q.n; ++j) {
        q.substitute(q.n - j);
        write_q(q.n - j);
    }
    return !p.singular && !q.singular;
}

// The knot spacing and secants, and the end rows of the not-a-knot
// system (Gtsv builds the inner ones).
SIFTA_HOT_LOOPS void set_up(SplineSystem& sys, const Knots& knots) {
    std::vector<double>&dx = sys.dx, &slope = sys.slope, &lower = sys.lower;
    std::vector<double>&diagonal = sys.diagonal, &upper = sys.upper, &rhs = sys.rhs;
    const std::vector<double>& x = knots.t;
    const std::vector<double>& y = knots.value;
    const std::size_t n = x.size();
    // Every value is written below or by Gtsv: the old ones need not move.
    for (std::vector<double>* v : {&dx, &slope, &lower, &diagonal, &upper, &rhs}) room_in_huge_pages(*v, n);
    dx.resize(n - 1);
    slope.resize(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        dx[i] = x[i + 1] - x[i];
        slope[i] = (y[i + 1] - y[i]) / dx[i];
    }
    diagonal.resize(n);
    upper.resize(n - 1);
    lower.resize(n - 1);
    rhs.resize(n);
    // Not-a-knot: the third derivative is continuous at the second and the
    // second-to-last knot.
    const double start = x[2] - x[0];
    diagonal[0] = dx[1];
    upper[0] = start;
    rhs[0] = ((dx[0] + 2 * start) * dx[1] * slope[0] + dx[0] * dx[0] * slope[1]) / start;
    const double end = x[n - 1] - x[n - 3];
    diagonal[n - 1] = dx[n - 3];
    lower[n - 2] = end;
    rhs[n - 1] = (dx[n - 2] * dx[n - 2] * slope[n - 3] + (2 * end + dx[n - 2]) * dx[n - 3] * slope[n - 2]) / end;
}

// The first sample of each piece: at or after its knot, for the end of the
// last piece after the last knot; in [0, n]. Knots and samples ascend, so
// one walk through both finds them.
SIFTA_HOT_LOOPS void place(const Knots& knots, const Samples& at, std::vector<std::size_t>& first) {
    const std::vector<double>& x = knots.t;
    const std::size_t last = x.size() - 1;
    room_in_huge_pages(first, x.size());
    first.resize(x.size());
    if (at.times) {
        std::size_t sample = 0;
        for (std::size_t k = 0; k < last; ++k) {
            while (sample < at.n && at.times[sample] < x[k]) ++sample;
            first[k] = sample;
        }
        while (sample < at.n && at.times[sample] <= x[last]) ++sample;
        first[last] = sample;
        return;
    }
    // Through a signed integer, which one instruction converts to.
    auto sample = [n = static_cast<double>(at.n)](double first) {
        return static_cast<std::size_t>(static_cast<long>(std::clamp(first, 0.0, n)));
    };
    for (std::size_t k = 0; k < last; ++k) first[k] = sample(std::ceil(x[k]));
    first[last] = sample(std::floor(x[last]) + 1);
}

// The offset of an envelope written whole.
struct Whole {
    constexpr operator std::size_t() const { return 0; }
};

// Writes piece i of a Hermite spline, the samples in [x[i], x[i+1]) (the
// last piece also x[i+1]), as soon as the slopes at both its knots are
// known. Pieces are written last to first, so that a piece is written in
// whole blocks of samples ending at its end: the samples of a block before
// its start belong to earlier pieces, which overwrite them. Pieces of noise
// are a few samples long, and a block of fixed length costs no branch on
// that length. out[k - offset] holds sample k.
template <class Offset = Whole>
class Pieces {
public:
    static constexpr std::size_t block = 4;

    Pieces(const SplineSystem& sys, const Knots& knots, const Samples& at, double* out, Offset offset = {})
        : pieces(knots.size() - 1),
          s(sys.rhs.data()),
          dx(sys.dx.data()),
          slope(sys.slope.data()),
          first(sys.first.data()),
          x(knots.t.data()),
          y(knots.value.data()),
          times(at.times),
          out(out),
          offset(offset) {}

    // From here on only the samples [lo, hi) are written, the pieces that
    // reach into them last to first: a range apart from the others.
    void within(std::size_t from, std::size_t to) {
        lo = from;
        hi = to;
    }

    // Every piece that reaches into [lo, hi), last to first.
    SIFTA_INLINE void write_within() const {
        const std::size_t* end = first + pieces + 1;
        std::size_t i = std::min<std::size_t>(std::upper_bound(first, end, hi - 1) - first, pieces);
        const std::size_t start = std::upper_bound(first, end, lo) - first - 1;
        while (i-- > start) (*this)(i);
    }

    SIFTA_INLINE void operator()(std::size_t i) const {
        double cube, square;
        coefficients(s[i], s[i + 1], slope[i], dx[i], cube, square);
        (*this)(i, cube, square);
    }

    // Piece i, its coefficients known.
    SIFTA_INLINE void operator()(std::size_t i, double c0, double c1) const {
        const double c2 = s[i], c3 = y[i], origin = x[i];
        auto value = [&](double h) { return power_form(c0, c1, c2, c3, h); };
        if (times) {
            write(i, [&](std::size_t k, std::size_t j) { return value(times[k + j] - origin); });
            return;
        }
        // The block's first position converted, the others added to it
        // exactly (integers).
        write(i, [&](std::size_t k, std::size_t j) {
            return value((static_cast<double>(static_cast<long>(k)) + static_cast<double>(j)) - origin);
        });
    }

private:
    std::size_t pieces;
    std::size_t lo = 0, hi = SIZE_MAX;
    // By pointer: no store into the envelope can change them.
    const double *s, *dx, *slope;
    const std::size_t* first;
    const double *x, *y, *times;
    double* out;
    Offset offset;

    // value(k, j): the envelope at sample k + j.
    template <class Value>
    SIFTA_INLINE void write(std::size_t i, const Value& value) const {
        const std::size_t from = std::max(first[i], lo);
        std::size_t to = std::min(first[i + 1], hi);
        for (; to > from && to >= lo + block; to -= block) {
            const std::size_t k = to - block;
            for (std::size_t j = 0; j < block; ++j) out[k - offset + j] = value(k, j);
        }
        // Before the first block: samples at the start of the signal.
        for (std::size_t k = from; k < to; ++k) out[k - offset] = value(k, 0);
    }
};

// mode[k] = old(k) minus the mean of the envelopes at k, upper(k) and
// lower[k - from], for k in [from, to). For a float32 signal the mean rounded
// into the float32 array, then the float32 subtraction (a double result
// rounded to float is the float32 result).
template <class Old, class Upper>
SIFTA_INLINE void mean_of(const Old& old, const Upper& upper, const double* lower, std::size_t from, std::size_t to,
                          bool single, double* mode) {
    if (single)
        for (std::size_t k = from; k < to; ++k)
            mode[k] = static_cast<float>(old(k) - static_cast<float>(0.5 * (upper(k) + lower[k - from])));
    else
        for (std::size_t k = from; k < to; ++k) mode[k] = old(k) - 0.5 * (upper(k) + lower[k - from]);
}

// The upper envelope's value at k in upper[k - from]. Either the old mode or
// the upper envelope may be where the mode goes (old is mode: sifted in
// place); the loop then reads that value through mode itself, which no test
// for overlap keeps from running in vectors.
SIFTA_INLINE void take_mean(const double* old, const double* upper, const double* lower, std::size_t from,
                            std::size_t to, bool single, double* mode) {
    auto in_mode = [mode](std::size_t k) { return mode[k]; };
    auto in_upper = [upper, from](std::size_t k) { return upper[k - from]; };
    if (old == mode) return mean_of(in_mode, in_upper, lower, from, to, single, mode);
    auto in_old = [old](std::size_t k) { return old[k]; };
    if (upper == mode + from) return mean_of(in_old, in_mode, lower, from, to, single, mode);
    mean_of(in_old, in_upper, lower, from, to, single, mode);
}

// The samples of one part of a split mean: its arrays stay in a core's
// cache, and enough parts for the threads to even out a slow one.
constexpr std::size_t range_length = std::size_t{1} << 14;

// The envelopes within [from, to), their values at k in upper_values[k - from]
// and lower_values[k - from], then their mean there.
SIFTA_HOT_LOOPS void mean_of_range(Pieces<std::size_t> upper, Pieces<std::size_t> lower, std::size_t from,
                                   std::size_t to, bool single, const double* old, const double* upper_values,
                                   const double* lower_values, double* mode) {
    upper.within(from, to);
    lower.within(from, to);
    upper.write_within();
    lower.write_within();
    take_mean(old, upper_values, lower_values, from, to, single, mode);
}

SIFTA_HOT_LOOPS void take_whole_mean(const double* old, const double* upper, const double* lower, std::size_t n,
                                     bool single, double* mode) {
    take_mean(old, upper, lower, 0, n, single, mode);
}

// One envelope's values as its pieces are written, last sample to first,
// kept in a window over the samples [lo, lo + room) of a buffer with room for
// all n: the window moves down with the writing, keeping the values not yet
// taken into the mean, and grows where a piece needs more.
class Window {
public:
    static constexpr std::size_t size = 8192;  // samples, until a longer piece needs more

    Window(double* buffer, std::size_t n) : buffer(buffer), n(n), room(std::min(n, size)), lo(n - room), kept(n) {}

    // Room for a piece from sample `from` on (as Pieces writes it: at most a
    // block less one before `from`), the values from `mark` on taken; whether
    // the window moved for it.
    SIFTA_INLINE bool make_room(std::size_t from, std::size_t mark) {
        const std::size_t lowest = from - std::min(from, Pieces<>::block - 1);
        const bool moves = lowest < lo;
        if (moves) move_down(lowest, mark);
        kept = from;
        return moves;
    }

    // The sample at the window's start, and where sample k is.
    std::size_t start() const { return lo; }
    double* at(std::size_t k) const { return buffer + (k - lo); }

    double* const buffer;

private:
    const std::size_t n;
    std::size_t room, lo;
    std::size_t kept;  // the envelope is written from here on

    // The window's top moved to the mark, grown where the live values and
    // the next piece need more; the values in [kept, mark) follow.
    SIFTA_INLINE void move_down(std::size_t lowest, std::size_t mark) {
        room = std::min(n, std::max(room, mark - lowest));
        const std::size_t to = mark - std::min(mark, room);
        std::copy_backward(buffer + (kept - lo), buffer + (mark - lo), buffer + (mark - to));
        lo = to;
    }
};

// The mean taken behind the envelopes as they are written, each into a
// window: once both are final from some sample on, the block down to it is
// taken while it is in the cache, and the mode is written once.
class MeanBehind {
public:
    static constexpr std::size_t block = 512;  // samples taken at once

    MeanBehind(double* upper, double* lower, std::size_t n, const double* old, double* mode, bool single)
        : upper(upper, n), lower(lower, n), old(old), mode(mode), single(single), mark(n) {}

    SIFTA_INLINE bool make_room(Window& window, std::size_t from) const { return window.make_room(from, mark); }

    // Both envelopes are final from sample `done` on.
    SIFTA_INLINE void final_from(std::size_t done) {
        if (mark - done >= block) take(done);
    }

    SIFTA_INLINE void take(std::size_t done) {
        take_mean(old, upper.at(done), lower.at(done), done, mark, single, mode);
        mark = done;
    }

    Window upper, lower;

private:
    const double* old;
    double* mode;
    bool single;
    std::size_t mark;  // the mean is taken from here on
};

// After a step of both systems, the mean down to where both envelopes are
// final: from the first samples of upper piece i and lower piece k on. Inlined
// into the solver's clones, as every helper of the pass is.
struct TakeBehind {
    MeanBehind& mean;
    const std::size_t *upper_first, *lower_first;

    SIFTA_INLINE void operator()(std::size_t i, std::size_t k) const {
        mean.final_from(std::max(upper_first[i], lower_first[k]));
    }
};

// An envelope's pieces, each written into its window of the mean.
class WindowPieces {
public:
    WindowPieces(const SplineSystem& sys, const Knots& knots, const Samples& at, MeanBehind& mean, Window& window)
        : sys(sys), knots(knots), at(at), mean(mean), window(window), pieces(sys, knots, at, window.buffer, window.start()) {}

    template <class... Coefficients>
    SIFTA_INLINE void operator()(std::size_t i, Coefficients... c) const {
        if (mean.make_room(window, sys.first[i]))
            pieces = Pieces<std::size_t>{sys, knots, at, window.buffer, window.start()};
        pieces(i, c...);
    }

private:
    const SplineSystem& sys;
    const Knots& knots;
    const Samples& at;
    const MeanBehind& mean;
    Window& window;
    mutable Pieces<std::size_t> pieces;  // written where the window is
};

// A cubic envelope's pieces walked front to back, each sample valued as
// Pieces writes it.
class Walk {
public:
    Walk(const SplineSystem& sys, const Knots& knots)
        : s(sys.rhs.data()),
          dx(sys.dx.data()),
          slope(sys.slope.data()),
          first(sys.first.data()),
          x(knots.t.data()),
          y(knots.value.data()),
          last(knots.size() - 2) {
        enter(0);
    }

    // To the piece that holds sample k, at or after the present one's start.
    SIFTA_INLINE void to(std::size_t k) {
        if (k < end) return;
        while (piece < last && first[piece + 1] <= k) ++piece;
        enter(piece);
    }

    SIFTA_INLINE double at(double t) const { return power_form(c0, c1, c2, c3, t - origin); }

    std::size_t end = 0;  // the first sample past the piece

private:
    const double *s, *dx, *slope;
    const std::size_t* first;
    const double *x, *y;
    std::size_t last, piece = 0;
    double c0 = 0, c1 = 0, c2 = 0, c3 = 0, origin = 0;

    SIFTA_INLINE void enter(std::size_t i) {
        coefficients(s[i], s[i + 1], slope[i], dx[i], c0, c1);
        c2 = s[i];
        c3 = y[i];
        origin = x[i];
        end = first[i + 1];
    }
};

// Samples a sift in place takes at once front to back: the block's extrema
// are found while it is in the first-level cache.
constexpr std::size_t walk_block = 2048;

// mode[k] -= the mean of both envelopes at k, block by block front to back,
// the extrema of each block found right after it is written; `position`
// gives sample k's position. The same bits as the mean taken behind.
template <class Position>
SIFTA_INLINE void walk_blocks(Walk upper, Walk lower, std::size_t n, const Position& position, double* mode,
                              ExtremaAsWritten& extrema) {
    for (std::size_t from = 0; from < n; from += walk_block) {
        const std::size_t to = std::min(n, from + walk_block);
        // Each span ends where a piece of either envelope does: at least one sample on.
        for (std::size_t k = from; k < to;) {
            upper.to(k);
            lower.to(k);
            const std::size_t end = std::max(k + 1, std::min({to, upper.end, lower.end}));
            for (; k < end; ++k) {
                const double t = position(k);
                mode[k] = mode[k] - 0.5 * (upper.at(t) + lower.at(t));
            }
        }
        extrema.final_before(to);
    }
}

SIFTA_HOT_LOOPS void walk_mean(const SplineSystem& p, const Knots& upper, const SplineSystem& q, const Knots& lower,
                               const Samples& at, double* mode, ExtremaAsWritten& extrema) {
    if (at.times)
        return walk_blocks(
            Walk(p, upper), Walk(q, lower), at.n, [t = at.times](std::size_t k) { return t[k]; }, mode, extrema);
    // Through a signed integer, which one instruction converts.
    walk_blocks(
        Walk(p, upper), Walk(q, lower), at.n, [](std::size_t k) { return static_cast<double>(static_cast<long>(k)); },
        mode, extrema);
}

void three_points(const Knots& knots, const Samples& samples, double* out) {
    const double x0 = knots.t[0], x1 = knots.t[1], x2 = knots.t[2];
    const double y0 = knots.value[0], y1 = knots.value[1], y2 = knots.value[2];
    const double x1x0 = x1 - x0, x2x1 = x2 - x1;
    const double y1y0 = y1 - y0, y2y1 = y2 - y1;
    const double a = 1.0 / x1x0, b = 1.0 / x2x1;
    // M k = v, M = [[2a, a, 0], [a, 2(a+b), b], [0, b, 2b]], by elimination
    // with partial pivoting (the pivots stay on the diagonal: 2a > a and
    // 2(a+b) - a/2 > b).
    const double m11 = 2 * a, m12 = a, m21 = a, m22 = 2.0 * (a + b), m23 = b, m32 = b, m33 = 2.0 * b;
    const double v1 = 3 * y1y0 * a * a;
    const double v3 = 3 * y2y1 * b * b;
    const double v2 = v1 + v3;
    const double l21 = m21 * (1.0 / m11);
    const double u22 = m22 - l21 * m12;
    const double l32 = m32 * (1.0 / u22);
    const double u33 = m33 - l32 * m23;
    const double w2 = v2 - l21 * v1;
    const double w3 = v3 - l32 * w2;
    const double k2 = w3 / u33;
    const double k1 = (w2 - m23 * k2) / u22;
    const double k0 = (v1 - m12 * k1) / m11;
    const double a1 = k0 * x1x0 - y1y0;
    const double b1 = -k1 * x1x0 + y1y0;
    const double a2 = k1 * x2x1 - y2y1;
    const double b2 = -k2 * x2x1 + y2y1;
    for (std::size_t sample = 0; sample < samples.n; ++sample) {
        const double at = samples.at(sample);
        if (at < x1) {
            const double t1 = (at - x0) / x1x0, t11 = 1.0 - t1;
            out[sample] = t11 * y0 + t1 * y1 + t1 * t11 * (a1 * t11 + b1 * t1);
        } else {
            const double t2 = (at - x1) / x2x1, t22 = 1.0 - t2;
            out[sample] = t22 * y1 + t2 * y2 + t2 * t22 * (a2 * t22 + b2 * t2);
        }
    }
}

// The slope at every knot of a Hermite kind is finite (checked once all are
// known; a piece written before the check is not read after it fails).
void check_slopes(const SplineSystem& sys, const Knots& knots) {
    if (!all_finite(sys.rhs.data(), knots.size())) throw std::domain_error("`dydx` must contain only finite values.");
}

// Knots each kind needs at least: scipy's interpolators take two (the
// interp1d ones their degree plus one), PyEMD's cubic three.
std::size_t fewest_knots(SplineKind kind) {
    switch (kind) {
        case SplineKind::cubic:
        case SplineKind::quadratic:
            return 3;
        case SplineKind::linear:
            return 1;
        default:
            return 2;
    }
}

// interp1d checks no values: NaN runs through its envelopes.
bool checks_values(SplineKind kind) {
    return kind != SplineKind::linear && kind != SplineKind::slinear && kind != SplineKind::quadratic;
}

// Counted without a branch, so that the loop vectorises.
SIFTA_HOT_LOOPS std::size_t out_of_order(const double* t, std::size_t n) {
    std::size_t count = 0;
    for (std::size_t i = 1; i < n; ++i) count += !(t[i] > t[i - 1]);
    return count;
}

void check_knots(const Knots& knots, SplineKind kind, const Samples& at) {
    if (knots.size() < fewest_knots(kind)) throw std::domain_error("an envelope has too few knots for its spline");
    if (knots.t.front() > at.at(0) || knots.t.back() < at.at(at.n - 1))
        throw std::domain_error("envelope knots do not span the signal");
    if (out_of_order(knots.t.data(), knots.size()))
        throw std::domain_error("`x` must be strictly increasing sequence.");
    if (checks_values(kind) && !all_finite(knots.value.data(), knots.size()))
        throw std::domain_error("`y` must contain only finite values.");
}

// The knot spacing and secants of a Hermite kind, with its slopes in rhs.
void hermite_slopes(SplineKind kind, bool single, SplineSystem& sys, const Knots& knots) {
    const std::vector<double>& x = knots.t;
    const std::vector<double>& y = knots.value;
    sys.dx.resize(x.size() - 1);
    sys.slope.resize(x.size() - 1);
    for (std::size_t i = 0; i + 1 < x.size(); ++i) {
        sys.dx[i] = x[i + 1] - x[i];
        sys.slope[i] = (y[i + 1] - y[i]) / sys.dx[i];
    }
    if (kind == SplineKind::akima) akima_slopes(sys.dx, sys.slope, sys.work, sys.rhs);
    if (kind == SplineKind::pchip) pchip_slopes(sys.dx, sys.slope, sys.rhs);
    if (kind == SplineKind::cubic_hermite) gradient_slopes(sys.dx, y, sys.rhs, single);
}

void round_to_float(double* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(out[i]);
}

// One envelope of any kind but the cubic.
void other_kind(SplineKind kind, bool single, SplineSystem& sys, const Knots& knots, const Samples& at, double* out) {
    switch (kind) {
        case SplineKind::linear:
            return single ? linear_envelope_single(knots, at, out) : linear_envelope(knots, at, out);
        case SplineKind::slinear:
            slinear_envelope(knots, at, out);
            if (single) round_to_float(out, at.n);
            return;
        case SplineKind::quadratic:
            quadratic_envelope(knots, at, sys, out);
            if (single) round_to_float(out, at.n);
            return;
        default:
            break;
    }
    hermite_slopes(kind, single, sys, knots);
    place(knots, at, sys.first);
    check_slopes(sys, knots);
    const Pieces write{sys, knots, at, out};
    for (std::size_t i = knots.size() - 1; i-- > 0;) write(i);
}

// Pieces long enough, 8 samples or more on average, that walking them
// front to back costs less than writing each envelope out and reading it
// back (on noise, pieces of 3 samples, it costs more at 10,000 samples).
bool few_knots(std::size_t upper, std::size_t lower, std::size_t n) { return (upper + lower) * 4 <= n; }

// A buffer of at least n doubles in `buffer`.
double* room_for(LongArray& buffer, std::size_t n) {
    if (buffer.get_deleter().n < n) buffer = long_array(n);
    return buffer.get();
}

}  // namespace

void Envelopes::evaluate(const Knots& upper, const Knots& lower, const Samples& at, double* upper_out, double* lower_out) {
    check_knots(upper, kind, at);
    check_knots(lower, kind, at);
    SplineSystem& p = systems[0];
    SplineSystem& q = systems[1];
    if (kind != SplineKind::cubic) {
        other_kind(kind, single, p, upper, at, upper_out);
        other_kind(kind, single, q, lower, at, lower_out);
        return;
    }
    const bool upper_cubic = upper.size() > 3, lower_cubic = lower.size() > 3;
    if (upper_cubic) {
        set_up(p, upper);
        place(upper, at, p.first);
    }
    if (lower_cubic) {
        set_up(q, lower);
        place(lower, at, q.first);
    }
    const Pieces write_upper{p, upper, at, upper_out}, write_lower{q, lower, at, lower_out};
    bool solved = true;
    if (upper_cubic && lower_cubic)
        solved = gtsv_pair(Gtsv(p), Gtsv(q), write_upper, write_lower, [](std::size_t, std::size_t) {});
    else if (upper_cubic)
        solved = gtsv(Gtsv(p), write_upper);
    else if (lower_cubic)
        solved = gtsv(Gtsv(q), write_lower);
    if (!solved) throw std::domain_error("singular spline system");
    if (upper_cubic) check_slopes(p, upper);
    if (lower_cubic) check_slopes(q, lower);
    if (!upper_cubic) three_points(upper, at, upper_out);
    if (!lower_cubic) three_points(lower, at, lower_out);
}

void Envelopes::subtract_mean(const Knots& upper, const Knots& lower, const Samples& at, const double* old,
                              double* mode, unsigned threads) {
    double* lower_values = room_for(windows[1], at.n);
    // A signal no longer than a window stays in the cache whole: evaluated
    // whole, as the kinds other than the cubic are, the upper envelope where
    // the mode goes unless the mode is the old one.
    if (kind != SplineKind::cubic || upper.size() <= 3 || lower.size() <= 3 || at.n <= Window::size) {
        double* upper_values = old == mode ? room_for(windows[0], at.n) : mode;
        evaluate(upper, lower, at, upper_values, lower_values);
        return take_whole_mean(old, upper_values, lower_values, at.n, single, mode);
    }
    check_knots(upper, kind, at);
    check_knots(lower, kind, at);
    if (threads > 1) return split_mean(upper, lower, at, old, mode, threads);
    SplineSystem& p = systems[0];
    SplineSystem& q = systems[1];
    set_up(p, upper);
    place(upper, at, p.first);
    set_up(q, lower);
    place(lower, at, q.first);
    MeanBehind mean(room_for(windows[0], at.n), lower_values, at.n, old, mode, single);
    const WindowPieces write_upper{p, upper, at, mean, mean.upper}, write_lower{q, lower, at, mean, mean.lower};
    if (!gtsv_pair(Gtsv(p), Gtsv(q), write_upper, write_lower, TakeBehind{mean, p.first.data(), q.first.data()}))
        throw std::domain_error("singular spline system");
    check_slopes(p, upper);
    check_slopes(q, lower);
    mean.take(0);
}

bool Envelopes::sift_and_find(const Knots& upper, const Knots& lower, const Samples& at, double* mode, Extrema& extrema) {
    if (kind != SplineKind::cubic || single || upper.size() <= 3 || lower.size() <= 3 || at.n <= Window::size ||
        !few_knots(upper.size(), lower.size(), at.n)) {
        subtract_mean(upper, lower, at, mode, mode);
        return false;
    }
    check_knots(upper, kind, at);
    check_knots(lower, kind, at);
    SplineSystem& p = systems[0];
    SplineSystem& q = systems[1];
    set_up(p, upper);
    place(upper, at, p.first);
    set_up(q, lower);
    place(lower, at, q.first);
    const auto unwritten = [](std::size_t, auto...) {};
    if (!gtsv_pair(Gtsv(p), Gtsv(q), unwritten, unwritten, [](std::size_t, std::size_t) {}))
        throw std::domain_error("singular spline system");
    check_slopes(p, upper);
    check_slopes(q, lower);
    ExtremaAsWritten next(mode, at.n, extrema);
    walk_mean(p, upper, q, lower, at, mode, next);
    next.finish();
    return true;
}

// Each system solved on a thread of its own, then the samples in ranges:
// both envelopes' pieces written within a range, each into a window of the
// thread's own, and the mean of the range taken while they are in the cache.
// The same values as one pass.
void Envelopes::split_mean(const Knots& upper, const Knots& lower, const Samples& at, const double* old, double* mode,
                           unsigned threads) {
    const Knots* knots[2] = {&upper, &lower};
    bool solved[2] = {false, false};
    for_each(2, threads, [&](std::size_t e, unsigned) {
        SplineSystem& sys = systems[e];
        set_up(sys, *knots[e]);
        place(*knots[e], at, sys.first);
        solved[e] = gtsv(Gtsv(sys), [](std::size_t) {});
    });
    if (!solved[0] || !solved[1]) throw std::domain_error("singular spline system");
    check_slopes(systems[0], upper);
    check_slopes(systems[1], lower);
    double* upper_values = room_for(windows[0], threads * range_length);
    double* lower_values = room_for(windows[1], threads * range_length);
    const std::size_t ranges = (at.n + range_length - 1) / range_length;
    for_each(ranges, threads, [&](std::size_t r, unsigned worker) {
        const std::size_t from = r * range_length, to = std::min(at.n, from + range_length);
        double *own_upper = upper_values + worker * range_length, *own_lower = lower_values + worker * range_length;
        mean_of_range(Pieces<std::size_t>{systems[0], upper, at, own_upper, from},
                      Pieces<std::size_t>{systems[1], lower, at, own_lower, from}, from, to, single, old, own_upper,
                      own_lower, mode);
    });
}

}  // namespace sifta::engine
