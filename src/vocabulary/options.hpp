// The option table: one row for every key a method function or an analysis
// function reads (and the keys every method accepts), holding the methods or
// functions that read it, how they read it, its default (kSifta's, or the
// function's), the rule a value must meet, the line our help gives it and the
// part of the engine's plan it sets. Validation, kSifta's defaults, the help,
// the unknown-key warning, the native plan and the batch all read these rows;
// adding a key is one row here and its read in the function.
#pragma once

#include "capi/python.hpp"

#include "capi/handle.hpp"
#include "capi/names.hpp"
#include "capi/table.hpp"
#include "vocabulary/methods.hpp"
#include "vocabulary/sifting.hpp"

#include <cstddef>
#include <vector>

namespace sifta {

// An option's default, made anew for every call so that no call hands out an
// object another call has seen.
class OptionValue {
public:
    static constexpr OptionValue none() { return {Kind::none, 0, 0.0}; }
    static constexpr OptionValue integer(long v) { return {Kind::integer, v, 0.0}; }
    static constexpr OptionValue real(double v) { return {Kind::real, 0, v}; }
    static constexpr OptionValue text(const Name& s) { return {Kind::text, 0, 0.0, &s}; }
    static constexpr OptionValue flag(bool v) { return {Kind::flag, v, 0.0}; }

    ref make() const;

private:
    enum class Kind { none, integer, real, text, flag };
    constexpr OptionValue(Kind kind, long i, double r, const Name* t = nullptr)
        : kind_(kind), integer_(i), real_(r), text_(t) {}
    Kind kind_;
    long integer_;
    double real_;
    const Name* text_;
};

// How a value (of an option, or of a parameter of the same meaning) is checked.
struct Rule {
    enum class Kind { count, count_or_none, real, choice, flag };
    Kind kind;
    double low, high;  // the range of a real value; the least integer of a count
    bool low_open, high_open;
    const char* need_zh;  // what is needed, for the messages
    const char* need_en;
    const Name* choices[8] = {};  // a choice's strings
    bool any_case = false;        // a choice compared lower-cased (PyEMD's spline_kind)
};

namespace rules {
extern const Rule count;          // NE, NR, MaxIter: an integer of at least 1
extern const Rule count_or_none;  // MaxNumIMFs, K
extern const Rule Nstd;
extern const Rule alpha;
extern const Rule tol;
extern const Rule threshold;          // PyEMD's stop thresholds: a real number of at least 0
extern const Rule count_from_zero;    // FIXE, FIXE_H
extern const Rule spline_kind;        // PyEMD's seven spline kinds
extern const Rule extrema_detection;  // 'simple' or 'parabol'
extern const Rule noise_kind;         // 'normal' or 'uniform'
extern const Rule flag;               // True or False (numpy's bool too)
// The analysis functions' keys.
extern const Rule transform;           // 'hilbert', 'nht' or 'dq'
extern const Rule negative_frequency;  // 'keep' or 'nan'
extern const Rule frequency_scale;     // 'linear' or 'log'
extern const Rule quantity;            // 'amplitude' or 'energy'
extern const Rule decibels;            // a threshold from 0 to 1000 dB
}  // namespace rules

// A real number here is a float, an int or a numpy real scalar; a bool is
// none of them, and neither is a complex number.
bool is_real_number(PyObject* value);
// An int or a numpy integer; a bool is not one.
bool is_integer(PyObject* value);

// Raises TypeError for a value of the wrong type (a bool is not an integer
// here) and ValueError for one out of range. `option` selects the wording:
// an option key, or a parameter of the function itself.
void check_value(const char* function, const Name& name, PyObject* value, const Rule& rule, bool option = true);

// One line of our help for a key, in both languages; an analysis function's
// in Chinese alone, as its help is. No line: the key is described elsewhere
// in the help of the function that reads it.
struct Help {
    const char* zh;
    const char* en;
};

// The methods (by their names) or the analysis functions that read a key;
// none listed: every method accepts it.
struct Readers {
    static constexpr std::size_t most = 8;
    const Name* names[most];
};

struct OptionKey {
    const Name& key;
    Readers readers;
    Read read;
    OptionValue fallback;  // kSifta's default, or the analysis function's
    OptionValue absent;    // what Read::get reads for a missing key
    const Rule* rule;      // nullptr: checked by its own reader
    Help help;
    Field field;
    bool filled = true;  // kSifta fills in its default (not PyEMD's EMD options, which keep PyEMD's)

    bool read_by(const Name& reader) const;
    bool read_by(const Method& m) const { return read_by(m.name); }
    // Read by the function of one of the methods.
    bool read_by_a_method() const;
    // One of PyEMD's EMD options (noise_kind too), handed to every EMD of the method.
    bool emd_option() const { return field == Field::sifting || field == Field::noise_kind; }
    // A key every method accepts (engine, workers and the batch's keys).
    bool general() const { return readers.names[0] == nullptr; }
    // The first reader, in whose help the key is described.
    const Name* described_by() const { return readers.names[0]; }
};

extern const Table<OptionKey> option_keys;

// The row of `key` as `reader` (a method's name or an analysis function's)
// reads it; nullptr when it does not.
const OptionKey* option_of(const Name& reader, const Name& key);
// The same for a key the reader's code reads: a SystemError when the table
// has no such row.
const OptionKey& read_row(const Name& reader, const Name& key);

// options[key] or options.get(key, absent), as the row says; `defaulted`, when
// given, is set when a dict lacks the key and the row's absent default is read.
ref read(const OptionKey& row, PyObject* options, bool* defaulted = nullptr);

// The values a method function read, row by row, for the engine's plan.
class OptionValues {
public:
    // Room for every row, so that keeping a value never moves the others.
    explicit OptionValues(const Method& m) : method_(m) { read_.reserve(option_keys.count); }
    const Method& method() const { return method_; }

    void keep(const OptionKey& row, ref value) { read_.push_back({&row, std::move(value)}); }

    struct Entry {
        const OptionKey* row;
        ref value;
    };
    const std::vector<Entry>& entries() const { return read_; }

private:
    const Method& method_;
    std::vector<Entry> read_;
};

}  // namespace sifta
