// Cubic-spline envelopes with not-a-knot ends: a cubic is reproduced
// exactly, other knots give scipy's CubicSpline to the bit, three knots the
// closed three-point spline. Every other kind gives its scipy interpolator's
// bits, and reproduces what it must (a line, a parabola).
#include "engine/extrema.hpp"
#include "engine/mirror.hpp"
#include "engine/spline.hpp"
#include "support.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using sifta::engine::Envelopes;
using sifta::engine::Knots;
using sifta::engine::Samples;
using sifta::engine::SplineKind;
using Values = std::vector<double>;

double cubic(double x) { return x * x * x - 2 * x * x + 3 * x - 1; }

// A cubic is its own not-a-knot spline, whatever the spacing of its knots.
Knots knots_on_cubic() {
    Knots k;
    k.t = {-2, 0, 1, 3, 4, 7, 11, 16};
    for (double t : k.t) k.value.push_back(cubic(t));
    return k;
}

// Uneven spacing, so that the elimination swaps rows. Expected:
// scipy 1.17 CubicSpline(t, value)(np.arange(16)), as float.hex().
Knots uneven_knots() { return Knots{{-1, 4, 5, 6, 13, 20, 22}, {2.75, -0.25, -2.5, 2.25, 0.25, -0.75, -4.25}}; }
const Values uneven_expected{
    0x1.225d0cf25bc2fp+4,  0x1.513c75efa1504p+4,  0x1.00208ba6ec2f3p+4,  0x1.da2e7b1d5f9d8p+2,
    -0x1.0000000000000p-2, -0x1.4000000000000p+1, 0x1.2000000000000p+1,  0x1.9365f192a931cp+2,
    0x1.ff2d98cdd6019p+2,  0x1.f6c61ddea098ep+2,  0x1.9d9ea8f223212p+2,  0x1.1726623577c40p+2,
    0x1.0d98e3ab71568p+1,  0x1.0000000000000p-2,  -0x1.92b33e4c62840p-1, -0x1.1da2b2c25d2aep+0,
};

// Three knots: the natural spline through them. (-1, 0), (1, 1), (3, 0) is
// 1.5u - 0.5u^3 in u = (x + 1) / 2 on the left, mirrored on the right;
// (-2, 1), (1, -2), (3, 0.5): PyEMD's cubic_spline_3pts at 0..3.
Knots three_symmetric() { return Knots{{-1, 1, 3}, {0, 1, 0}}; }
const Values three_symmetric_expected{0.6875, 1, 0.6875, 0};
Knots three_uneven() { return Knots{{-2, 1, 3}, {1, -2, 0.5}}; }
const Values three_uneven_expected{-1.75, -2, -1.0875, 0.5};

void check_close(const Values& got, const Values& expected) {
    REQUIRE(got.size() == expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        CAPTURE(i);
        CHECK(got[i] == doctest::Approx(expected[i]).epsilon(1e-12));
    }
}

}  // namespace

TEST_CASE("spline: both envelopes at once, of different knot counts") {
    const std::size_t n = 16;
    Values upper(n), lower(n), cubic_values(n);
    for (std::size_t i = 0; i < n; ++i) cubic_values[i] = cubic(static_cast<double>(i));
    Envelopes envelopes;
    SUBCASE("scipy's bits above, a cubic below") {
        envelopes.evaluate(uneven_knots(), knots_on_cubic(), Samples{n}, upper.data(), lower.data());
        CHECK(upper == uneven_expected);
        check_close(lower, cubic_values);
    }
    SUBCASE("the same with the envelopes swapped") {
        envelopes.evaluate(knots_on_cubic(), uneven_knots(), Samples{n}, upper.data(), lower.data());
        check_close(upper, cubic_values);
        CHECK(lower == uneven_expected);
    }
}

TEST_CASE("spline: three knots, beside a cubic or another three") {
    const std::size_t n = 4;
    Values upper(n), lower(n);
    Envelopes envelopes;
    envelopes.evaluate(three_symmetric(), three_uneven(), Samples{n}, upper.data(), lower.data());
    check_close(upper, three_symmetric_expected);
    check_close(lower, three_uneven_expected);

    Knots four{{-1, 0, 2, 3}, {}};
    for (double t : four.t) four.value.push_back(cubic(t));
    envelopes.evaluate(four, three_uneven(), Samples{n}, upper.data(), lower.data());
    check_close(upper, {cubic(0), cubic(1), cubic(2), cubic(3)});
    check_close(lower, three_uneven_expected);
}

TEST_CASE("spline: knots it cannot use") {
    const std::size_t n = 4;
    Values upper(n), lower(n);
    Envelopes envelopes;
    struct Bad {
        const char* name;
        Knots knots;
    };
    const Bad table[] = {
        {"two knots", {{-1, 4}, {0, 1}}},
        {"short of the start", {{1, 2, 3, 4}, {0, 1, 0, 1}}},
        {"short of the end", {{-1, 0, 1, 2}, {0, 1, 0, 1}}},
        {"a value not finite", {{-1, 1, 2, 4}, {0, std::numeric_limits<double>::infinity(), 0, 1}}},
        {"a value NaN", {{-1, 1, 2, 4}, {0, std::nan(""), 0, 1}}},
        {"knots out of order", {{-1, 2, 1, 4}, {0, 1, 0, 1}}},
    };
    for (const Bad& b : table) {
        CAPTURE(b.name);
        CHECK_THROWS_AS(envelopes.evaluate(b.knots, three_symmetric(), Samples{n}, upper.data(), lower.data()),
                        std::domain_error);
        CHECK_THROWS_AS(envelopes.evaluate(three_symmetric(), b.knots, Samples{n}, upper.data(), lower.data()),
                        std::domain_error);
    }
}

namespace {

// scipy 1.17 on uneven_knots() at np.arange(16), as float.hex(): Akima1DInterpolator,
// PchipInterpolator, CubicHermiteSpline with np.gradient slopes, interp1d.
struct KindBits {
    SplineKind kind;
    Values expected;
};
const KindBits kind_bits[] = {
    {SplineKind::akima,
     {
         0x1.5d3ad8f229448p+1,
         0x1.25c505b7c37bcp+1,
         0x1.9296bf3bc554ap+0,
         0x1.5deaffc66b534p-1,
         -0x1.0000000000000p-2,
         -0x1.4000000000000p+1,
         0x1.2000000000000p+1,
         0x1.0333d4edd4128p+1,
         0x1.bcb525d2c908fp+0,
         0x1.6975b69a57ae7p+0,
         0x1.13369ee74917ap+0,
         0x1.810a42dd248d9p-1,
         0x1.dfba0394a0f88p-2,
         0x1.0000000000000p-2,
         0x1.90a667c6fff61p-4,
         -0x1.1d9e2e03be3a9p-6,
     }},
    {SplineKind::pchip,
     {
         0x1.4e54b24cb9728p+1,
         0x1.1ba1edf069c80p+1,
         0x1.96bcd40eadfbep+0,
         0x1.840376b71c462p-1,
         -0x1.0000000000000p-2,
         -0x1.4000000000000p+1,
         0x1.2000000000000p+1,
         0x1.14cdfe81ddaaep+1,
         0x1.ee66007f60c71p+0,
         0x1.9a4f1d1b9d7b2p+0,
         0x1.394865811e99cp+0,
         0x1.ae85d8b12294cp-1,
         0x1.005f889545694p-1,
         0x1.0000000000000p-2,
         0x1.7d1bf8bca9307p-4,
         -0x1.e11d0e4e98058p-7,
     }},
    {SplineKind::cubic_hermite,
     {
         0x1.2f5c28f5c28f5p+1,
         0x1.1ae147ae147afp+1,
         0x1.f0a3d70a3d70bp+0,
         0x1.3ae147ae147acp+0,
         -0x1.0000000000000p-2,
         -0x1.4000000000000p+1,
         0x1.2000000000000p+1,
         0x1.4c5693c746e76p+2,
         0x1.89515a4f1d1bap+2,
         0x1.6a0776aba96c3p+2,
         0x1.11900bf112a8ap+2,
         0x1.46047a66ff410p+1,
         0x1.05d4b61c5c8c0p+0,
         0x1.0000000000000p-2,
         0x1.a96c38b918a15p-3,
         0x1.9b3df290cb027p-2,
     }},
    {SplineKind::quadratic,
     {
         0x1.0a015ba70a8bep+2,
         0x1.23ced6475c9e9p+2,
         0x1.fad0dfc1ec702p+1,
         0x1.2d9c50e7aeb14p+1,
         -0x1.0000000000000p-2,
         -0x1.4000000000000p+1,
         0x1.2000000000001p+1,
         0x1.91e3c1874a3d9p+2,
         0x1.026871a1543a9p+3,
         0x1.e8c765321aa70p+2,
         0x1.539846603a107p+2,
         0x1.905302193c478p+1,
         0x1.713051078078cp+0,
         0x1.0000000000007p-2,
         -0x1.cbabbb90236d5p-2,
         -0x1.4f20f74934339p-1,
     }},
    {SplineKind::slinear,
     {
         0x1.1333333333334p+1,
         0x1.8cccccccccccep+0,
         0x1.e666666666667p-1,
         0x1.6666666666667p-2,
         -0x1.0000000000000p-2,
         -0x1.4000000000000p+1,
         0x1.2000000000000p+1,
         0x1.f6db6db6db6dbp+0,
         0x1.adb6db6db6db6p+0,
         0x1.6492492492492p+0,
         0x1.1b6db6db6db6dp+0,
         0x1.a492492492492p-1,
         0x1.1249249249249p-1,
         0x1.0000000000000p-2,
         0x1.b6db6db6db6dbp-4,
         -0x1.2492492492494p-5,
     }},
    {SplineKind::linear,
     {
         0x1.1333333333333p+1,
         0x1.8cccccccccccdp+0,
         0x1.e666666666668p-1,
         0x1.6666666666668p-2,
         -0x1.0000000000000p-2,
         -0x1.4000000000000p+1,
         0x1.2000000000000p+1,
         0x1.f6db6db6db6dcp+0,
         0x1.adb6db6db6db7p+0,
         0x1.6492492492492p+0,
         0x1.1b6db6db6db6ep+0,
         0x1.a492492492494p-1,
         0x1.124924924924ap-1,
         0x1.0000000000000p-2,
         0x1.b6db6db6db6dcp-4,
         -0x1.2492492492490p-5,
     }},
};

}  // namespace

TEST_CASE("spline: every other kind gives its scipy interpolator's bits") {
    const std::size_t n = 16;
    for (const KindBits& k : kind_bits) {
        CAPTURE(static_cast<int>(k.kind));
        Envelopes envelopes(k.kind);
        Values upper(n), lower(n);
        envelopes.evaluate(uneven_knots(), uneven_knots(), Samples{n}, upper.data(), lower.data());
        CHECK(upper == k.expected);
        CHECK(lower == k.expected);
    }
}

TEST_CASE("spline: lines stay lines, the quadratic B-spline keeps a parabola") {
    const std::size_t n = 6;
    const Values at{0, 1, 2, 3, 4, 5};
    Knots line{{-1, 0, 2, 3, 5, 6}, {}}, parabola{{-1, 0, 2, 3, 5, 6}, {}};
    for (double t : line.t) line.value.push_back(2 * t + 1);
    for (double t : parabola.t) parabola.value.push_back(t * t - 3 * t);
    Values expected_line, expected_parabola;
    for (double t : at) {
        expected_line.push_back(2 * t + 1);
        expected_parabola.push_back(t * t - 3 * t);
    }
    for (SplineKind kind : {SplineKind::akima, SplineKind::pchip, SplineKind::cubic_hermite, SplineKind::slinear,
                            SplineKind::quadratic, SplineKind::linear}) {
        CAPTURE(static_cast<int>(kind));
        Envelopes envelopes(kind);
        Values upper(n), lower(n);
        envelopes.evaluate(line, parabola, Samples{n}, upper.data(), lower.data());
        check_close(upper, expected_line);
        if (kind == SplineKind::quadratic) check_close(lower, expected_parabola);
    }
}

TEST_CASE("spline: at given sample times, between the knots too") {
    const Values times{0, 0.5, 1.25, 2, 3.5};
    Knots line{{-1, 1, 2, 4}, {-1, 1, 2, 4}};
    Values upper(times.size()), lower(times.size());
    Envelopes envelopes(SplineKind::pchip);
    envelopes.evaluate(line, line, Samples{times.size(), times.data()}, upper.data(), lower.data());
    check_close(upper, times);
    Knots short_knots{{0.25, 1, 2, 4}, {0, 1, 2, 4}};
    CHECK_THROWS_AS(envelopes.evaluate(short_knots, line, Samples{times.size(), times.data()}, upper.data(), lower.data()),
                    std::domain_error);
}

namespace {

// Pieces of every length from none to more than two blocks of samples, the
// first one short of a block at the signal's start, knots past both ends:
// on a cubic, which its not-a-knot spline reproduces.
Knots ragged_cubic() {
    Knots k;
    k.t = {-7.5, -2, 0.5, 1, 2.5, 3, 7, 8, 12.5, 21, 22, 30.5};
    for (double t : k.t) k.value.push_back(cubic(t));
    return k;
}
const std::size_t ragged_samples = 31;

Knots with_values_of(std::vector<double> t, double scale) {
    Knots k{std::move(t), {}};
    for (std::size_t i = 0; i < k.t.size(); ++i) k.value.push_back(scale * ((i * 7) % 5) - 1.5);
    return k;
}

}  // namespace

TEST_CASE("spline: pieces of every length, knots past both ends") {
    const std::size_t n = ragged_samples;
    Values upper(n), lower(n), at(n), cubic_values(n);
    for (std::size_t i = 0; i < n; ++i) {
        at[i] = static_cast<double>(i);
        cubic_values[i] = cubic(at[i]);
    }
    Envelopes envelopes;
    envelopes.evaluate(ragged_cubic(), ragged_cubic(), Samples{n}, upper.data(), lower.data());
    check_close(upper, cubic_values);
    CHECK(lower == upper);
    // The same positions given as times: the same bits.
    Values timed_upper(n), timed_lower(n);
    envelopes.evaluate(ragged_cubic(), ragged_cubic(), Samples{n, at.data()}, timed_upper.data(), timed_lower.data());
    CHECK(timed_upper == upper);
    CHECK(timed_lower == lower);
}

// The two envelopes' systems are solved side by side as far as both go, the
// larger one's remaining rows alone: an envelope's bits are the same whatever
// the envelope beside it (here against the one solved beside three knots,
// which the closed three-point spline takes).
TEST_CASE("spline: an envelope's bits do not depend on the envelope beside it") {
    const std::size_t n = ragged_samples;
    const Knots envelopes_of[] = {
        ragged_cubic(),
        with_values_of({-1, 4, 5, 6, 13, 20, 22, 31}, 0.75),  // uneven: rows interchanged
        with_values_of({-3, 9, 17, 30}, 1.0),                 // the smallest system
        with_values_of({-1, 2, 11, 12, 30}, -2.0),
    };
    const Knots partners[] = {
        Knots{{-1, 15, 31}, {0, 1, 0}},
        with_values_of({-3, 9, 17, 30}, 0.5),
        with_values_of({-1, 2, 11, 12, 30}, 1.5),
        with_values_of({-1, 4, 5, 6, 13, 20, 22, 31}, -1.0),
        ragged_cubic(),
        with_values_of({-4, -1, 0, 1, 2, 3, 5, 6, 8, 9, 10, 12, 13, 15, 16, 18, 19, 20, 22, 24, 25, 27, 28, 30, 31}, 2.0),
    };
    Envelopes envelopes;
    Values alone(n), other(n), upper(n), lower(n);
    for (const Knots& knots : envelopes_of) {
        CAPTURE(knots.size());
        envelopes.evaluate(knots, partners[0], Samples{n}, alone.data(), other.data());
        for (const Knots& partner : partners) {
            CAPTURE(partner.size());
            envelopes.evaluate(knots, partner, Samples{n}, upper.data(), lower.data());
            CHECK(upper == alone);
            envelopes.evaluate(partner, knots, Samples{n}, upper.data(), lower.data());
            CHECK(lower == alone);
        }
    }
}

namespace {

// Knots from -2.5 past n - 1, `spacing` apart give or take a third of it,
// values scattered about `level`.
Knots spread(std::size_t n, double spacing, double level) {
    Knots k;
    double t = -2.5;
    for (std::size_t i = 0; k.t.empty() || k.t.back() < static_cast<double>(n - 1); ++i) {
        k.t.push_back(t);
        k.value.push_back(level + static_cast<double>((i * 7919) % 1009) / 1009.0);
        t += spacing * (1 + (static_cast<double>((i * 31) % 7) - 3) / 9.0);
    }
    return k;
}

}  // namespace

// The mean is taken in blocks behind the writing, each envelope kept in a
// window that moves down the signal and grows for a long piece: its bits are
// those of both envelopes evaluated whole, whichever envelope runs ahead, and
// whether or not the mode is written over the old one.
TEST_CASE("spline: the mean taken behind the envelopes is the mean of the whole envelopes") {
    const std::size_t longer = 20000;  // than a window
    struct Case {
        const char* name;
        std::size_t n;
        double upper_spacing, lower_spacing;
        SplineKind kind;
        bool single, timed;
    };
    const Case cases[] = {
        {"noise: knots a few samples apart", longer, 3, 3.5, SplineKind::cubic, false, false},
        {"the lower envelope in pieces longer than a window", longer, 3, 9000, SplineKind::cubic, false, false},
        {"the upper envelope far ahead", longer, 7000, 2.5, SplineKind::cubic, false, false},
        {"pieces around a block of the mean", longer, 500, 700, SplineKind::cubic, false, false},
        {"float32", longer, 3, 4, SplineKind::cubic, true, false},
        {"at given sample times", longer, 3, 5, SplineKind::cubic, false, true},
        {"three knots below: evaluated whole", longer, 3, 15000, SplineKind::cubic, false, false},
        {"another kind: evaluated whole", longer, 3, 4, SplineKind::akima, false, false},
        {"no longer than a window: evaluated whole", 5000, 3, 4, SplineKind::cubic, true, false},
    };
    for (const Case& c : cases) {
        const std::size_t n = c.n;
        Values times(n), old(n);
        for (std::size_t i = 0; i < n; ++i) {
            times[i] = static_cast<double>(i) + 0.25 * static_cast<double>(i % 3 == 1);
            old[i] = static_cast<double>((i * 613) % 997) / 997.0 - 0.5;
        }
        const std::string name = c.name;
        CAPTURE(name);
        const Knots upper = spread(n, c.upper_spacing, 1), lower = spread(n, c.lower_spacing, -2);
        CAPTURE(lower.size());
        const Samples at{n, c.timed ? times.data() : nullptr};
        Envelopes envelopes(c.kind, c.single);
        Values u(n), l(n), expected(n), mode(n);
        envelopes.evaluate(upper, lower, at, u.data(), l.data());
        for (std::size_t i = 0; i < n; ++i) {
            const double mean = 0.5 * (u[i] + l[i]);
            expected[i] = c.single ? static_cast<float>(old[i] - static_cast<float>(mean)) : old[i] - mean;
        }
        envelopes.subtract_mean(upper, lower, at, old.data(), mode.data());
        CHECK(mode == expected);
        // Sifted in place, as the fixed rules sift.
        mode = old;
        envelopes.subtract_mean(upper, lower, at, mode.data(), mode.data());
        CHECK(mode == expected);
    }
}

// Split over threads, each system is solved alone and the mean is taken
// range by range, the pieces that cross a range's ends written in part on
// either side: the bits of one thread, in place or not, and its errors.
TEST_CASE("spline: the mean split over threads is the mean of one thread") {
    const std::size_t n = 3 * (std::size_t{1} << 14) + 1237;  // ranges and a part of one
    struct Case {
        const char* name;
        double upper_spacing, lower_spacing;
        bool single, timed;
    };
    const Case cases[] = {
        {"noise: knots a few samples apart", 3, 3.5, false, false},
        {"pieces across several ranges", 2.5, 40000, false, false},
        {"float32", 3, 4, true, false},
        {"at given sample times", 3, 5, false, true},
    };
    Values times(n), old(n);
    for (std::size_t i = 0; i < n; ++i) {
        times[i] = static_cast<double>(i) + 0.25 * static_cast<double>(i % 3 == 1);
        old[i] = static_cast<double>((i * 613) % 997) / 997.0 - 0.5;
    }
    for (const Case& c : cases) {
        const std::string name = c.name;
        CAPTURE(name);
        const Knots upper = spread(n, c.upper_spacing, 1), lower = spread(n, c.lower_spacing, -2);
        const Samples at{n, c.timed ? times.data() : nullptr};
        Envelopes envelopes(SplineKind::cubic, c.single);
        Values one(n), split(n);
        envelopes.subtract_mean(upper, lower, at, old.data(), one.data());
        for (unsigned threads : {2u, 5u}) {
            CAPTURE(threads);
            envelopes.subtract_mean(upper, lower, at, old.data(), split.data(), threads);
            CHECK(split == one);
            // Sifted in place, as the fixed rules sift.
            split = old;
            envelopes.subtract_mean(upper, lower, at, split.data(), split.data(), threads);
            CHECK(split == one);
        }
    }
    // Values so far apart that the slopes overflow: the solve cannot end.
    Knots steep = spread(n, 3, 0);
    for (std::size_t i = 0; i < steep.size(); ++i) steep.value[i] = i % 2 ? 1e308 : -1e308;
    Envelopes envelopes;
    Values mode(n);
    for (unsigned threads : {1u, 4u}) {
        CAPTURE(threads);
        CHECK_THROWS_AS(envelopes.subtract_mean(steep, spread(n, 4, -2), Samples{n}, old.data(), mode.data(), threads),
                        std::domain_error);
        CHECK_THROWS_AS(envelopes.subtract_mean(spread(n, 4, 2), steep, Samples{n}, old.data(), mode.data(), threads),
                        std::domain_error);
    }
}

// The fixed rules' sift walks envelopes of few knots front to back, taking
// the mean and the new mode's extrema block by block: the bits of the mean
// taken behind and of find_extrema on its mode, or (envelopes of many
// knots) that mean alone. Envelopes of opposite values at the same knots
// leave the old mode's values, flat runs, zeros and NaN included, in the
// new one, so that a flat run forces the extrema found one by one.
TEST_CASE("spline: the sift that finds the extrema as it goes gives the mean and extrema of two passes") {
    const std::size_t n = 20000;  // several blocks of the walk
    struct Case {
        const char* name;
        double upper_spacing, lower_spacing;
        bool single, timed, mirrored, fused;
        void (*mark)(Values& old);
    };
    auto none = [](Values&) {};
    const Case cases[] = {
        {"noise: knots a few samples apart", 3, 3.5, false, false, false, false, none},
        {"float32", 40, 55, true, false, false, false, none},
        {"few knots", 40, 55, false, false, false, true, none},
        {"pieces across blocks", 3000, 2100, false, false, false, true, none},
        {"at given sample times", 40, 700, false, true, false, true, none},
        {"a flat run of zeros", 300, 300, false, false, true, true,
         [](Values& old) { std::fill(old.begin() + 2040, old.begin() + 2060, 0.0); }},
        {"a zero and NaN", 300, 300, false, false, true, true,
         [](Values& old) {
             old[4095] = 0;
             old[7000] = std::numeric_limits<double>::quiet_NaN();
         }},
    };
    Values times(n), old(n);
    for (std::size_t i = 0; i < n; ++i) times[i] = static_cast<double>(i) + 0.25 * static_cast<double>(i % 3 == 1);
    for (const Case& c : cases) {
        const std::string name = c.name;
        CAPTURE(name);
        for (std::size_t i = 0; i < n; ++i) old[i] = static_cast<double>((i * 613) % 997) / 997.0 - 0.5;
        c.mark(old);
        const Knots upper = spread(n, c.upper_spacing, 1);
        Knots lower = spread(n, c.lower_spacing, -2);
        if (c.mirrored) {
            lower = upper;
            for (double& v : lower.value) v = -v;
        }
        const Samples at{n, c.timed ? times.data() : nullptr};
        Envelopes envelopes(SplineKind::cubic, c.single);
        Values expected(n), mode = old;
        envelopes.subtract_mean(upper, lower, at, old.data(), expected.data());
        if (c.mirrored)
            CHECK(std::equal(expected.begin(), expected.end(), old.begin(),
                             [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }));
        sifta::engine::Extrema two_passes, found;
        sifta::engine::find_extrema(expected.data(), n, two_passes);
        CHECK(envelopes.sift_and_find(upper, lower, at, mode.data(), found) == c.fused);
        CHECK(std::equal(mode.begin(), mode.end(), expected.begin(),
                         [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }));
        if (!c.fused) continue;
        CHECK(found.maxima == two_passes.maxima);
        CHECK(found.minima == two_passes.minima);
        CHECK(found.zero_crossings == two_passes.zero_crossings);
    }
}
