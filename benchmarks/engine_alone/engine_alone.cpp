// emd_seconds(x, n, calls, max_imf, rows): runs `calls` EMDs of x back to
// back, each as kSifta and NativeEMD run one (this thread's decomposer, the
// rows in a stack of their own), and returns the seconds per call; *rows is
// the row count of one.
#include "engine/emd.hpp"

#include <chrono>
#include <cstddef>

extern "C" __attribute__((visibility("default"))) double emd_seconds(const double* x, std::size_t n, long calls,
                                                                     long max_imf, std::size_t* rows) {
    const sifta::engine::StopFlag stop{false};
    const auto start = std::chrono::steady_clock::now();
    for (long k = 0; k < calls; ++k) {
        *rows = sifta::engine::ThreadEmd({}, n)->decompose_stacked(x, n, max_imf, stop).take_rows().count();
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / static_cast<double>(calls);
}
