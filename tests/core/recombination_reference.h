// The single-diode model with the recombination loss solved in quad
// precision over the diode voltage Vd, where the current is explicit
// (generator convention): a reference independent of the double solver's
// polish over the current. Inputs are taken as the doubles they are.
#pragma once

#include <algorithm>
#include <utility>

#include "core/diode.h"
#include "tests/core/quad_reference.h"

struct TQuadRecombination {
    quad IL, I0, Rs, Rsh, a, ILd, NsVbi;
};

inline TQuadRecombination QuadRecombination(const TDiodeParameters& p)
{
    return {p.IL, p.I0, p.Rs, p.Rsh, p.a, quad(p.IL) * quad(p.D2MuTau), p.NsVbi};
}

// The current and its slope −dI/dVd at diode voltage Vd.
inline quad QuadRecombinationCurrent(const TQuadRecombination& m, quad Vd)
{
    return m.IL - m.I0 * expm1q(Vd / m.a) - Vd / m.Rsh - m.ILd / (m.NsVbi - Vd);
}
inline quad QuadRecombinationG(const TQuadRecombination& m, quad Vd)
{
    const quad gap = m.NsVbi - Vd;
    return m.I0 / m.a * expq(Vd / m.a) + 1 / m.Rsh + m.ILd / (gap * gap);
}

inline quad QuadRecombinationVoc(const TQuadRecombination& m)
{
    const quad hi = std::min({m.a * log1pq(m.IL / m.I0), m.IL * m.Rsh, m.NsVbi - m.ILd / m.IL});
    return QuadRoot(
        [&](quad Vd) { return std::pair{-QuadRecombinationCurrent(m, Vd), QuadRecombinationG(m, Vd)}; }, 0, hi, hi);
}

inline quad QuadRecombinationCurrentAt(const TQuadRecombination& m, quad V, quad Voc)
{
    const quad lo = std::min(V, Voc), hi = std::min(std::max(V, Voc), m.NsVbi * (1 - quad(1e-30)));
    const quad Vd = QuadRoot(
        [&](quad x) {
            return std::pair{x - m.Rs * QuadRecombinationCurrent(m, x) - V, 1 + m.Rs * QuadRecombinationG(m, x)};
        },
        lo, hi, V >= Voc ? lo : hi);
    return QuadRecombinationCurrent(m, Vd);
}

struct TQuadRecombinationFigures {
    quad Isc, Voc, Pmax, Vmp, Imp;
};

inline TQuadRecombinationFigures QuadRecombinationFigures(const TQuadRecombination& m)
{
    TQuadRecombinationFigures f;
    f.Voc = QuadRecombinationVoc(m);
    f.Isc = QuadRecombinationCurrentAt(m, 0, f.Voc);
    // s(Vd) = I − G·(Vd − 2·Rs·I) falls through 0 at the maximum; −s rises.
    const auto minusS = [&](quad x) {
        const quad I = QuadRecombinationCurrent(m, x), G = QuadRecombinationG(m, x);
        const quad gap = m.NsVbi - x;
        const quad bend = m.I0 / (m.a * m.a) * expq(x / m.a) + 2 * m.ILd / (gap * gap * gap);
        const quad lever = x - 2 * m.Rs * I;
        return std::pair{-(I - G * lever), 2 * G + 2 * m.Rs * G * G + bend * lever};
    };
    const quad Vd = QuadRoot(minusS, m.Rs * f.Isc, f.Voc, f.Voc / 2);
    f.Imp = QuadRecombinationCurrent(m, Vd);
    f.Vmp = Vd - m.Rs * f.Imp;
    f.Pmax = f.Vmp * f.Imp;
    return f;
}
