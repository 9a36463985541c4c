// Sums in numpy's order. Expected: numpy 2.4's np.sum and np.std, as float.hex().
#include "engine/sums.hpp"
#include "support.hpp"

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Large and small terms mixed, so that the order of the additions shows in
// the last bits. numpy: i = np.arange(n);
// ((i * 7919) % 1000) / 7.0 - 50 + np.where(i % 5 == 0, 1e15, 0.0)
std::vector<double> mixed(std::size_t n) {
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = static_cast<double>((i * 7919) % 1000) / 7.0 - 50 + (i % 5 == 0 ? 1e15 : 0.0);
    return x;
}

double left_to_right(const std::vector<double>& x) {
    double sum = 0;
    for (double v : x) sum += v;
    return sum;
}

// The same value, zeros by their sign, any NaN as any other.
bool same_bits(double a, double b) {
    return std::isnan(a) ? std::isnan(b) : a == b && std::signbit(a) == std::signbit(b);
}

}  // namespace

TEST_CASE("numpy_sum adds pairwise, in blocks of eight running sums") {
    struct Sum {
        std::size_t n;
        double numpy;
    };
    // Below 8 terms and at 8, numpy adds one after another; from 100 on its
    // order gives other bits than a plain loop.
    const Sum table[] = {
        {7, 0x1.c6bf526340421p+50},   {8, 0x1.c6bf526340450p+50},    {100, 0x1.1c37937e081f8p+54},
        {129, 0x1.717b72f0a42aap+54}, {1000, 0x1.6345785d8a29cp+57}, {4099, 0x1.6c2734f97a6aap+59},
    };
    for (const Sum& s : table) {
        CAPTURE(s.n);
        const std::vector<double> x = mixed(s.n);
        CHECK(sifta::engine::numpy_sum(x.data(), x.size()) == s.numpy);
        if (s.n >= 100) CHECK(left_to_right(x) != s.numpy);
    }
}

TEST_CASE("numpy_std, and safe_std at the ends of the range") {
    const std::vector<double> x = mixed(1000);
    CHECK(sifta::engine::numpy_std(x.data(), x.size()) == 0x1.6bcc41e8ffffep+48);
    CHECK(sifta::engine::safe_std(x.data(), x.size()) == 0x1.6bcc41e8ffffep+48);
    const std::vector<double> small{1, 2, 3, 4};
    CHECK(sifta::engine::safe_std(small.data(), small.size()) == 0x1.1e3779b97f4a8p+0);
    // np.std overflows to inf here; the std of {a, -a} is a.
    const std::vector<double> huge{1e300, -1e300};
    CHECK(std::isinf(sifta::engine::numpy_std(huge.data(), huge.size())));
    CHECK(sifta::engine::safe_std(huge.data(), huge.size()) == 1e300);
    const std::vector<double> tiny{0x1p-1070, -0x1p-1070};
    CHECK(sifta::engine::safe_std(tiny.data(), tiny.size()) == 0x1p-1070);
}

TEST_CASE("max_of, min_of and range_of pass a NaN on, as np.max and np.min do") {
    const std::vector<double> x{1, 5, -2, 3};
    CHECK(sifta::engine::max_of(x.data(), x.size()) == 5);
    CHECK(sifta::engine::min_of(x.data(), x.size()) == -2);
    const std::vector<double> with_nan{1, std::numeric_limits<double>::quiet_NaN(), 3};
    CHECK(std::isnan(sifta::engine::max_of(with_nan.data(), with_nan.size())));
    CHECK(std::isnan(sifta::engine::min_of(with_nan.data(), with_nan.size())));
    CHECK(sifta::engine::range_of(x.data(), x.size()) == 7);
    for (const std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
        std::vector<double> y = x;
        y[at] = std::numeric_limits<double>::quiet_NaN();
        CHECK(std::isnan(sifta::engine::range_of(y.data(), y.size())));
    }
}

TEST_CASE("PowerOfTwo: std::ldexp's bits, the overflows counted") {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> x{1.5, -0x1.fffffffffffffp+1023, 0x1p-1074, 0x1.8p-1022, -3.25, 0.0, -0.0, inf, nan};
    // Exponents whose power is a normal double, and those beyond, where std::ldexp serves.
    for (const int exponent : {0, 7, -7, 1023, -1022, 1024, -1030, -1074, 1100, -1100, 2000}) {
        CAPTURE(exponent);
        const sifta::engine::PowerOfTwo scale(exponent);
        std::vector<double> scaled = x;
        const std::size_t overflows = scale.scale(scaled.data(), scaled.size(), 3.0);
        std::size_t expected_overflows = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double want = std::ldexp(x[i] * 3.0, exponent);
            CHECK(same_bits(scale(x[i] * 3.0), want));
            CHECK(same_bits(scaled[i], want));
            expected_overflows += std::isfinite(x[i]) && !std::isfinite(want);
        }
        CHECK(overflows == expected_overflows);
    }
}

TEST_CASE("PowerOfTwo::scale_rows: scale's bits, the rows summed down each column from +0.0") {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> mix = mixed(40);
    struct Case {
        std::size_t count, n;
        int exponent;
        double huge;  // put into one value: an overflow, a value already infinite, or none
    };
    // Columns in blocks of eight and those after them, exponents whose power
    // is a normal double and one beyond.
    const Case cases[] = {{0, 5, 0, 0.0},   {1, 1, 0, 0.0},     {4, 8, 3, 0.0},        {5, 13, -7, 0.0},
                          {3, 21, 0, -0.0}, {2, 9, -1074, 0.0}, {3, 17, 1, 0x1p1023},  {2, 3, 1, 0x1p1023},
                          {3, 17, 0, inf},  {3, 11, 0, -inf},   {6, 40, 2, 0x1.8p1022}};
    for (const Case& c : cases) {
        CAPTURE(c.count);
        CAPTURE(c.n);
        CAPTURE(c.exponent);
        std::vector<double> rows(c.count * c.n);
        for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = mix[i % mix.size()] * (i % 3 == 0 ? -1e-17 : 1.0);
        if (!rows.empty() && c.huge != 0.0) rows[rows.size() / 2] = c.huge;
        if (!rows.empty() && std::signbit(c.huge)) rows[0] = -0.0;
        const sifta::engine::PowerOfTwo up(c.exponent);
        std::vector<double> expected = rows;
        const std::size_t overflows = up.scale(expected.data(), expected.size(), 1.5);
        std::vector<double> sums(c.n, 7.0);
        CHECK(up.scale_rows(rows.data(), c.count, c.n, 1.5, sums.data()) == (overflows != 0));
        for (std::size_t i = 0; i < rows.size(); ++i) CHECK(same_bits(rows[i], expected[i]));
        for (std::size_t j = 0; j < c.n; ++j) {
            double sum = 0.0;
            for (std::size_t r = 0; r < c.count; ++r) sum += expected[r * c.n + j];
            CHECK(same_bits(sums[j], sum));
        }
    }
}

TEST_CASE("largest_magnitude passes NaNs over, and all_finite finds the one value that is not") {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> x = mixed(1003);
    double largest = 0;
    for (double v : x) largest = std::fmax(largest, std::fabs(v));
    CHECK(sifta::engine::largest_magnitude(x.data(), x.size()) == largest);
    CHECK(sifta::engine::all_finite(x.data(), x.size()));
    for (const std::size_t at : {std::size_t{0}, std::size_t{500}, std::size_t{1002}}) {
        CAPTURE(at);
        for (const double bad : {nan, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
            std::vector<double> y = x;
            y[at] = bad;
            CHECK(!sifta::engine::all_finite(y.data(), y.size()));
            double expected = 0;
            for (double v : y) expected = std::fmax(expected, std::fabs(v));
            CHECK(sifta::engine::largest_magnitude(y.data(), y.size()) == expected);
        }
    }
    CHECK(sifta::engine::largest_magnitude(x.data(), 0) == 0.0);
}

TEST_CASE("range_of in lanes: the value of one scan from the first sample, NaN anywhere") {
    // Long enough for the lanes and a tail; zeros of either sign at the ends.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> x = mixed(37);
    CHECK(sifta::engine::range_of(x.data(), x.size()) == 0x1.c6bf52634043ap+49);
    for (const std::size_t at : {std::size_t{0}, std::size_t{9}, std::size_t{31}, std::size_t{36}}) {
        std::vector<double> y = x;
        y[at] = nan;
        CAPTURE(at);
        CHECK(std::isnan(sifta::engine::range_of(y.data(), y.size())));
    }
    // Every value a zero: the range is term(0) - term(0), +0.
    std::vector<double> zeros(20, 0.0);
    for (std::size_t i = 0; i < zeros.size(); i += 3) zeros[i] = -0.0;
    CHECK(same_bits(sifta::engine::range_of(zeros.data(), zeros.size()), 0.0));
    // Zeros of both signs at the top, the rest below: the distance down.
    std::vector<double> low(20, -0.0);
    low[5] = 0.0;
    low[17] = -3.0;
    CHECK(same_bits(sifta::engine::range_of(low.data(), low.size()), 3.0));
}
