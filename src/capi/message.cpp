/*
 * Builds the text of errors and warnings. A value's repr is cut to a bounded length, a mistyped
 * name is matched to its nearest known name by edit distance, and the two language lines are
 * joined. Raising and warning share the same joiner, so both have one layout.
 */
#include "capi/message.hpp"

#include "capi/error.hpp"
#include "capi/handle.hpp"
#include "capi/ops.hpp"

#include <algorithm>

namespace sifta {

namespace {

constexpr std::size_t longest_repr = 60;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Edits between a and b, case aside: insertions, deletions, changes and
// swaps of two neighbours (optimal string alignment).
std::size_t edits(const std::string& a, const std::string& b) {
    // d[i][j] is the cost of turning the first i characters of a into the first j of b; row 0 is
    // all insertions and column 0 all deletions.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // Swapped neighbours cost one edit rather than two changes: for "ab" and "ba", d[2][2]
            // falls from 2 to d[0][0] + 1 = 1.
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1])) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

std::string closest(const std::string& given, const std::vector<std::string>& names) {
    // Longer texts are no names; comparing them would only cost time.
    if (given.empty() || given.size() > 64) return {};
    std::string best;
    // One more than the edits allowed, because the test below is strict: 9 letters allow 3 edits,
    // so this starts at 4. On a tie the earlier name stays.
    std::size_t fewest = std::max<std::size_t>(1, given.size() / 3) + 1;
    for (const std::string& name : names) {
        const std::size_t e = edits(given, name);
        if (e < fewest) {
            fewest = e;
            best = name;
        }
    }
    return best;
}

std::string shown(PyObject* value) {
    ref r = steal(PyObject_Repr(value));
    // Cut by characters, not bytes, so that no UTF-8 sequence is split.
    if (length(r) > static_cast<Py_ssize_t>(longest_repr)) {
        // 57 characters and three dots make exactly 60.
        r = add(steal(PyUnicode_Substring(r.ptr(), 0, longest_repr - 3)), text("..."));
    }
    return utf8(r) + " (" + Py_TYPE(value)->tp_name + ")";
}

std::string two_lines(const char* function, const std::string& zh, const std::string& en) {
    return std::string(function) + ": " + zh + "\n" + function + ": " + en;
}

void raise_two_lines(PyObject* type, const char* function, const std::string& zh, const std::string& en) {
    PyErr_SetObject(type, text(two_lines(function, zh, en)).ptr());
    throw_current();
}

void warn_two_lines(const char* function, const std::string& zh, const std::string& en) {
    // A warning filter may turn the warning into an exception; the status is then -1 and check
    // throws it.
    check(PyErr_WarnEx(PyExc_UserWarning, two_lines(function, zh, en).c_str(), 1));
}

}  // namespace sifta
