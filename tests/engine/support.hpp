// Shared by the engine's tests: printable vectors, signals written from
// rationals only (numpy and this code then see the same bits, which a
// sine, computed by different libraries, would not guarantee).
#pragma once

#include <doctest/doctest.h>

#include <cstddef>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace sifta::engine::testing {

template <class T>
void put(std::ostream& out, const T& x) {
    out << x;
}

template <class T>
void put(std::ostream& out, const std::vector<T>& v) {
    out << '{';
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i > 0) out << ", ";
        put(out, v[i]);
    }
    out << '}';
}

}  // namespace sifta::engine::testing

namespace doctest {
// Every digit of a double: the tests compare bits.
template <class T>
struct StringMaker<std::vector<T>> {
    static String convert(const std::vector<T>& v) {
        std::ostringstream out;
        out.precision(17);
        sifta::engine::testing::put(out, v);
        return out.str().c_str();
    }
};
}  // namespace doctest

namespace sifta::engine::testing {

// ((i * 7919) % 1009) / 1009 * 2 - 1 + 0.03 i: scattered in [-1, 1] on a
// slow rise, no two neighbours equal. numpy:
// i = np.arange(n); ((i * 7919) % 1009) / 1009.0 * 2 - 1 + 0.03 * i
inline std::vector<double> scattered(std::size_t n) {
    std::vector<double> s(n);
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<double>((i * 7919) % 1009) / 1009.0 * 2 - 1 + 0.03 * static_cast<double>(i);
    return s;
}

}  // namespace sifta::engine::testing
