// Extrema and zero crossings. Expected values: PyEMD 1.10's
// EMD().find_extrema(np.arange(n), S) (its 'simple' detection), except
// where marked as one of its two plateau faults, which the engine mends.
#include "engine/extrema.hpp"
#include "support.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using sifta::engine::Extrema;
using Index = std::vector<std::size_t>;

struct Case {
    const char* name;
    std::vector<double> signal;
    Index maxima, minima;
};

const Case cases[] = {
    {"strict turns", {0, 1, 0, -1, 0}, {1}, {3}},
    // Flat runs count once, at their middle rounded half to even:
    // samples 1-2 -> 2 (PyEMD: not found, a run from sample 1), 4-6 -> 5, 8-11 -> 10.
    {"flat runs at their middle", {0, 1, 1, 0, -1, -1, -1, 0, 2, 2, 2, 2, 0, 1}, {2, 10}, {5, 12}},
    {"flat run on a rise", {0, 1, 1, 2, 1}, {3}, {}},
    {"flat run at the end", {0, 1, 0, 2, 2}, {1}, {2}},
    // PyEMD takes the signal's last difference as the slope before a flat start: maximum at 0.
    {"flat run at the start", {2, 2, 1, 3, 1, 2, 5}, {3}, {2, 4}},
    // Samples 2-5 -> round(3.5) = 4.
    {"flat maximum", {5, 0, 1, 1, 1, 1, 0, 1}, {4}, {1, 6}},
    // PyEMD drops a flat run from sample 1: no minimum. Samples 1-4 -> round(2.5) = 2.
    {"flat run from sample 1", {0, -1, -1, -1, -1, 0, 3}, {}, {2}},
    {"all flat", {3, 3, 3, 3}, {}, {}},
    {"too short", {0, 1}, {}, {}},
};

}  // namespace

TEST_CASE("extrema: sign changes of the slope, flat runs once at their middle") {
    Extrema e;
    for (const Case& c : cases) {
        CAPTURE(c.name);
        sifta::engine::find_extrema(c.signal.data(), c.signal.size(), e);
        CHECK(e.maxima == c.maxima);
        CHECK(e.minima == c.minima);
        CHECK(e.count() == c.maxima.size() + c.minima.size());
    }
}

TEST_CASE("extrema: one Extrema reused from a long signal to a short one") {
    Extrema e;
    const std::vector<double> long_signal{0, 3, 0, 3, 0, 3, 0, 3, 0};
    sifta::engine::find_extrema(long_signal.data(), long_signal.size(), e);
    CHECK(e.maxima == Index{1, 3, 5, 7});
    const std::vector<double> short_signal{0, -1, 0};
    sifta::engine::find_extrema(short_signal.data(), short_signal.size(), e);
    CHECK(e.maxima.empty());
    CHECK(e.minima == Index{1});
}

TEST_CASE("zero crossings: negative products of neighbours, each run of zeros once") {
    struct Crossings {
        std::vector<double> signal;
        std::size_t count;
    };
    const Crossings table[] = {
        {{1, -1, 1, -1}, 3},
        {{1, 0, 0, -1}, 1},
        {{0, 0, 1, -1, 0}, 3},
        {{2, 0, 1, 0, 0, 3}, 2},
        {{1, 2, 3}, 0},
        // The product underflows to -0: PyEMD misses these crossings too.
        {{1e-170, -1e-170, 1e-170}, 0},
    };
    for (const Crossings& c : table) {
        CAPTURE(c.signal);
        CHECK(sifta::engine::count_zero_crossings(c.signal.data(), c.signal.size()) == c.count);
    }
}

TEST_CASE("extrema: the processor's own pass finds what the portable one finds, zero crossings included") {
    // Every length up to past two blocks of eight: strict turns, ties and
    // zeros, products that underflow, a flat run, values that are not finite.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Kind {
        const char* name;
        double (*value)(std::size_t i, double nan, double inf);
    };
    const Kind kinds[] = {
        {"scattered", [](std::size_t i, double, double) { return static_cast<double>((i * 7919) % 1009) / 1009.0; }},
        {"ties and zeros", [](std::size_t i, double, double) { return static_cast<double>((i * 7919) % 7 % 3) - 1; }},
        {"underflowing products", [](std::size_t i, double, double) { return (i * 7919) % 3 == 0 ? 1e-170 : -1e-170; }},
        {"one flat run",
         [](std::size_t i, double, double) { return i > 20 && i < 25 ? 0.5 : static_cast<double>(i % 2); }},
        {"not finite",
         [](std::size_t i, double nan, double inf) {
             return i % 11 == 5 ? nan : i % 13 == 7 ? -inf : static_cast<double>((i * 7919) % 5);
         }},
    };
    Extrema fast, portable;
    for (const Kind& kind : kinds)
        for (std::size_t n = 0; n <= 70; ++n) {
            CAPTURE(kind.name);
            CAPTURE(n);
            std::vector<double> s(n);
            for (std::size_t i = 0; i < n; ++i) s[i] = kind.value(i, nan, inf);
            sifta::engine::find_extrema(s.data(), n, fast);
            sifta::engine::find_extrema_portable(s.data(), n, portable);
            CHECK(fast.maxima == portable.maxima);
            CHECK(fast.minima == portable.minima);
            CHECK(fast.zero_crossings == portable.zero_crossings);
            CHECK(fast.zero_crossings == sifta::engine::count_zero_crossings(s.data(), n));
        }
}

TEST_CASE("extrema: a pass split into ranges of samples finds what one pass finds") {
    // Ranges of 2^16 inner samples: turns, zeros and a flat run on their
    // boundaries, in a signal of three ranges and a part of one.
    const std::size_t n = 3 * 65536 + 77, boundary = 65536;
    struct Kind {
        const char* name;
        double (*value)(std::size_t i);
    };
    const Kind kinds[] = {
        {"scattered", [](std::size_t i) { return static_cast<double>((i * 7919) % 1009) / 1009.0 - 0.5; }},
        {"turns and zeros at the boundaries",
         [](std::size_t i) {
             const std::size_t near = i % boundary;
             return near < 3 || near > boundary - 3 ? 0.0 : static_cast<double>(i % 2) - 0.25;
         }},
        {"a flat run across a boundary",
         [](std::size_t i) {
             return i + 2 >= 2 * boundary && i <= 2 * boundary + 2 ? 2.0 : static_cast<double>((i * 31) % 7);
         }},
        {"smooth", [](std::size_t i) { return std::sin(static_cast<double>(i) / 900.0); }},
        // NaN between the turns: differences that neither rise nor fall.
        {"not finite",
         [](std::size_t i) {
             return i % 4 == 3 ? std::numeric_limits<double>::quiet_NaN() : static_cast<double>(i % 4 == 1);
         }},
    };
    Extrema whole, split;
    for (const Kind& kind : kinds) {
        CAPTURE(kind.name);
        std::vector<double> s(n);
        std::vector<float> single(n);
        for (std::size_t i = 0; i < n; ++i) single[i] = static_cast<float>(s[i] = kind.value(i));
        sifta::engine::find_extrema(s.data(), n, whole);
        for (unsigned threads : {2u, 4u}) {
            CAPTURE(threads);
            sifta::engine::find_extrema(s.data(), n, split, threads);
            CHECK(split.maxima == whole.maxima);
            CHECK(split.minima == whole.minima);
            CHECK(split.zero_crossings == whole.zero_crossings);
        }
        sifta::engine::find_extrema(single.data(), n, whole);
        sifta::engine::find_extrema(single.data(), n, split, 3);
        CHECK(split.maxima == whole.maxima);
        CHECK(split.minima == whole.minima);
        CHECK(split.zero_crossings == whole.zero_crossings);
    }
}

TEST_CASE("extrema: found range by range as the signal is written, what one pass finds") {
    // The samples past the final ones hold values they will not keep (a
    // turn at every sample), which no range may take for the signal's.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Kind {
        const char* name;
        double (*value)(std::size_t i, double nan);
    };
    const Kind kinds[] = {
        {"scattered", [](std::size_t i, double) { return static_cast<double>((i * 7919) % 1009) / 1009.0 - 0.5; }},
        {"ties and zeros", [](std::size_t i, double) { return static_cast<double>((i * 7919) % 7 % 3) - 1; }},
        {"one flat run", [](std::size_t i, double) { return i > 20 && i < 25 ? 0.5 : static_cast<double>(i % 2); }},
        {"not finite", [](std::size_t i, double nan) { return i % 11 == 5 ? nan : static_cast<double>((i * 7919) % 5); }},
    };
    Extrema whole, written;
    for (const Kind& kind : kinds)
        for (std::size_t n : {0, 1, 2, 3, 4, 9, 17, 70})
            for (std::size_t step : {1, 2, 7, 8, 9, 64}) {
                CAPTURE(kind.name);
                CAPTURE(n);
                CAPTURE(step);
                std::vector<double> s(n);
                for (std::size_t i = 0; i < n; ++i) s[i] = kind.value(i, nan);
                sifta::engine::find_extrema(s.data(), n, whole);
                std::vector<double> being_written(n);
                for (std::size_t i = 0; i < n; ++i) being_written[i] = i % 2 ? 1e300 : -1e300;
                sifta::engine::ExtremaAsWritten pass(being_written.data(), n, written);
                for (std::size_t end = step; end < n + step; end += step) {
                    std::copy(s.begin() + static_cast<long>(end - step), s.begin() + static_cast<long>(std::min(end, n)),
                              being_written.begin() + static_cast<long>(end - step));
                    pass.final_before(end);
                    pass.final_before(end);  // told twice: nothing more to pass over
                }
                pass.finish();
                CHECK(written.maxima == whole.maxima);
                CHECK(written.minima == whole.minima);
                CHECK(written.zero_crossings == whole.zero_crossings);
            }
}
