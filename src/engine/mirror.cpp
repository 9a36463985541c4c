#include "engine/mirror.hpp"

#include "engine/dispatch.hpp"

#include <algorithm>
#include <stdexcept>

namespace sifta::engine {
namespace {

using Index = std::vector<std::size_t>;

// idx[first, last) clamped to idx, reversed: the mirror images run outwards.
void reversed_slice(const Index& idx, long first, long last, Index& out) {
    const long size = static_cast<long>(idx.size());
    first = std::clamp(first, 0L, size);
    last = std::clamp(last, 0L, size);
    out.clear();
    for (long k = last - 1; k >= first; --k) out.push_back(idx[static_cast<std::size_t>(k)]);
}

struct End {
    Index maxima, minima;  // the extrema mirrored, outermost image first on the left
    std::size_t centre = 0;
};

// The end sample itself, appended as an extremum at the far end of a mirror set.
void add_sample(Index& set, std::size_t sample, bool at_front) {
    if (at_front)
        set.insert(set.begin(), sample);
    else
        set.push_back(sample);
}

// Each branch sets both mirror sets and the centre of `e`.
template <class T>
void left_end(const T* s, const Index& imax, const Index& imin, long nbsym, End& e) {
    const long nmax = static_cast<long>(imax.size()), nmin = static_cast<long>(imin.size());
    if (imax[0] < imin[0]) {
        if (s[0] > s[imin[0]]) {
            reversed_slice(imax, 1, std::min(nmax, nbsym + 1), e.maxima);
            reversed_slice(imin, 0, std::min(nmin, nbsym), e.minima);
            e.centre = imax[0];
        } else {
            reversed_slice(imax, 0, std::min(nmax, nbsym), e.maxima);
            reversed_slice(imin, 0, std::min(nmin, nbsym - 1), e.minima);
            add_sample(e.minima, 0, false);
            e.centre = 0;
        }
    } else {
        if (s[0] < s[imax[0]]) {
            reversed_slice(imax, 0, std::min(nmax, nbsym), e.maxima);
            reversed_slice(imin, 1, std::min(nmin, nbsym + 1), e.minima);
            e.centre = imin[0];
        } else {
            reversed_slice(imax, 0, std::min(nmax, nbsym - 1), e.maxima);
            add_sample(e.maxima, 0, false);
            reversed_slice(imin, 0, std::min(nmin, nbsym), e.minima);
            e.centre = 0;
        }
    }
}

template <class T>
void right_end(const T* s, std::size_t n, const Index& imax, const Index& imin, long nbsym, End& e) {
    const long nmax = static_cast<long>(imax.size()), nmin = static_cast<long>(imin.size());
    const std::size_t last = n - 1;
    if (imax.back() < imin.back()) {
        if (s[last] < s[imax.back()]) {
            reversed_slice(imax, nmax - nbsym, nmax, e.maxima);
            reversed_slice(imin, nmin - nbsym - 1, nmin - 1, e.minima);
            e.centre = imin.back();
        } else {
            reversed_slice(imax, nmax - nbsym + 1, nmax, e.maxima);
            add_sample(e.maxima, last, true);
            reversed_slice(imin, nmin - nbsym, nmin, e.minima);
            e.centre = last;
        }
    } else {
        if (s[last] > s[imin.back()]) {
            reversed_slice(imax, nmax - nbsym - 1, nmax - 1, e.maxima);
            reversed_slice(imin, nmin - nbsym, nmin, e.minima);
            e.centre = imax.back();
        } else {
            reversed_slice(imax, nmax - nbsym, nmax, e.maxima);
            reversed_slice(imin, nmin - nbsym + 1, nmin, e.minima);
            add_sample(e.minima, last, true);
            e.centre = last;
        }
    }
}

// An empty mirror set falls back to the extrema themselves, in their order.
void fill_empty(Index& set, const Index& extrema) {
    if (set.empty()) set = extrema;
}

double image(std::size_t centre, std::size_t sample) {
    return 2.0 * static_cast<double>(centre) - static_cast<double>(sample);
}

// Mirror images left of the start must reach sample 0; else mirror about it.
void reach_start(End& e, const Index& imax, const Index& imin, long nbsym) {
    if (!(image(e.centre, e.minima[0]) > 0 || image(e.centre, e.maxima[0]) > 0)) return;
    if (e.centre == imax[0])
        reversed_slice(imax, 0, std::min(static_cast<long>(imax.size()), nbsym), e.maxima);
    else
        reversed_slice(imin, 0, std::min(static_cast<long>(imin.size()), nbsym), e.minima);
    if (e.centre == 0) throw std::domain_error("mirroring cannot reach past the start of the signal");
    e.centre = 0;
}

void reach_end(End& e, std::size_t n, const Index& imax, const Index& imin, long nbsym) {
    const double last = static_cast<double>(n - 1);
    if (!(image(e.centre, e.minima.back()) < last || image(e.centre, e.maxima.back()) < last)) return;
    const long nmax = static_cast<long>(imax.size()), nmin = static_cast<long>(imin.size());
    if (e.centre == imax.back())
        reversed_slice(imax, nmax - nbsym, nmax, e.maxima);
    else
        reversed_slice(imin, nmin - nbsym, nmin, e.minima);
    if (e.centre == n - 1) throw std::domain_error("mirroring cannot reach past the end of the signal");
    e.centre = n - 1;
}

// The knots at the extrema themselves: their positions (through a signed
// integer, which one instruction converts) and the samples there, gathered.
template <class T>
SIFTA_INLINE void extrema_knots(const T* s, const std::size_t* extrema, std::size_t count, double* __restrict t,
                                double* __restrict value) {
    for (std::size_t j = 0; j < count; ++j) {
        const auto at = static_cast<long>(extrema[j]);
        t[j] = static_cast<double>(at);
        value[j] = s[at];
    }
}

// Knots of one envelope: left images, the extrema, right images; of knots
// at the same position only the last is kept.
template <class T>
SIFTA_INLINE void assemble(const T* s, const End& left, const Index& extrema, const End& right, bool upper, Knots& out) {
    const Index& before = upper ? left.maxima : left.minima;
    const Index& after = upper ? right.maxima : right.minima;
    out.t.resize(before.size() + extrema.size() + after.size());
    out.value.resize(out.t.size());
    std::size_t k = 0;
    auto add = [&](double t, std::size_t sample) {
        // A knot at the position of the one before it replaces it.
        if (k > 0 && out.t[k - 1] == t) --k;
        out.t[k] = t;
        out.value[k] = s[sample];
        ++k;
    };
    for (std::size_t i : before) add(image(left.centre, i), i);
    // The extrema ascend: only the first can meet the knot before it.
    add(static_cast<double>(extrema[0]), extrema[0]);
    extrema_knots(s, extrema.data() + 1, extrema.size() - 1, out.t.data() + k, out.value.data() + k);
    k += extrema.size() - 1;
    for (std::size_t i : after) add(image(right.centre, i), i);
    out.t.resize(k);
    out.value.resize(k);
}

template <class T>
SIFTA_INLINE void mirror(const T* s, std::size_t n, const Extrema& extrema, int nbsym, Knots& upper, Knots& lower) {
    const Index& imax = extrema.maxima;
    const Index& imin = extrema.minima;
    if (imax.empty() || imin.empty()) throw std::domain_error("envelopes need at least one maximum and one minimum");
    const long sym = nbsym;
    // This thread's mirror sets, kept from one sift to the next so that a sift allocates nothing.
    thread_local End left, right;
    left_end(s, imax, imin, sym, left);
    right_end(s, n, imax, imin, sym, right);
    fill_empty(left.minima, imin);
    fill_empty(right.minima, imin);
    fill_empty(left.maxima, imax);
    fill_empty(right.maxima, imax);
    reach_start(left, imax, imin, sym);
    reach_end(right, n, imax, imin, sym);
    assemble(s, left, imax, right, true, upper);
    assemble(s, left, imin, right, false, lower);
}

}  // namespace

SIFTA_HOT_LOOPS void mirror_ends(const double* s, std::size_t n, const Extrema& extrema, int nbsym, Knots& upper,
                                 Knots& lower) {
    mirror(s, n, extrema, nbsym, upper, lower);
}

void mirror_ends(const float* s, std::size_t n, const Extrema& extrema, int nbsym, Knots& upper, Knots& lower) {
    mirror(s, n, extrema, nbsym, upper, lower);
}

}  // namespace sifta::engine
