#include "engine/extrema.hpp"

#include "engine/dispatch.hpp"
#include "engine/thread_pool.hpp"

#include <algorithm>
#include <type_traits>
#include <vector>

#ifdef SIFTA_AVX512
#include <immintrin.h>
#endif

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
SIFTA_INLINE std::size_t zero_crossings_of(const T* s, std::size_t n) {
    std::size_t crossings = 0;
    bool zero = n > 0 && s[0] == 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        crossings += s[i] * s[i + 1] < 0;
        zero |= s[i + 1] == 0;
    }
    return crossings + (zero ? count_zero_runs(s, n) : 0);
}

// What one pass over the signal gives: the extrema at strict turns (in the
// scratch vectors), whether a flat run or a zero was met, the neighbours of
// opposite sign.
struct Pass {
    std::size_t nmax = 0, nmin = 0, crossings = 0;
    bool flat = false, zero = false;
};

// Positions a wide pass stores at once, past its count where fewer are found.
constexpr std::size_t vector_width = 8;

// Room for the positions a pass writes, with a vector's width to spare.
void make_room(Extrema& out, std::size_t n) {
    if (out.scratch_maxima.size() < n + vector_width) {
        out.scratch_maxima.resize(n + vector_width);
        out.scratch_minima.resize(n + vector_width);
    }
}

// The portable pass over the inner samples [lo, hi) (the turns before and
// after sample i + 1 for i in it; the first also reads s[0] and s[1]), the
// positions written from `maxima` and `minima` on. First the turn at each
// sample (1: a maximum, 2: a minimum), no sample waiting on another, so that
// the loop vectorises; the turns are kept where the minima will go.
template <class T>
SIFTA_INLINE Pass portable_pass(const T* s, std::size_t lo, std::size_t hi, std::size_t* maxima, std::size_t* minima) {
    Pass p;
    std::size_t* turns = minima;
    // As wide as a double: a bool would not vectorise.
    std::size_t flat = 0, zero = 0, crossings = 0;
    if (lo == 0) {
        flat = s[1] - s[0] == 0;
        zero = (s[0] == 0) | (s[1] == 0);
        crossings = s[0] * s[1] < 0;
    }
    const T* r = s + lo;
    const std::size_t count = hi - lo;
    for (std::size_t i = 0; i < count; ++i) {
        const T before = r[i + 1] - r[i];
        const T after = r[i + 2] - r[i + 1];
        turns[i] = before * after < 0 ? (before > 0 ? 1 : 2) : 0;
        flat |= after == 0;
        crossings += r[i + 1] * r[i + 2] < 0;
        zero |= r[i + 2] == 0;
    }
    p.flat = flat;
    p.zero = zero;
    p.crossings = crossings;
    if (p.flat) return p;
    // Then the positions, written without branches, as noise makes them
    // unpredictable; a minimum is written at or before the turn just read.
    auto take = [&](std::size_t i) {
        const std::size_t turn = turns[i];
        maxima[p.nmax] = lo + i + 1;
        p.nmax += turn == 1;
        minima[p.nmin] = lo + i + 1;
        p.nmin += turn == 2;
    };
    // Smooth modes turn seldom: four samples without a turn are passed over at once.
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4)
        if ((turns[i] | turns[i + 1] | turns[i + 2] | turns[i + 3]) != 0)
            for (std::size_t j = i; j < i + 4; ++j) take(j);
    for (; i < count; ++i) take(i);
    return p;
}

#ifdef SIFTA_AVX512
// The first `count` of eight lanes (all of them for 8 or more).
SIFTA_AVX512 inline __mmask8 first_lanes(std::size_t count) {
    return count >= 8 ? 0xff : static_cast<__mmask8>((1u << count) - 1);
}

// s[i + k + lane] from the blocks of samples at i and at i + 8.
template <int k>
SIFTA_AVX512 inline __m512d shifted(__m512d here, __m512d next) {
    return _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(0xff, _mm512_castpd_si512(next), _mm512_castpd_si512(here), k));
}

// The same pass eight samples at a time with AVX-512, each sample read
// once: the turns as masks, their positions packed by a compress and stored
// whole (the lanes past the count are overwritten by the next store, or lie
// in the room to spare). Blocks without a turn store nothing.
struct WidePass {
    long long* maxima;
    long long* minima;
    __mmask8 flat = 0, zero = 0;
    std::size_t crossings = 0, nmax = 0, nmin = 0;

    // The inner samples i + 1 .. i + 8 (the `live` ones) from the blocks of
    // samples at i and at i + 8.
    SIFTA_AVX512 void block(std::size_t i, __m512d here, __m512d next, __mmask8 live) {
        const __m512d zeros = _mm512_setzero_pd();
        const __m512d b = shifted<1>(here, next), c = shifted<2>(here, next);
        const __m512d before = _mm512_sub_pd(b, here), after = _mm512_sub_pd(c, b);
        const __mmask8 turn = _mm512_mask_cmp_pd_mask(live, _mm512_mul_pd(before, after), zeros, _CMP_LT_OQ);
        flat |= _mm512_mask_cmp_pd_mask(live, after, zeros, _CMP_EQ_OQ);
        zero |= _mm512_mask_cmp_pd_mask(live, c, zeros, _CMP_EQ_OQ);
        crossings += _mm_popcnt_u32(_mm512_mask_cmp_pd_mask(live, _mm512_mul_pd(b, c), zeros, _CMP_LT_OQ));
        if (turn == 0) return;
        const __mmask8 rise = _mm512_cmp_pd_mask(before, zeros, _CMP_GT_OQ);
        const __mmask8 up = turn & rise, down = turn & static_cast<__mmask8>(~rise);
        const __m512i lanes = _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0);
        const __m512i at = _mm512_add_epi64(lanes, _mm512_set1_epi64(static_cast<long long>(i + 1)));
        _mm512_storeu_si512(maxima + nmax, _mm512_maskz_compress_epi64(up, at));
        _mm512_storeu_si512(minima + nmin, _mm512_maskz_compress_epi64(down, at));
        nmax += _mm_popcnt_u32(up);
        nmin += _mm_popcnt_u32(down);
    }
};

// Whole blocks while the next one lies inside the signal and the range,
// then the rest read through masks, never past the signal.
SIFTA_AVX512 Pass wide_pass(const double* s, std::size_t n, std::size_t lo, std::size_t hi, std::size_t* maxima,
                            std::size_t* minima) {
    WidePass w{reinterpret_cast<long long*>(maxima), reinterpret_cast<long long*>(minima)};
    if (lo == 0) {
        w.flat = s[1] - s[0] == 0;
        w.zero = (s[0] == 0) | (s[1] == 0);
        w.crossings = s[0] * s[1] < 0;
    }
    std::size_t i = lo;
    __m512d here = _mm512_maskz_loadu_pd(first_lanes(n - lo), s + lo);
    for (; i + 16 <= n && i + 8 <= hi; i += 8) {
        const __m512d next = _mm512_loadu_pd(s + i + 8);
        w.block(i, here, next, 0xff);
        here = next;
    }
    for (; i < hi; i += 8) {
        const __m512d next = _mm512_maskz_loadu_pd(first_lanes(i + 8 < n ? n - i - 8 : 0), s + i + 8);
        w.block(i, here, next, first_lanes(hi - i));
        here = next;
    }
    return Pass{w.nmax, w.nmin, w.crossings, w.flat != 0, w.zero != 0};
}
#endif

// The pass over the inner samples [lo, hi), its maxima written from slot
// `to_max` of the scratch vectors on and its minima from `to_min` (as many
// as its samples at most, and a vector's width of room).
template <class T>
SIFTA_INLINE Pass pass_of(const T* s, [[maybe_unused]] std::size_t n, std::size_t lo, std::size_t hi,
                          std::size_t to_max, std::size_t to_min, Extrema& out, [[maybe_unused]] bool portable) {
    std::size_t* maxima = out.scratch_maxima.data() + to_max;
    std::size_t* minima = out.scratch_minima.data() + to_min;
#ifdef SIFTA_AVX512
    if constexpr (std::is_same_v<T, double>)
        if (!portable && avx512_present()) return wide_pass(s, n, lo, hi, maxima, minima);
#endif
    return portable_pass(s, lo, hi, maxima, minima);
}

// The zero crossings and the totals of the passes over ranges of the
// samples; where one met a flat run, the extrema found one by one.
template <class T>
SIFTA_INLINE Pass gather(const T* s, std::size_t n, const Pass* passes, std::size_t ranges, Extrema& out) {
    Pass all;
    for (std::size_t r = 0; r < ranges; ++r) {
        all.nmax += passes[r].nmax;
        all.nmin += passes[r].nmin;
        all.crossings += passes[r].crossings;
        all.flat |= passes[r].flat;
        all.zero |= passes[r].zero;
    }
    out.zero_crossings = all.crossings + (all.zero ? count_zero_runs(s, n) : 0);
    // Without flat runs every extremum is a sign change of the difference.
    if (all.flat) find_with_flat_runs(s, n, out);
    return all;
}

template <class T>
SIFTA_INLINE void extrema_of(const T* s, std::size_t n, Extrema& out, bool portable = false) {
    out.maxima.clear();
    out.minima.clear();
    if (n < 3) {
        out.zero_crossings = zero_crossings_of(s, n);
        return;
    }
    make_room(out, n);
    const Pass p = pass_of(s, n, 0, n - 2, 0, 0, out, portable);
    if (gather(s, n, &p, 1, out).flat) return;
    out.maxima.assign(out.scratch_maxima.data(), out.scratch_maxima.data() + p.nmax);
    out.minima.assign(out.scratch_minima.data(), out.scratch_minima.data() + p.nmin);
}

// Inner samples in each range of a split pass: enough for the threads to
// even out a slow one, and far more than a vector's width.
constexpr std::size_t extrema_range = std::size_t{1} << 16;

// Range r of a split pass: its inner samples, and the first slot of its
// positions in the scratch vectors, a vector's width past the room of the
// range before it.
struct Range {
    std::size_t lo, hi, slot;
    Range(std::size_t r, std::size_t inner)
        : lo(r * extrema_range), hi(std::min(inner, lo + extrema_range)), slot(lo + vector_width * r) {}
};

SIFTA_HOT_LOOPS Pass range_pass(const double* s, std::size_t n, Range range, Extrema& out) {
    return pass_of(s, n, range.lo, range.hi, range.slot, range.slot, out, false);
}
Pass range_pass(const float* s, std::size_t n, Range range, Extrema& out) {
    return pass_of(s, n, range.lo, range.hi, range.slot, range.slot, out, false);
}

// Each range's pass on the pool, then each range's positions moved to their
// place: the result of one pass.
template <class T>
void split_extrema(const T* s, std::size_t n, Extrema& out, unsigned threads) {
    out.maxima.clear();
    out.minima.clear();
    const std::size_t inner = n - 2, ranges = (inner + extrema_range - 1) / extrema_range;
    make_room(out, n + vector_width * ranges);
    std::vector<Pass> passes(ranges);
    for_each(ranges, threads, [&](std::size_t r, unsigned) { passes[r] = range_pass(s, n, Range(r, inner), out); });
    const Pass all = gather(s, n, passes.data(), ranges, out);
    if (all.flat) return;
    std::vector<std::size_t> to_max(ranges), to_min(ranges);
    for (std::size_t r = 1; r < ranges; ++r) {
        to_max[r] = to_max[r - 1] + passes[r - 1].nmax;
        to_min[r] = to_min[r - 1] + passes[r - 1].nmin;
    }
    out.maxima.resize(all.nmax);
    out.minima.resize(all.nmin);
    for_each(ranges, threads, [&](std::size_t r, unsigned) {
        const std::size_t slot = Range(r, inner).slot;
        const std::size_t *maxima = out.scratch_maxima.data() + slot, *minima = out.scratch_minima.data() + slot;
        std::copy(maxima, maxima + passes[r].nmax, out.maxima.data() + to_max[r]);
        std::copy(minima, minima + passes[r].nmin, out.minima.data() + to_min[r]);
    });
}

// The pass over the inner samples [lo, hi) of a signal being written, its
// positions after the `nmax` maxima and `nmin` minima found before it: they
// overwrite the room to spare of the pass before.
SIFTA_HOT_LOOPS Pass written_pass(const double* s, std::size_t n, std::size_t lo, std::size_t hi, std::size_t nmax,
                                  std::size_t nmin, Extrema& out) {
    return pass_of(s, n, lo, hi, nmax, nmin, out, false);
}

// A signal too short for ranges of its own, or one thread: the one pass.
template <class T>
void find_extrema_on(const T* s, std::size_t n, Extrema& out, unsigned threads) {
    if (threads <= 1 || n <= 2 * extrema_range) return find_extrema(s, n, out);
    split_extrema(s, n, out, threads);
}

}  // namespace

SIFTA_HOT_LOOPS void find_extrema(const double* s, std::size_t n, Extrema& out) { extrema_of(s, n, out); }
void find_extrema(const float* s, std::size_t n, Extrema& out) { extrema_of(s, n, out); }
SIFTA_HOT_LOOPS void find_extrema_portable(const double* s, std::size_t n, Extrema& out) {
    extrema_of(s, n, out, true);
}

void find_extrema(const double* s, std::size_t n, Extrema& out, unsigned threads) {
    find_extrema_on(s, n, out, threads);
}
void find_extrema(const float* s, std::size_t n, Extrema& out, unsigned threads) {
    find_extrema_on(s, n, out, threads);
}

ExtremaAsWritten::ExtremaAsWritten(const double* s, std::size_t n, Extrema& out) : s(s), n(n), out(out) {
    out.maxima.clear();
    out.minima.clear();
    if (n >= 3) make_room(out, n);
}

void ExtremaAsWritten::final_before(std::size_t end) {
    if (n < 3) return;
    const std::size_t final = std::min(n, end);
    const std::size_t hi = final - std::min(final, std::size_t{2});  // inner sample i reads s[i + 2]
    if (hi <= done) return;
    const Pass p = written_pass(s, n, done, hi, nmax, nmin, out);
    nmax += p.nmax;
    nmin += p.nmin;
    crossings += p.crossings;
    flat |= p.flat;
    zero |= p.zero;
    done = hi;
}

void ExtremaAsWritten::finish() {
    if (n < 3) {
        out.zero_crossings = zero_crossings_of(s, n);
        return;
    }
    final_before(n);
    const Pass all{nmax, nmin, crossings, flat, zero};
    if (gather(s, n, &all, 1, out).flat) return;
    out.maxima.assign(out.scratch_maxima.data(), out.scratch_maxima.data() + nmax);
    out.minima.assign(out.scratch_minima.data(), out.scratch_minima.data() + nmin);
}

SIFTA_HOT_LOOPS std::size_t count_zero_crossings(const double* s, std::size_t n) { return zero_crossings_of(s, n); }
std::size_t count_zero_crossings(const float* s, std::size_t n) { return zero_crossings_of(s, n); }

}  // namespace sifta::engine
