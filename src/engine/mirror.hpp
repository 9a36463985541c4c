// The knots of the two envelopes: the extrema, extended past both ends of
// the signal by mirroring nbsym extrema about the end extremum or the end
// sample.
#pragma once

#include "engine/extrema.hpp"

#include <cstddef>
#include <vector>

namespace sifta::engine {

struct Knots {
    std::vector<double> t;  // strictly increasing sample positions
    std::vector<double> value;

    std::size_t size() const { return t.size(); }
};

// At each end, mirror about the outermost extremum when the end sample lies
// inside it (above the first minimum for a maximum, below the first maximum
// for a minimum), otherwise about the end sample, which then joins the other
// envelope. When the mirrored knots do not reach past the end, mirror about
// the end sample instead. Needs at least one maximum and one minimum;
// throws std::domain_error otherwise.
void mirror_ends(const double* s, std::size_t n, const Extrema& extrema, int nbsym, Knots& upper, Knots& lower);
void mirror_ends(const float* s, std::size_t n, const Extrema& extrema, int nbsym, Knots& upper, Knots& lower);

}  // namespace sifta::engine
