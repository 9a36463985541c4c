#include "engine/extrema.hpp"

#include "engine/dispatch.hpp"

namespace sifta::engine {
namespace {

// Each run of exact zeros counts once as a zero crossing.
template <class T>
std::size_t count_zero_runs(const T* s, std::size_t n) {
    std::size_t runs = 0;
    for (std::size_t i = 0; i < n; ++i) runs += s[i] == 0 && (i == 0 || s[i - 1] != 0);
    return runs;
}

// Middle of the flat run s[first..last], rounded half to even.
std::size_t middle(std::size_t first, std::size_t last) {
    const std::size_t sum = first + last;
    const std::size_t half = sum / 2;
    return sum % 2 == 0 || half % 2 == 0 ? half : half + 1;
}

// Flat runs present: extrema one by one, each run decided as a whole.
template <class T>
void find_with_flat_runs(const T* s, std::size_t n, Extrema& out) {
    // d(i) = s[i+1] - s[i], i in [0, n-2].
    auto d = [s](std::size_t i) -> T { return s[i + 1] - s[i]; };
    std::size_t i = 0;
    while (i + 1 < n) {
        const T here = d(i);
        if (here == 0) {
            // A flat run of differences d(i..end-1); samples s[i..end] are equal.
            std::size_t end = i + 1;
            while (end + 1 < n && d(end) == 0) ++end;
            if (i > 0 && end + 1 < n) {
                const T before = d(i - 1);
                const T after = d(end);
                if (before > 0 && after < 0) out.maxima.push_back(middle(i, end));
                if (before < 0 && after > 0) out.minima.push_back(middle(i, end));
            }
            i = end;
            continue;
        }
        if (i + 2 < n) {
            const T next = d(i + 1);
            if (here * next < 0) (here < 0 ? out.minima : out.maxima).push_back(i + 1);
        }
        ++i;
    }
}

template <class T>
SIFTA_INLINE void extrema_of(const T* s, std::size_t n, Extrema& out) {
    if (out.scratch_maxima.size() < n) {
        out.scratch_maxima.resize(n);
        out.scratch_minima.resize(n);
    }
    out.maxima.clear();
    out.minima.clear();
    if (n < 3) return;
    // Without flat runs every extremum is a sign change of the difference.
    // First the turn at each inner sample (1: a maximum, 2: a minimum), no
    // sample waiting on another, so that the loop vectorises; the turns are
    // kept where the minima will go.
    std::size_t* turns = out.scratch_minima.data();
    std::size_t flat = s[1] - s[0] == 0;  // as wide as a double: a bool would not vectorise
    const std::size_t inner = n - 2;
    for (std::size_t i = 0; i < inner; ++i) {
        const T before = s[i + 1] - s[i];
        const T after = s[i + 2] - s[i + 1];
        turns[i] = before * after < 0 ? (before > 0 ? 1 : 2) : 0;
        flat |= after == 0;
    }
    if (flat) return find_with_flat_runs(s, n, out);
    // Then the positions, written without branches, as noise makes them
    // unpredictable; a minimum is written at or before the turn just read.
    std::size_t* maxima = out.scratch_maxima.data();
    std::size_t* minima = turns;
    std::size_t nmax = 0, nmin = 0;
    auto take = [&](std::size_t i) {
        const std::size_t turn = turns[i];
        maxima[nmax] = i + 1;
        nmax += turn == 1;
        minima[nmin] = i + 1;
        nmin += turn == 2;
    };
    // Smooth modes turn seldom: four samples without a turn are passed over at once.
    std::size_t i = 0;
    for (; i + 4 <= inner; i += 4)
        if ((turns[i] | turns[i + 1] | turns[i + 2] | turns[i + 3]) != 0)
            for (std::size_t j = i; j < i + 4; ++j) take(j);
    for (; i < inner; ++i) take(i);
    out.maxima.assign(maxima, maxima + nmax);
    out.minima.assign(minima, minima + nmin);
}

template <class T>
SIFTA_INLINE std::size_t zero_crossings_of(const T* s, std::size_t n) {
    std::size_t crossings = 0;
    bool zero = n > 0 && s[0] == 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        crossings += s[i] * s[i + 1] < 0;
        zero |= s[i + 1] == 0;
    }
    return crossings + (zero ? count_zero_runs(s, n) : 0);
}

}  // namespace

SIFTA_HOT_LOOPS void find_extrema(const double* s, std::size_t n, Extrema& out) { extrema_of(s, n, out); }
void find_extrema(const float* s, std::size_t n, Extrema& out) { extrema_of(s, n, out); }

SIFTA_HOT_LOOPS std::size_t count_zero_crossings(const double* s, std::size_t n) { return zero_crossings_of(s, n); }
std::size_t count_zero_crossings(const float* s, std::size_t n) { return zero_crossings_of(s, n); }

}  // namespace sifta::engine
