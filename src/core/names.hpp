// Every Python name the module uses, interned once at set-up so that attribute,
// item and keyword lookups compare by identity.
#pragma once

namespace sifta {

struct Name {
    const char* text;
    PyObject* object;  // interned string, held for the life of the process
};

#define SIFTA_NAMES(X)                                                        \
    /* module globals and packages */                                         \
    X(np, "np") X(numpy, "numpy") X(time, "time") X(PyEMD, "PyEMD")           \
    X(EMD, "EMD") X(EEMD, "EEMD") X(CEEMDAN, "CEEMDAN") X(ewtpy, "ewtpy")     \
    X(vmdpy, "vmdpy") X(VMD, "VMD") X(plt, "plt")                             \
    X(matplotlib_pyplot, "matplotlib.pyplot")                                 \
    X(kSifta, "kSifta") X(emd, "emd") X(eemd, "eemd") X(ceemd, "ceemd")       \
    X(ceemdan, "ceemdan") X(iceemdan, "iceemdan")                             \
    X(iceemdan_func, "iceemdan_func") X(ewt, "ewt") X(vmd, "vmd")             \
    X(pSifta, "pSifta") X(pSiftaandFFT, "pSiftaandFFT")                       \
    X(name, "name") X(test, "__test__") X(ValueError, "ValueError") X(range, "range")         \
    X(builtins, "builtins")                                                   \
    /* parameters */                                                          \
    X(data, "data") X(FsOrT, "FsOrT") X(methodSel, "methodSel")               \
    X(options, "options") X(x, "x") X(Nstd, "Nstd") X(NR, "NR")               \
    X(MaxIter, "MaxIter") X(SNRFlag, "SNRFlag")                               \
    /* option keys and package keywords */                                    \
    X(MaxNumIMFs, "MaxNumIMFs") X(NE, "NE") X(alpha, "alpha") X(K, "K")       \
    X(tol, "tol") X(max_imf, "max_imf") X(trials, "trials")                   \
    X(noise_width, "noise_width") X(epsilon, "epsilon")                       \
    X(parallel, "parallel") X(EWT1D, "EWT1D") X(T, "T") X(get, "get")         \
    X(keys, "keys") X(engine, "engine") X(workers, "workers")                 \
    X(progress, "progress") X(client, "client")                               \
    X(separate_trends, "separate_trends") X(noise_seed, "noise_seed")         \
    X(all_imfs, "all_imfs")                                                   \
    /* method names */                                                        \
    X(m_EMD, "EMD") X(m_EEMD, "EEMD") X(m_CEEMD, "CEEMD")                     \
    X(m_CEEMDAN, "CEEMDAN") X(m_ICEEMDAN, "ICEEMDAN") X(m_EWT, "EWT")         \
    X(m_VMD, "VMD")                                                           \
    /* numpy */                                                               \
    X(sum, "sum") X(axis, "axis") X(std_, "std") X(zeros, "zeros")            \
    X(log2, "log2") X(random, "random") X(randn, "randn")                     \
    X(vstack, "vstack") X(isscalar, "isscalar") X(arange, "arange")           \
    X(sqrt, "sqrt") X(mean, "mean") X(flatten, "flatten")                     \
    X(min_, "min") X(max_, "max")                                             \
    X(reshape, "reshape") X(shape, "shape") X(fft, "fft") X(rfft, "rfft")    \
    X(abs, "abs") X(hanning, "hanning") X(argsort, "argsort")                 \
    X(ascontiguousarray, "ascontiguousarray") X(concatenate, "concatenate")   \
    X(dtype, "dtype") X(kind, "kind") X(stable, "stable")                     \
    X(asarray, "asarray") X(integer_, "integer") X(floating, "floating")      \
    X(ldexp, "ldexp") X(randint, "randint") X(array_, "array")                \
    /* matplotlib */                                                          \
    X(rcParams, "rcParams") X(font_sans_serif, "font.sans-serif")             \
    X(axes_unicode_minus, "axes.unicode_minus") X(SimHei, "SimHei")           \
    /* pyplot, figures and axes */                                            \
    X(subplots, "subplots") X(figure, "figure") X(show, "show")               \
    X(tight_layout, "tight_layout") X(subplots_adjust, "subplots_adjust")     \
    X(suptitle, "suptitle") X(add_subplot, "add_subplot") X(plot, "plot")     \
    X(magnitude_spectrum, "magnitude_spectrum") X(set_xlabel, "set_xlabel")   \
    X(set_ylabel, "set_ylabel") X(set_zlabel, "set_zlabel")                   \
    X(set_title, "set_title") X(set_yticks, "set_yticks")                     \
    X(set_yticklabels, "set_yticklabels") X(legend, "legend")                 \
    X(figsize, "figsize") X(fontsize, "fontsize") X(top, "top")               \
    X(projection, "projection") X(projection_3d, "3d") X(label, "label")      \
    X(linewidth, "linewidth") X(Fs, "Fs")

namespace names {
#define SIFTA_DECLARE_NAME(ident, text) extern Name ident;
SIFTA_NAMES(SIFTA_DECLARE_NAME)
#undef SIFTA_DECLARE_NAME
}  // namespace names

// Interns every name above; runs once per process, at the first set-up.
void intern_names();

// The namespace of the built-ins module, resolved once per process. The
// calling frame's built-ins are not used: a caller may run under its own.
PyObject* builtins_namespace();

// A name of the built-ins module; NameError when it has none.
ref builtin(const Name& name);

// A name used by a function at call time: the module namespace first, then
// the built-ins module; NameError when neither has it. Nothing is cached, so
// rebinding a module attribute takes effect at the next use.
ref global(PyObject* module, const Name& name);

}  // namespace sifta
