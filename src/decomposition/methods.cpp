/*
 * Holds the table of decomposition methods, each tying a name and a module function to the option
 * keys it reads and their defaults. A method is found either by the caller's Python string, where
 * a miss is an ordinary null result, or by a Name object of the program, where a miss raises
 * SystemError. Defaults are stored as plain C++ values and become Python objects only on request.
 */
#include "decomposition/methods.hpp"

#include "capi/error.hpp"
#include "capi/ops.hpp"
#include "decomposition/names.hpp"

namespace sifta {

namespace {

// Adding a key a method reads is one line in its list.
const Option emd_options[] = {
    {names::MaxNumIMFs, OptionValue::integer(10)},
};
// EEMD, CEEMD and CEEMDAN.
const Option ensemble_options[] = {
    {names::NE, OptionValue::integer(100)},
    {names::Nstd, OptionValue::real(0.2)},
};
const Option iceemdan_options[] = {
    {names::NE, OptionValue::integer(100)},
    {names::Nstd, OptionValue::real(0.2)},
    {names::MaxIter, OptionValue::integer(1000)},
};
const Option ewt_options[] = {
    {names::MaxNumIMFs, OptionValue::integer(3)},
};
const Option vmd_options[] = {
    {names::alpha, OptionValue::integer(2000)},
    {names::K, OptionValue::none()},
    {names::tol, OptionValue::real(1e-06)},
};

template <std::size_t N>
constexpr Method listing(const Name& name, const Name& function, const Option (&options)[N]) {
    // N is deduced from the array, so a key added to a list is counted without a second edit;
    // iceemdan_options gives 3.
    return {name, function, options, N};
}

}  // namespace

const std::array<Method, 7> methods = {
    listing(names::m_EMD, names::emd, emd_options),
    listing(names::m_EEMD, names::eemd, ensemble_options),
    listing(names::m_CEEMD, names::ceemd, ensemble_options),
    listing(names::m_CEEMDAN, names::ceemdan, ensemble_options),
    listing(names::m_ICEEMDAN, names::iceemdan, iceemdan_options),
    listing(names::m_EWT, names::ewt, ewt_options),
    listing(names::m_VMD, names::vmd, vmd_options),
};

ref OptionValue::make() const {
    switch (kind_) {
        case Kind::integer:
            return sifta::integer(integer_);
        case Kind::real:
            return sifta::real(real_);
        case Kind::none:
            break;
    }
    return sifta::none();
}

ref Method::default_options() const {
    // A new dictionary on each call, so changing the result leaves the table's defaults as they
    // are.
    ref d = steal(PyDict_New());
    for (std::size_t i = 0; i < option_count; ++i) {
        check(PyDict_SetItem(d.ptr(), options[i].key.object, options[i].value.make().ptr()));
    }
    return d;
}

const OptionValue& Method::default_of(const Name& key) const {
    for (std::size_t i = 0; i < option_count; ++i) {
        // Keys match by address, not by text, so the caller must pass the same Name object the
        // list uses. MaxNumIMFs gives 10 for EMD but 3 for EWT.
        if (&options[i].key == &key) return options[i].value;
    }
    raise(PyExc_SystemError, "%s reads no option %s", name.text, key.text);
}

const Method* find_method(PyObject* methodSel) {
    // PyUnicode_Compare raises TypeError for a non-string, so such an argument returns null here
    // with no exception set.
    if (!PyUnicode_Check(methodSel)) return nullptr;
    for (const Method& m : methods) {
        if (methodSel == m.name.object || PyUnicode_Compare(methodSel, m.name.object) == 0) return &m;
    }
    return nullptr;
}

const Method& method(const Name& name) {
    for (const Method& m : methods) {
        if (&m.name == &name) return m;
    }
    raise(PyExc_SystemError, "no method %s", name.text);
}

}  // namespace sifta
