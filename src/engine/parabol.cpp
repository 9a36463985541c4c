/*
 * Finds extrema between the samples by fitting parabolas, then builds the knots of both envelopes
 * from them. find_vertices fills a Vertices, which mirror_vertices takes along with the same
 * samples. Each envelope is appended strictly from left to right: images before the start, the
 * vertices, images past the end. The helpers only append, so their order of calls is what keeps
 * the positions ascending.
 */
#include "engine/parabol.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace sifta::engine {
namespace {

// The parabola a t^2 + b t + c through three points, its coefficients as
// PyEMD computes them.
struct Parabola {
    double a, b, c;

    Parabola(double Tp, double T0, double Tn, double Sp, double S0, double Sn) {
        const double TnTp = Tn - Tp, T0Tn = T0 - Tn, TpT0 = Tp - T0;
        const double scale = Tp * Tn * Tn + Tp * Tp * T0 + T0 * T0 * Tn - Tp * Tp * Tn - Tp * T0 * T0 - T0 * Tn * Tn;
        a = (T0Tn * Sp + TnTp * S0 + TpT0 * Sn) / scale;
        b = ((S0 - Sn) * (Tp * Tp) + (Sn - Sp) * (T0 * T0) + (Sp - S0) * (Tn * Tn)) / scale;
        c = (T0 * Tn * T0Tn * Sp + Tn * Tp * TnTp * S0 + Tp * T0 * TpT0 * Sn) / scale;
        // Three points on a line have no vertex; the tiny value keeps the later division defined.
        // With slope 1 the vertex lands near -5e13, far outside the half-step window.
        if (a == 0) a = 1e-14;
    }
};

void push(Knots& k, double t, double value) {
    k.t.push_back(t);
    k.value.push_back(value);
}

// The images about `centre` of the extrema [first, last) of `e` (clamped),
// outermost first: the order they take left of the signal or right of it.
void images(double centre, const Knots& e, long first, long last, Knots& out) {
    const long size = static_cast<long>(e.size());
    first = std::clamp(first, 0L, size);
    last = std::clamp(last, 0L, size);
    // Walking backwards makes the images ascend on either side: about 2, extrema at 3 and 5 give
    // -1, then 1; about 10, those at 7 and 9 give 11, then 13.
    for (long k = last - 1; k >= first; --k) push(out, 2 * centre - e.t[k], e.value[k]);
}

void append(Knots& out, const Knots& more) {
    out.t.insert(out.t.end(), more.t.begin(), more.t.end());
    out.value.insert(out.value.end(), more.value.begin(), more.value.end());
}

// The knots left of the signal, for the upper and the lower envelope.
void left_side(const double* s, double T0, const Knots& max, const Knots& min, long nbsym, Knots& up, Knots& low) {
    const double d_pos = max.t[0] - min.t[0];
    if (d_pos < 0) {  // a maximum first
        // The second test asks whether the first minimum's image falls before T0. With T0 = 0, a
        // maximum at 2 and a minimum at 5, 3 > 2 holds and the image is at -1.
        if (s[0] > min.value[0] && std::fabs(d_pos) > max.t[0] - T0) {
            images(max.t[0], max, 1, nbsym + 1, up);
            images(max.t[0], min, 0, nbsym, low);
            return;
        }
        images(T0, max, 0, nbsym, up);
        images(T0, min, 0, nbsym - 1, low);
        // The start sample takes the place of one image, and goes in last because it lies nearest
        // the signal.
        push(low, 2 * T0 - T0, s[0]);
        return;
    }
    if (s[0] < max.value[0] && std::fabs(d_pos) > min.t[0] - T0) {
        images(min.t[0], max, 0, nbsym, up);
        images(min.t[0], min, 1, nbsym + 1, low);
        return;
    }
    images(T0, max, 0, nbsym - 1, up);
    push(up, 2 * T0 - T0, s[0]);
    images(T0, min, 0, nbsym, low);
}

void right_side(double s_end, double T_end, const Knots& max, const Knots& min, long nbsym, Knots& up, Knots& low) {
    const long nmax = static_cast<long>(max.size()), nmin = static_cast<long>(min.size());
    const double d_pos = max.t.back() - min.t.back();
    if (!(d_pos > 0)) {  // a minimum last
        if (s_end < max.value.back() && std::fabs(d_pos) > T_end - min.t.back()) {
            images(min.t.back(), max, nmax - nbsym, nmax, up);
            images(min.t.back(), min, nmin - nbsym - 1, nmin - 1, low);
            return;
        }
        // Here the end sample goes in before the images, being the innermost knot on this side.
        push(up, 2 * T_end - T_end, s_end);
        images(T_end, max, nmax - nbsym + 1, nmax, up);
        images(T_end, min, nmin - nbsym, nmin, low);
        return;
    }
    // A lone maximum would be the centre itself and leave the upper envelope no image here, so
    // that case mirrors about T_end.
    if (s_end > min.value.back() && nmax > 1 && std::fabs(d_pos) > T_end - max.t.back()) {
        images(max.t.back(), max, nmax - nbsym - 1, nmax - 1, up);
        images(max.t.back(), min, nmin - nbsym, nmin, low);
        return;
    }
    images(T_end, max, nmax - nbsym, nmax, up);
    push(low, 2 * T_end - T_end, s_end);
    images(T_end, min, nmin - nbsym + 1, nmin, low);
}

void clear(Knots& k) {
    k.t.clear();
    k.value.clear();
}

}  // namespace

void find_vertices(const double* s, const Samples& at, Vertices& out) {
    clear(out.maxima);
    clear(out.minima);
    std::vector<std::size_t>& idx = out.kept;
    idx.clear();
    const std::size_t n = at.n;
    if (n < 3) return;
    idx.push_back(0);
    for (std::size_t i = 1; i + 1 < n; ++i)
        if (!(s[i] == s[i - 1] && s[i] == s[i + 1])) idx.push_back(i);
    idx.push_back(n - 1);
    for (std::size_t k = 1; k + 1 < idx.size(); ++k) {
        const std::size_t p = idx[k - 1], o = idx[k], x = idx[k + 1];
        const double Tp = at.at(p), T0 = at.at(o), Tn = at.at(x);
        const Parabola q(Tp, T0, Tn, s[p], s[o], s[x]);
        const double vertex = -0.5 * q.b / q.a;
        // Half-open, so that a vertex midway between two samples counts once: for 0, 2, 2, 0 at
        // positions 0 to 3, both inner fits give 1.5, which the first rejects and the second
        // keeps.
        if (!(vertex < T0 + 0.5 * (Tn - T0) && vertex >= T0 - 0.5 * (T0 - Tp))) continue;
        const double value = q.a * vertex * vertex + q.b * vertex + q.c;
        if (q.a < 0) push(out.maxima, vertex, value);
        if (q.a > 0) push(out.minima, vertex, value);
    }
}

void mirror_vertices(const double* s, const Samples& at, const Vertices& v, int nbsym, Knots& upper, Knots& lower) {
    const Knots& max = v.maxima;
    const Knots& min = v.minima;
    if (max.size() == 0 || min.size() == 0)
        throw std::domain_error("envelopes need at least one maximum and one minimum");
    // upper and lower must not be v's own lists, which this would empty before they are read.
    clear(upper);
    clear(lower);
    left_side(s, at.at(0), max, min, nbsym, upper, lower);
    append(upper, max);
    append(lower, min);
    right_side(s[at.n - 1], at.at(at.n - 1), max, min, nbsym, upper, lower);
}

}  // namespace sifta::engine
