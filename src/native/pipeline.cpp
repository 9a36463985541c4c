#include "native/pipeline.hpp"

#include <cmath>

namespace sifta::native {

engine::Rows decompose(const double* signal, std::size_t n, const Plan& plan, const Draws& draws,
                       const engine::StopFlag& stop) {
    switch (plan.method) {
        case Method::EMD:
            return engine::Emd(plan.emd).decompose(signal, n, plan.max_imf, stop).rows();
        case Method::EEMD:
            return engine::eemd(signal, n, -1, plan.emd, plan.eemd, engine::Noise::seeded(draws.seed), plan.workers, stop)
                .rows;
        case Method::CEEMDAN:
            return engine::ceemdan(signal, n, -1, plan.emd, plan.ceemdan, engine::Noise::seeded(draws.seed),
                                   plan.workers, stop);
        case Method::ICEEMDAN: {
            // The later stages are bounded by the width of iceemdan_func's `iter`, int(log2(m) + 5).
            engine::IceemdanOptions options = plan.iceemdan;
            if (options.max_stages == 0) options.max_stages = static_cast<std::size_t>(std::log2(double(n)) + 5);
            return engine::iceemdan(signal, n, draws.white_noise.data(), plan.NR, plan.emd, options, plan.workers, stop);
        }
    }
    return engine::Rows(n);
}

}  // namespace sifta::native
