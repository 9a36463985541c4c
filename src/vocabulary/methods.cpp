#include "vocabulary/methods.hpp"

#include "capi/error.hpp"
#include "vocabulary/names.hpp"
#include "vocabulary/options.hpp"

#include <array>
#include <cstddef>
#include <iterator>
#include <vector>

namespace sifta {

namespace {

// Adding a method is one row here, its function and the rows of the keys it
// reads in options.cpp.
const Method rows[] = {
    {names::m_EMD, names::emd, Read::get, Sifting::EMD, nullptr},
    {names::m_EEMD, names::eemd, Read::item, Sifting::EEMD, nullptr},
    {names::m_CEEMD, names::ceemd, Read::item, Sifting::CEEMDAN, nullptr},
    {names::m_CEEMDAN, names::ceemdan, Read::item, Sifting::CEEMDAN, nullptr},
    {names::m_ICEEMDAN, names::iceemdan, Read::get, Sifting::ICEEMDAN, &names::iceemdan_func},
    {names::m_EWT, names::ewt, Read::item, Sifting::none, nullptr},
    {names::m_VMD, names::vmd, Read::item, Sifting::none, nullptr},
};

// The rows of the keys kSifta fills in for each method, found once: the
// tables do not change.
const std::vector<const OptionKey*>& filled_rows(const Method& m) {
    static const auto filled = [] {
        std::array<std::vector<const OptionKey*>, std::size(rows)> of;
        for (std::size_t i = 0; i < of.size(); ++i) {
            for (const OptionKey& row : option_keys)
                if (row.filled && row.read_by(rows[i])) of[i].push_back(&row);
        }
        return of;
    }();
    return filled[static_cast<std::size_t>(&m - rows)];
}

}  // namespace

const Table<Method> methods{rows};

ref Method::default_options() const {
    ref d = steal(PyDict_New());
    for (const OptionKey* row : filled_rows(*this))
        check(PyDict_SetItem(d.ptr(), row->key.object, row->fallback.make().ptr()));
    return d;
}

const Method* find_method(PyObject* methodSel) {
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
