// ICEEMDAN as the module computes it: the signal normalised by its std; the
// white-noise realisations decomposed once, each a mode further at every
// stage (a stage reads one mode of each, so only running sums are kept); mode 1 is the signal minus the
// mean local mean of the signal with each noise's first mode added (scaled
// to Nstd); mode k+1 is the residue minus the mean local mean of the
// residue with noise mode k+1 added, scaled by the residue's std.
#include "engine/ensembles.hpp"
#include "engine/in_order.hpp"
#include "engine/sums.hpp"
#include "engine/thread_pool.hpp"

#include <algorithm>

namespace sifta::engine {
namespace {

struct Iceemdan {
    Iceemdan(std::size_t m, std::size_t NR, const EmdOptions& emd, const IceemdanOptions& options, unsigned workers,
             const StopFlag& stop)
        : m(m),
          NR(NR),
          options(options),
          stop(stop),
          workers(resolve_workers(workers)),
          inputs(this->workers),
          noise_rows(this->workers),
          outputs(this->workers) {
        for (unsigned w = 0; w < this->workers; ++w) decomposers.emplace_back(emd);
        for (auto& x : inputs) x.resize(m);
        for (auto& x : noise_rows) x.resize(m);
    }

    std::size_t m, NR;
    const IceemdanOptions& options;
    const StopFlag& stop;
    unsigned workers;
    std::vector<Emd> decomposers;
    std::vector<std::vector<double>> inputs;
    std::vector<std::vector<double>> noise_rows;  // per worker, the noise mode in use
    std::vector<Decomposition> outputs;           // per worker, reused from one EMD to the next
    std::vector<Progress> modes_white_noise;

    Rows emd(const double* x, long max_imf, unsigned worker) {
        Decomposition& d = outputs[worker];
        decomposers[worker].decompose(x, m, max_imf, stop, d);
        Rows rows = d.rows();
        // No row at all (a residue all but zero): that residue is the row.
        if (rows.count() == 0) rows.append(d.residue.data());
        return rows;
    }

    void decompose_white_noise(const double* white_noise) {
        modes_white_noise.resize(NR);
        for (std::size_t i = 0; i < NR; ++i) decomposers[0].start(white_noise + i * m, m, 10, modes_white_noise[i]);
    }

    // The next mode of realisation i's noise, or nullptr when it has no more.
    const double* next_noise_mode(std::size_t i, unsigned worker) {
        Progress& p = modes_white_noise[i];
        double* row = noise_rows[worker].data();
        if (decomposers[worker].next_row(p, stop, row)) return row;
        if (p.rows_given > 0) return nullptr;
        // No row at all (a residue all but zero): that residue is the row.
        std::copy(p.residue.begin(), p.residue.end(), row);
        p.residue_given = true;
        ++p.rows_given;
        return row;
    }

    // aux = sum over realisations of term(i) / NR, in realisation order.
    template <class Term>
    std::vector<double> mean_over_noise(const Term& term) {
        std::vector<double> aux(m, 0.0);
        const double count = static_cast<double>(NR);
        auto produce = [&](std::size_t i, unsigned worker) {
            throw_if_stopped(stop);
            return term(i, worker);
        };
        for_each_in_order(workers, NR, produce, [&](const std::vector<double>& t) {
            for (std::size_t j = 0; j < m; ++j) aux[j] = aux[j] + t[j] / count;
        });
        return aux;
    }
};

bool flat(const double* x, std::size_t m) { return m == 0 || max_of(x, m) == min_of(x, m); }

}  // namespace

Rows iceemdan(const double* input, std::size_t m, const double* white_noise, std::size_t NR, const EmdOptions& emd,
              const IceemdanOptions& options, unsigned workers, const StopFlag& stop) {
    Rows modes(m);
    modes.append_zeros();
    const double desvio_x = flat(input, m) ? 0.0 : safe_std(input, m);
    if (desvio_x == 0.0) {  // a flat signal: a zero mode and the signal itself
        if (m > 0) modes.append(input);
        return modes;
    }
    std::vector<double> x(input, input + m);
    for (double& v : x) v = v / desvio_x;

    Iceemdan s(m, NR, emd, options, workers, stop);
    s.decompose_white_noise(white_noise);

    const double Nstd = options.Nstd;
    std::vector<double> aux = s.mean_over_noise([&](std::size_t i, unsigned worker) {
        const double* first_noise = s.next_noise_mode(i, worker);
        const double noise_std = numpy_std(first_noise, m);
        std::vector<double>& xi = s.inputs[worker];
        for (std::size_t j = 0; j < m; ++j) xi[j] = x[j] + Nstd * first_noise[j] / noise_std;
        Rows temp = s.emd(xi.data(), 1, worker);
        std::vector<double> term(m);
        for (std::size_t j = 0; j < m; ++j) term[j] = xi[j] - temp.row(0)[j];
        return term;
    });
    for (std::size_t j = 0; j < m; ++j) modes.row(0)[j] = x[j] - aux[j];
    std::vector<double> residue = std::move(aux);  // medias[-1]

    // The residue's own local mean: the fallback for realisations that have
    // run out of noise modes, and the count that decides whether to go on.
    Rows own = s.emd(residue.data(), 1, 0);
    std::size_t k = 0;
    while (own.count() > 1 && (options.max_stages == 0 || k < options.max_stages)) {
        throw_if_stopped(stop);
        const double residue_std = numpy_std(residue.data(), m);
        const double* own_mean = own.row(own.count() - 1);
        aux = s.mean_over_noise([&](std::size_t i, unsigned worker) {
            const double* noise_mode = s.next_noise_mode(i, worker);  // mode k + 2
            if (noise_mode == nullptr) return std::vector<double>(own_mean, own_mean + m);
            std::vector<double>& xi = s.inputs[worker];
            const double noise_std = options.SNRFlag == 2 ? numpy_std(noise_mode, m) : 1.0;
            for (std::size_t j = 0; j < m; ++j) {
                const double noise = options.SNRFlag == 2 ? noise_mode[j] / noise_std : noise_mode[j];
                xi[j] = residue[j] + residue_std * (Nstd * noise);
            }
            Rows temp = s.emd(xi.data(), 1, worker);
            const double* last = temp.row(temp.count() - 1);
            return std::vector<double>(last, last + m);
        });
        std::vector<double> mode(m);
        for (std::size_t j = 0; j < m; ++j) mode[j] = residue[j] - aux[j];
        modes.append(mode.data());
        residue = std::move(aux);
        ++k;
        own = s.emd(residue.data(), 1, 0);
    }
    modes.append(residue.data());
    for (double& v : modes.values) v = v * desvio_x;
    return modes;
}

}  // namespace sifta::engine
