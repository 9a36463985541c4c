// Times the engine's EMD of signals read from files of float64 values:
// for each file, the median thread CPU time of `repeats` decompositions
// (after one to warm up), in microseconds, one line per file.
#include "engine/emd.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <vector>

namespace {

double cpu_microseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

std::vector<double> read_signal(const char* path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    const auto bytes = static_cast<std::size_t>(file.tellg());
    std::vector<double> x(bytes / sizeof(double));
    file.seekg(0);
    file.read(reinterpret_cast<char*>(x.data()), static_cast<std::streamsize>(x.size() * sizeof(double)));
    return x;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: sift_timer REPEATS SIGNAL.f64...\n");
        return 2;
    }
    const int repeats = std::max(1, std::atoi(argv[1]));
    sifta::engine::Emd emd;
    const sifta::engine::StopFlag go{false};
    sifta::engine::Decomposition d;
    for (int f = 2; f < argc; ++f) {
        const std::vector<double> x = read_signal(argv[f]);
        std::vector<double> times;
        for (int r = 0; r <= repeats; ++r) {
            const double start = cpu_microseconds();
            emd.decompose(x.data(), x.size(), -1, go, d);
            if (r > 0) times.push_back(cpu_microseconds() - start);
        }
        std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
        std::printf("%.3f\n", times[times.size() / 2]);
    }
    return 0;
}
