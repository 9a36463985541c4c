// Cubic-spline envelopes with not-a-knot ends: a cubic is reproduced
// exactly, other knots give scipy's CubicSpline to the bit, three knots the
// closed three-point spline.
#include "engine/mirror.hpp"
#include "engine/spline.hpp"
#include "support.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

using sifta::engine::Envelopes;
using sifta::engine::Knots;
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
        envelopes.evaluate(uneven_knots(), knots_on_cubic(), n, upper.data(), lower.data());
        CHECK(upper == uneven_expected);
        check_close(lower, cubic_values);
    }
    SUBCASE("the same with the envelopes swapped") {
        envelopes.evaluate(knots_on_cubic(), uneven_knots(), n, upper.data(), lower.data());
        check_close(upper, cubic_values);
        CHECK(lower == uneven_expected);
    }
}

TEST_CASE("spline: three knots, beside a cubic or another three") {
    const std::size_t n = 4;
    Values upper(n), lower(n);
    Envelopes envelopes;
    envelopes.evaluate(three_symmetric(), three_uneven(), n, upper.data(), lower.data());
    check_close(upper, three_symmetric_expected);
    check_close(lower, three_uneven_expected);

    Knots four{{-1, 0, 2, 3}, {}};
    for (double t : four.t) four.value.push_back(cubic(t));
    envelopes.evaluate(four, three_uneven(), n, upper.data(), lower.data());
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
    };
    for (const Bad& b : table) {
        CAPTURE(b.name);
        CHECK_THROWS_AS(envelopes.evaluate(b.knots, three_symmetric(), n, upper.data(), lower.data()), std::domain_error);
        CHECK_THROWS_AS(envelopes.evaluate(three_symmetric(), b.knots, n, upper.data(), lower.data()), std::domain_error);
    }
}
