// Sums in numpy's own order, so that every threshold test sees the same bits
// as PyEMD's: np.sum over a vector adds pairwise (blocks of 8, eight running
// sums), a sum over axis 0 adds the rows one after another.
#pragma once

#include "engine/dispatch.hpp"

#include <cmath>
#include <cstddef>

namespace sifta::engine {

// numpy's sum of a block of up to 128 terms: one after another below 8,
// else in eight running sums.
template <class T, class Term>
SIFTA_INLINE T block_sum(const Term& term, std::size_t first, std::size_t n) {
    if (n < 8) {
        T sum = 0;
        for (std::size_t i = 0; i < n; ++i) sum += term(first + i);
        return sum;
    }
    T r[8];
    for (std::size_t j = 0; j < 8; ++j) r[j] = term(first + j);
    std::size_t i = 8;
    for (; i < n - n % 8; i += 8)
        for (std::size_t j = 0; j < 8; ++j) r[j] += term(first + i + j);
    T sum = ((r[0] + r[1]) + (r[2] + r[3])) + ((r[4] + r[5]) + (r[6] + r[7]));
    for (; i < n; ++i) sum += term(first + i);
    return sum;
}

// numpy's pairwise sum of term(i), i in [first, first + n), in the
// precision of the array (T: float for a float32 array): a range of more
// than 128 terms is the sum of its halves, the first rounded down to a
// multiple of 8. Walked without recursion, so that the whole sum inlines
// into a hot loop's clone: a stack of ranges still to add (a zero length
// marks where the two sums on top of the stack of sums are added).
template <class T = double, class Term>
SIFTA_INLINE T pairwise_sum(const Term& term, std::size_t first, std::size_t n) {
    constexpr std::size_t block = 128;
    if (n <= block) return block_sum<T>(term, first, n);
    // Each halving leaves at most 9/16 of a range: 80 levels hold any length.
    constexpr std::size_t depth = 80;
    struct Range {
        std::size_t first, n;
    };
    Range todo[2 * depth + 1];
    T sums[depth + 1];
    std::size_t ntodo = 0, nsums = 0;
    todo[ntodo++] = {first, n};
    while (ntodo > 0) {
        const Range r = todo[--ntodo];
        if (r.n == 0) {
            --nsums;
            sums[nsums - 1] += sums[nsums];
        } else if (r.n <= block) {
            sums[nsums++] = block_sum<T>(term, r.first, r.n);
        } else {
            std::size_t half = r.n / 2;
            half -= half % 8;
            todo[ntodo++] = {0, 0};
            todo[ntodo++] = {r.first + half, r.n - half};
            todo[ntodo++] = {r.first, half};
        }
    }
    return sums[0];
}

// np.sum of term(i) over [0, n): the reduction starts from zero.
template <class T = double, class Term>
SIFTA_INLINE T numpy_sum(const Term& term, std::size_t n) {
    return T(0) + pairwise_sum<T>(term, 0, n);
}

// Vectors of doubles (GCC's extension): two lanes, native to any x86-64;
// eight, native to AVX-512.
using TwoLanes = double __attribute__((vector_size(16)));
using EightLanes = double __attribute__((vector_size(64)));

// The largest term(i) minus the smallest, i in [0, n), n >= 1; NaN when a
// term is. Eight terms a step in vectors of Lanes (a compiler does not
// vectorise a max whose order could show), each lane starting from
// term(0): the same value as one scan from term(0) gives, as the sign of a
// zero at either end shows in the difference only when every term is a
// zero, and then both ends are term(0).
template <class Lanes = TwoLanes, class Term>
SIFTA_INLINE double range_of_terms(const Term& term, std::size_t n) {
    using Flags = decltype(Lanes{} != Lanes{});
    constexpr std::size_t lanes = sizeof(Lanes) / sizeof(double), step = 8, ways = step / lanes;
    const double first = term(0);
    Lanes largest[ways], smallest[ways];
    Flags nan[ways];
    for (std::size_t w = 0; w < ways; ++w) {
        largest[w] = smallest[w] = Lanes{} + first;
        nan[w] = Flags{};
    }
    std::size_t i = 0;
    for (; i + step <= n; i += step)
        for (std::size_t w = 0; w < ways; ++w) {
            Lanes v;
            for (std::size_t k = 0; k < lanes; ++k) v[k] = term(i + w * lanes + k);
            nan[w] |= v != v;
            largest[w] = v > largest[w] ? v : largest[w];
            smallest[w] = v < smallest[w] ? v : smallest[w];
        }
    double high = first, low = first;
    bool any_nan = false;
    auto take = [&](double v) {
        any_nan |= std::isnan(v);
        high = v > high ? v : high;
        low = v < low ? v : low;
    };
    for (std::size_t w = 0; w < ways; ++w)
        for (std::size_t k = 0; k < lanes; ++k) {
            take(largest[w][k]);
            take(smallest[w][k]);
            any_nan |= nan[w][k] != 0;
        }
    for (; i < n; ++i) take(term(i));
    return any_nan ? std::nan("") : high - low;
}

inline double numpy_sum(const double* x, std::size_t n) {
    return numpy_sum([x](std::size_t i) { return x[i]; }, n);
}

// np.std(x): sqrt(mean(|x - mean(x)|^2)).
double numpy_std(const double* x, std::size_t n);

// The standard deviation without overflow or underflow at the ends of the
// float range: np.std of x scaled by the power of two of its largest
// magnitude, scaled back.
double safe_std(const double* x, std::size_t n);

double max_of(const double* x, std::size_t n);
double min_of(const double* x, std::size_t n);
// max_of - min_of in one pass: NaN when a value is.
double range_of(const double* x, std::size_t n);

// sum[i] = sum[i] + x[i] and sum[i] = sum[i] + x[i] / by: each sample its own
// sum, so that the trials of an ensemble add up in trial order however wide
// the vector.
void add_to(double* sum, const double* x, std::size_t n);
void add_quotient_to(double* sum, const double* x, double by, std::size_t n);

// out[j] = x[j] - np.sum(rows, axis=0)[j] for count rows of n values, added as
// numpy adds them when n > 1: from +0.0, the rows one after another.
void minus_rows_in_order(const double* x, const double* rows, std::size_t count, std::size_t n, double* out);

// Whether every x[i] is finite; one pass without a branch per value.
bool all_finite(const double* x, std::size_t n);

// The largest |x[i]|, 0 for none; NaNs are passed over, as std::fmax passes them.
double largest_magnitude(const double* x, std::size_t n);

// v * 2^exponent with the bits of std::ldexp: multiplying by a power of two
// that is a normal double rounds once, as std::ldexp does; std::ldexp itself
// serves the exponents whose power is not one.
class PowerOfTwo {
public:
    explicit PowerOfTwo(int exponent);
    double operator()(double v) const { return exact ? v * power : std::ldexp(v, exponent); }
    // x[i] = (x[i] * factor) * 2^exponent for each of x[0..n), in one pass;
    // returns how many finite x[i] are no longer finite (overflows).
    std::size_t scale(double* x, std::size_t n, double factor = 1.0) const;
    // As scale over count rows of n values, rows[0..count * n), that also
    // writes np.sum(rows, axis=0) of the scaled rows to sums[0..n), added as
    // numpy adds them: from +0.0, the rows one after another. Returns whether
    // any finite value is no longer finite.
    bool scale_rows(double* rows, std::size_t count, std::size_t n, double factor, double* sums) const;

private:
    int exponent;
    bool exact;
    double power;
};

}  // namespace sifta::engine
