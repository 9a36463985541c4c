// The module body: what `import funSifta` does once per process.
#include "module/setup.hpp"

#include "capi/error.hpp"
#include "capi/handle.hpp"
#include "capi/lookup.hpp"
#include "capi/names.hpp"
#include "capi/ops.hpp"
#include "classes/native_classes.hpp"
#include "module/names.hpp"
#include "native/choice.hpp"
#include "plotting/names.hpp"
#include "vocabulary/names.hpp"

#include <initializer_list>

namespace sifta {
namespace {

// The module is built against one interpreter version's headers; running it
// under another is warned about, not refused.
void check_runtime_version() {
    const int major = static_cast<int>((Py_Version >> 24) & 0xff);
    const int minor = static_cast<int>((Py_Version >> 16) & 0xff);
    if (major == PY_MAJOR_VERSION && minor == PY_MINOR_VERSION) return;
    check(PyErr_WarnFormat(PyExc_RuntimeWarning, 1,
                           "compile time Python version %d.%d of module '%.100s' %s runtime version %d.%d",
                           PY_MAJOR_VERSION, PY_MINOR_VERSION, "funSifta", "does not match", major, minor));
}

void register_in_sys_modules(PyObject* module) {
    PyObject* modules = PyImport_GetModuleDict();
    PyObject* key = PyModule_GetNameObject(module);
    ref held = steal(key);
    if (check(PyDict_Contains(modules, key)) == 0) check(PyDict_SetItem(modules, key, module));
}

// An absolute import with the module namespace as the importing globals.
ref import(PyObject* module, const Name& name, PyObject* fromlist = nullptr) {
    return steal(PyImport_ImportModuleLevelObject(name.object, PyModule_GetDict(module), nullptr, fromlist, 0));
}

// `from package import name`: the attribute, else the submodule of that name.
ref import_from(const ref& package, const Name& package_name, const Name& name) {
    PyObject* value = PyObject_GetAttr(package.ptr(), name.object);
    if (value) return steal(value);
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw_current();
    PyErr_Clear();
    ref full = steal(PyUnicode_FromFormat("%U.%U", package_name.object, name.object));
    PyObject* submodule = PyImport_GetModule(full.ptr());
    if (submodule) return steal(submodule);
    if (PyErr_Occurred()) throw_current();
    raise(PyExc_ImportError, "cannot import name %S", name.object);
}

void bind(PyObject* module, const Name& name, const ref& value) {
    check(PyObject_SetAttr(module, name.object, value.ptr()));
}

ref name_list(std::initializer_list<const Name*> items) {
    ref list = steal(PyList_New(0));
    for (const Name* n : items) check(PyList_Append(list.ptr(), n->object));
    return list;
}

void import_packages(PyObject* module) {
    bind(module, names::np, import(module, names::numpy_module));
    bind(module, names::time, import(module, names::time));

    ref pyemd = import(module, names::PyEMD, name_list({&names::EMD, &names::EEMD, &names::CEEMDAN}).ptr());
    for (const Name* n : {&names::EMD, &names::EEMD, &names::CEEMDAN}) {
        bind(module, *n, import_from(pyemd, names::PyEMD, *n));
    }

    bind(module, names::ewtpy, import(module, names::ewtpy));

    ref vmdpy = import(module, names::vmdpy, name_list({&names::VMD}).ptr());
    bind(module, names::VMD, import_from(vmdpy, names::vmdpy, names::VMD));

    import(module, names::matplotlib_pyplot);
    bind(module, names::plt, item(PyImport_GetModuleDict(), names::matplotlib_pyplot));
}

// The free CJK face of the package noto_cjk_sans_otc, made known to matplotlib's
// font manager: a font installed after matplotlib built its font cache is not
// found until it is added.
void register_cjk_font(PyObject* module) {
    ref font_path = attr(import(module, names::noto_cjk_sans_otc), names::FONT_PATH);
    ref font_manager = import(module, names::matplotlib_font_manager, name_list({&names::fontManager}).ptr());
    call(attr(attr(font_manager, names::fontManager), names::addfont), steal(PyObject_Str(font_path.ptr())));
}

// SimHei first, so that a machine that has it draws exactly as before; the
// registered face draws every Chinese label everywhere else.
void set_matplotlib_defaults(PyObject* module) {
    register_cjk_font(module);
    ref fonts = steal(PyList_New(0));
    check(PyList_Append(fonts.ptr(), names::SimHei.object));
    check(PyList_Append(fonts.ptr(), names::Noto_Sans_CJK_SC.object));
    set_item(attr(global(module, names::plt), names::rcParams).ptr(), names::font_sans_serif.object, fonts.ptr());
    set_item(attr(global(module, names::plt), names::rcParams).ptr(), names::axes_unicode_minus.object, Py_False);
}

void bind_functions(PyObject* module, PyMethodDef* functions, std::size_t count) {
    ref module_name = steal(PyModule_GetNameObject(module));
    for (std::size_t i = 0; i < count; ++i) {
        ref f = steal(PyCFunction_NewEx(&functions[i], module, module_name.ptr()));
        check(PyObject_SetAttrString(module, functions[i].ml_name, f.ptr()));
    }
}

}  // namespace

void run_module_body(PyObject* module, PyMethodDef* functions, std::size_t count) {
    check_runtime_version();
    register_in_sys_modules(module);
    builtin(names::ValueError);
    resolve_range();

    import_packages(module);
    set_matplotlib_defaults(module);
    bind_functions(module, functions, count);
    classes::add_native_classes(module);
    native::remember_collaborators(module);
    bind(module, names::test, steal(PyDict_New()));
}

}  // namespace sifta
