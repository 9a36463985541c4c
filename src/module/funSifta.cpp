// The extension module: definition, multi-phase entry point, and the table of
// its functions. The set-up work itself is in setup.cpp.
#include "core/common.hpp"
#include "decomposition/methods.hpp"
#include "module/setup.hpp"
#include "plotting/figures.hpp"

namespace sifta {
namespace {

constexpr std::size_t function_count = 13;

struct Entry {
    const Function& function;
    PyObject* (*c_entry)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
};

// In the order in which the functions are created and bound.
const Entry function_table[function_count] = {
    {kSifta_function, entry<kSifta_function>},
    {emd_function, entry<emd_function>},
    {eemd_function, entry<eemd_function>},
    {ceemd_function, entry<ceemd_function>},
    {ceemdan_function, entry<ceemdan_function>},
    {iceemdan_function, entry<iceemdan_function>},
    {iceemdan_func_function, entry<iceemdan_func_function>},
    {ewt_function, entry<ewt_function>},
    {vmd_function, entry<vmd_function>},
    {pSifta_function, entry<pSifta_function>},
    {pSiftaandFFT_function, entry<pSiftaandFFT_function>},
    {kSiftaMany_function, entry<kSiftaMany_function>},
    {kSiftaChunk_function, entry<kSiftaChunk_function>},
};

// Method definitions must outlive every function object made from them.
PyMethodDef* method_defs() {
    static std::array<std::string, function_count> docs;
    static std::array<PyMethodDef, function_count> defs = [] {
        std::array<PyMethodDef, function_count> d{};
        for (std::size_t i = 0; i < function_count; ++i) {
            const Entry& e = function_table[i];
            docs[i] = assemble_doc(e.function);
            d[i] = {e.function.signature.name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(e.c_entry)),
                    METH_FASTCALL | METH_KEYWORDS, docs[i].c_str()};
        }
        return d;
    }();
    return defs.data();
}

// Process-wide records: the interpreter that first created the module, and the
// module object once a set-up has begun on it.
int64_t owner_interpreter = -1;
process_ref process_module;

PyObject* create(PyObject* spec, PyModuleDef*) {
    return boundary([&]() -> ref {
        int64_t current = PyInterpreterState_GetID(PyInterpreterState_Get());
        if (current == -1) throw_current();
        if (owner_interpreter == -1) {
            owner_interpreter = current;
        } else if (current != owner_interpreter) {
            raise(PyExc_ImportError,
                  "Interpreter change detected - this module can only be loaded into one interpreter per process.");
        }
        if (process_module) return borrow(process_module.get());
        intern_names();

        ref module = steal(PyModule_NewObject(attr(spec, names::name).ptr()));
        PyObject* dict = PyModule_GetDict(module.ptr());
        static const std::pair<const char*, const char*> copied[] = {
            {"loader", "__loader__"},
            {"origin", "__file__"},
            {"parent", "__package__"},
            {"submodule_search_locations", "__path__"},
        };
        for (const auto& [from, to] : copied) {
            PyObject* value = PyObject_GetAttrString(spec, from);
            if (!value) {
                if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw_current();
                PyErr_Clear();
                continue;
            }
            ref held = steal(value);
            if (is_none(value) && std::string(to) == "__path__") continue;
            check(PyDict_SetItemString(dict, to, value));
        }
        return module;
    });
}

int exec(PyObject* module) {
    return boundary_status([&] {
        if (process_module) {
            if (process_module.get() == module) return;
            raise(PyExc_RuntimeError,
                  "Module 'funSifta' has already been imported. Re-initialisation is not supported.");
        }
        process_module.set(borrow(module));
        try {
            run_module_body(module, method_defs(), function_count);
        } catch (...) {
            process_module.clear();
            throw;
        }
    });
}

PyModuleDef_Slot slots[] = {
    {Py_mod_create, reinterpret_cast<void*>(create)},
    {Py_mod_exec, reinterpret_cast<void*>(exec)},
    {0, nullptr},
};

PyModuleDef definition = {
    PyModuleDef_HEAD_INIT,
    "funSifta",  // m_name
    nullptr,     // m_doc: the module has no help text
    0,           // m_size
    nullptr,     // m_methods: the exec step binds the functions itself
    slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace
}  // namespace sifta

PyMODINIT_FUNC PyInit_funSifta() { return PyModuleDef_Init(&sifta::definition); }
