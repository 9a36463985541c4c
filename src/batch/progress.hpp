// The batch's progress bar: tqdm counting signals done.
#pragma once

#include "capi/python.hpp"

#include "capi/handle.hpp"

namespace sifta::batch {

// With `setting` True the bar opens at once, with False never. With None it
// opens once the batch is expected to take longer than a few seconds in all,
// and only when someone watches: stderr is a terminal or a notebook's stream.
// tqdm is imported only when a bar opens.
class ProgressBar {
public:
    ProgressBar(PyObject* module, PyObject* setting, Py_ssize_t total);
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;
    ~ProgressBar();

    // `done` more signals are finished.
    void advance(Py_ssize_t done);
    // Closes the bar, if one is open.
    void close();

private:
    void open();
    bool watched() const;

    PyObject* module_;
    Py_ssize_t total_;
    Py_ssize_t done_ = 0;
    bool undecided_;
    double started_ = 0.0;
    ref bar_;
};

}  // namespace sifta::batch
