#include "engine/extrema.hpp"

namespace sifta::engine {
namespace {

std::size_t count_zero_crossings(const double* s, std::size_t n) {
    std::size_t crossings = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) crossings += s[i] * s[i + 1] < 0;
    std::size_t zero_runs = 0;
    for (std::size_t i = 0; i < n; ++i) zero_runs += s[i] == 0 && (i == 0 || s[i - 1] != 0);
    return crossings + zero_runs;
}

// Middle of the flat run s[first..last], rounded half to even.
std::size_t middle(std::size_t first, std::size_t last) {
    const std::size_t sum = first + last;
    const std::size_t half = sum / 2;
    return sum % 2 == 0 || half % 2 == 0 ? half : half + 1;
}

}  // namespace

void find_extrema(const double* s, std::size_t n, Extrema& out) {
    out.maxima.clear();
    out.minima.clear();
    out.zero_crossings = count_zero_crossings(s, n);
    if (n < 3) return;
    // d(i) = s[i+1] - s[i], i in [0, n-2].
    auto d = [s](std::size_t i) { return s[i + 1] - s[i]; };
    std::size_t i = 0;
    while (i + 1 < n) {
        const double here = d(i);
        if (here == 0) {
            // A flat run of differences d(i..end-1); samples s[i..end] are equal.
            std::size_t end = i + 1;
            while (end + 1 < n && d(end) == 0) ++end;
            if (i > 0 && end + 1 < n) {
                const double before = d(i - 1);
                const double after = d(end);
                if (before > 0 && after < 0) out.maxima.push_back(middle(i, end));
                if (before < 0 && after > 0) out.minima.push_back(middle(i, end));
            }
            i = end;
            continue;
        }
        if (i + 2 < n) {
            const double next = d(i + 1);
            if (here * next < 0) (here < 0 ? out.minima : out.maxima).push_back(i + 1);
        }
        ++i;
    }
}

}  // namespace sifta::engine
