// The extension module: definition, multi-phase entry point, and the table of
// its functions, joined from the lists of the folders that define them. The
// set-up work itself is in setup.cpp.
#include "capi/python.hpp"

#include "analysis/functions.hpp"
#include "batch/functions.hpp"
#include "capi/error.hpp"
#include "capi/function.hpp"
#include "capi/handle.hpp"
#include "capi/names.hpp"
#include "capi/ops.hpp"
#include "decomposition/functions.hpp"
#include "module/names.hpp"
#include "module/setup.hpp"
#include "plotting/functions.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sifta {
namespace {

// In the order in which the functions are created and bound.
const FunctionList* const folders[] = {&decomposition_functions, &plotting_functions, &batch_functions,
                                       &analysis_functions};

// The method definitions and their doc strings. They must outlive every
// function object made from them, so they are never freed.
struct MethodDefs {
    std::vector<std::string> docs;
    std::vector<PyMethodDef> defs;
};

MethodDefs& method_defs() {
    static MethodDefs* const made = [] {
        auto* m = new MethodDefs;
        for (const FunctionList* folder : folders) {
            for (const Registered& r : *folder) m->docs.push_back(assemble_doc(r.function));
        }
        std::size_t i = 0;
        for (const FunctionList* folder : folders) {
            for (const Registered& r : *folder) {
                m->defs.push_back({r.function.signature.name->text,
                                   reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(r.entry)),
                                   METH_FASTCALL | METH_KEYWORDS, m->docs[i++].c_str()});
            }
        }
        return m;
    }();
    return *made;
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
        Name::intern_all();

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
        check(PyDict_SetItemString(dict, "__version__", text(SIFTA_VERSION).ptr()));
        return module;
    });
}

int exec(PyObject* module) {
    return boundary_status([&] {
        if (process_module) {
            if (process_module.get() == module) return;
            raise(PyExc_RuntimeError, "Module 'funSifta' has already been imported. Re-initialisation is not supported.");
        }
        process_module.set(borrow(module));
        try {
            MethodDefs& m = method_defs();
            run_module_body(module, m.defs.data(), m.defs.size());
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

// What help(funSifta) shows, in Chinese and in English.
const char module_doc[] =
    "funSifta：七种自适应信号分解方法（EMD、EEMD、CEEMD、CEEMDAN、ICEEMDAN、EWT、VMD）的统一调用接口。\n"
    "主要调用：imf, elapsedTime, reconError = kSifta(data, FsOrT, methodSel, options)；\n"
    "pSifta 与 pSiftaandFFT 分解后画图。\n"
    "说明见 README：" SIFTA_HOME_PAGE
    "#readme\n"
    "\n"
    "funSifta: seven adaptive signal-decomposition methods (EMD, EEMD, CEEMD, CEEMDAN,\n"
    "ICEEMDAN, EWT, VMD) behind one calling convention.\n"
    "Main call: imf, elapsedTime, reconError = kSifta(data, FsOrT, methodSel, options);\n"
    "pSifta and pSiftaandFFT decompose and draw.\n"
    "See the README: " SIFTA_HOME_PAGE "#readme\n";

PyModuleDef definition = {
    PyModuleDef_HEAD_INIT,
    "funSifta",  // m_name
    module_doc,  // m_doc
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
