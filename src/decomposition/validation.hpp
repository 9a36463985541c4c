// The one check of every entry point's arguments, made before any work is
// done or any figure drawn. Each failure names the function, the argument and
// the value, on one line in Chinese and one in English.
#pragma once

#include "capi/python.hpp"

#include "capi/handle.hpp"
#include "capi/names.hpp"
#include "capi/numpy.hpp"
#include "vocabulary/methods.hpp"
#include "vocabulary/options.hpp"

namespace sifta {

// One sample has no spectrum and nothing to sift.
constexpr Py_ssize_t min_signal_samples = 2;

// ICEEMDAN flattens an input of any shape; every other method takes a vector.
enum class SignalShape { vector, any };

// `data` as a C-contiguous 1-D array of doubles: the object itself when it is
// one already. A row or column vector is read as the signal it holds. Raises
// TypeError for what is not an array of real numbers (complex included) and
// ValueError for another shape, fewer than `min_samples` samples, or a
// non-finite sample.
ref checked_signal(const char* function, const Name& argument, PyObject* data, Py_ssize_t min_samples,
                   SignalShape shape = SignalShape::vector);

// FsOrT: a positive finite sampling frequency (returned as it is), or a
// finite, strictly increasing time vector (row or column vectors too) with one
// value per sample of the signal (returned as a 1-D array of doubles).
ref checked_FsOrT(const char* function, PyObject* FsOrT, Py_ssize_t samples);

// options[key] or options.get(key, fallback), as the method's function reads
// it (its row of the option table), checked by the row's rule and kept in
// `read` for the engine's plan.
ref read_option(const char* function, OptionValues& read, PyObject* options, const Name& key);

// PyEMD's EMD options (and noise_kind) that the method reads, each read,
// checked and kept as read_option does, in the table's order.
void read_emd_options(const char* function, OptionValues& read, PyObject* options);

// Those of them read with a value other than PyEMD's default, as keywords for
// PyEMD's decomposers.
ref emd_keywords(const OptionValues& read);

// Whether `options` is a mapping: a dict, or an object with `keys`.
bool is_mapping(PyObject* options);

// `options` as a mapping; anything else is the TypeError
// "'%.200s' object is not a mapping" (the method functions' wording).
void check_mapping(PyObject* options);

// The TypeError of the front doors (kSifta, kSiftaMany and the figures) for
// options that are not a mapping, in two lines naming the argument.
[[noreturn]] void not_a_mapping(const char* function, PyObject* options);

// One UserWarning naming those of `keys` (a list) that the method does not read
// (the keys every method accepts, engine, workers, progress and client, are
// read), with the keys it reads. Returns whether there were any.
bool warn_unknown_keys(const char* function, const Method& method, const ref& keys);

// A method function's options: a mapping (else the TypeError above), with one
// warning for the keys the method does not read. A method that reads its
// options by `get` alone (emd, iceemdan) takes any object, and warns only
// when the object has `keys` to list.
void check_function_options(const char* function, const Method& method, PyObject* options);

// The same for an analysis function: the keys it does not read, with those
// it reads (it accepts no others).
void warn_unknown_keys(const Name& function, const ref& keys);

// Whether `key` is one the method reads or one every method accepts.
bool is_known_key(PyObject* key, const Method& method);

// Whether `key` is one every method accepts.
bool is_general_key(PyObject* key);

}  // namespace sifta
