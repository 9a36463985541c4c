// Mirroring at the ends. Expected knots: PyEMD 1.10's
// EMD().prepare_points_simple(T, S, *extrema) with nbsym = 2, T = np.arange(n).
#include "engine/extrema.hpp"
#include "engine/mirror.hpp"
#include "support.hpp"

#include <stdexcept>
#include <vector>

namespace {

using sifta::engine::Knots;
using Values = std::vector<double>;

struct Case {
    const char* name;
    Values signal;
    Values upper_t, upper_value, lower_t, lower_value;
};

const Case cases[] = {
    {"both ends about an extremum", {6, 8, 6, 0, 5, 3}, {-2, 1, 4, 7}, {5, 8, 5, 8}, {-1, 3, 5}, {0, 0, 0}},
    {"a minimum first, a maximum last, both inside", {8, 4, 2, 9, 5, 3}, {-3, 3, 7}, {9, 9, 9}, {-2, 2, 8}, {2, 2, 2}},
    // The end samples lie outside the outer extrema: they join the envelopes.
    {"both ends about the end sample",
     {14, 9, 12, 10, 20},
     {-2, 0, 2, 4, 6},
     {12, 14, 12, 20, 12},
     {-3, -1, 1, 3, 5, 7},
     {10, 9, 9, 10, 10, 9}},
    // Mirrored about the last minimum the images stop short of the end: mirrored about the end sample instead.
    {"the right end falls back", {27, 6, 28, 1, 8, 14}, {0, 2, 8}, {28, 28, 28}, {-1, 1, 3, 7, 9}, {1, 6, 1, 1, 6}},
    {"the left end falls back", {25, 9, 2, 27, 4, 26}, {-3, 3, 5}, {27, 27, 27}, {-4, -2, 2, 4, 6}, {4, 2, 2, 4, 2}},
    {"both ends fall back", {4, 6, 18, 2, 26, 22, 9}, {-4, -2, 2, 4, 8, 10}, {26, 18, 18, 26, 26, 18}, {-3, 3, 9}, {2, 2, 2}},
};

}  // namespace

TEST_CASE("mirroring: the knots of both envelopes, past both ends") {
    sifta::engine::Extrema extrema;
    Knots upper, lower;
    for (const Case& c : cases) {
        CAPTURE(c.name);
        sifta::engine::find_extrema(c.signal.data(), c.signal.size(), extrema);
        sifta::engine::mirror_ends(c.signal.data(), c.signal.size(), extrema, 2, upper, lower);
        CHECK(upper.t == c.upper_t);
        CHECK(upper.value == c.upper_value);
        CHECK(lower.t == c.lower_t);
        CHECK(lower.value == c.lower_value);
    }
}

TEST_CASE("mirroring needs a maximum and a minimum") {
    const Values rising{0, 1, 2, 3};
    sifta::engine::Extrema extrema;
    extrema.maxima = {2};
    Knots upper, lower;
    CHECK_THROWS_AS(sifta::engine::mirror_ends(rising.data(), rising.size(), extrema, 2, upper, lower), std::domain_error);
}
