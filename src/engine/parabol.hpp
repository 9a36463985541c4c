// PyEMD's 'parabol' extrema: the vertex of the parabola through each three
// neighbouring samples (the middle of a flat run of three left out), kept
// when it falls within half a step of the middle sample; and the mirroring
// of these off-grid extrema past both ends.
#pragma once

#include "engine/mirror.hpp"
#include "engine/spline.hpp"

#include <cstddef>
#include <vector>

namespace sifta::engine {

struct Vertices {
    Knots maxima, minima;           // positions ascending, with the parabola's value there
    std::vector<std::size_t> kept;  // the samples not in the middle of a flat run, kept between calls

    std::size_t count() const { return maxima.size() + minima.size(); }
};

void find_vertices(const double* s, const Samples& at, Vertices& out);

// At each end, mirror about the outermost extremum when the end sample lies
// inside it and the other kind of extremum is farther off than the end,
// otherwise about the end sample, which then joins the other envelope.
// Needs at least one maximum and one minimum; throws std::domain_error
// otherwise.
void mirror_vertices(const double* s, const Samples& at, const Vertices& v, int nbsym, Knots& upper, Knots& lower);

}  // namespace sifta::engine
