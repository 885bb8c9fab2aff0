// The single-diode model solved in quad precision (__float128, 113-bit
// significand): a reference for the double-precision solution, independent
// of it in method as well as precision. It solves for the diode voltage Vd,
// where the current is explicit, by Newton's method kept inside a sign
// bracket by bisection, and takes the inputs and constants as the doubles
// they are.
#pragma once

#include <quadmath.h>

#include <algorithm>
#include <utility>

#include "core/cell_model.h"
#include "core/diode.h"

using quad = __float128;

struct TQuadModel {
    quad Is, Iph, Vt, Rs, Rsh, n;
};

inline TQuadModel QuadModel(const TCellParameters& p)
{
    TQuadModel m;
    m.Is = quad(p.Jo) * quad(p.S);
    m.Iph = quad(p.Jph) * quad(p.S);
    m.Vt = quad(p.n) * quad(BoltzmannConstant) * quad(p.T) / quad(ElementaryCharge);
    m.Rs = p.Rs;
    m.Rsh = p.Rsh;
    m.n = p.n;
    return m;
}

// The same model from the five diode parameters; an infinite Rsh is no
// shunt (1/Rsh = 0 in quad as well). Currents keep the cell's sign: negative
// while delivering.
inline TQuadModel QuadModel(const TDiodeParameters& p)
{
    TQuadModel m;
    m.Is = p.I0;
    m.Iph = p.IL;
    m.Vt = p.a;
    m.Rs = p.Rs;
    m.Rsh = p.Rsh;
    m.n = 1;
    return m;
}

// Current and its slope dI/dVd at diode voltage Vd.
inline quad QuadCurrentAt(const TQuadModel& m, quad Vd) { return m.Is * expm1q(Vd / m.Vt) + Vd / m.Rsh - m.Iph; }
inline quad QuadConductance(const TQuadModel& m, quad Vd) { return m.Is / m.Vt * expq(Vd / m.Vt) + 1 / m.Rsh; }

// Root of an increasing-through-zero function on [lo, hi] (value ≤ 0 at lo,
// ≥ 0 at hi); fn returns {value, slope}.
template <class Fn>
quad QuadRoot(Fn fn, quad lo, quad hi, quad x)
{
    x = std::clamp(x, lo, hi);
    for (int k = 0; k < 2000; ++k) {
        const auto [value, slope] = fn(x);
        if (value == 0)
            return x;
        if (value < 0)
            lo = x;
        else
            hi = x;
        quad next = x - value / slope;
        if (!(next > lo && next < hi))
            next = lo + (hi - lo) / 2;
        const quad width = fabsq(x) + fabsq(next) + quad(1e-300) * quad(1e-30);
        if (fabsq(next - x) <= quad(1e-33) * width || hi - lo <= quad(1e-33) * width)
            return next;
        x = next;
    }
    return x;
}

// The diode voltage where the current is zero: the open-circuit voltage.
inline quad QuadOpenCircuitVoltage(const TQuadModel& m)
{
    if (m.Iph == 0)
        return 0;
    const quad hi = std::min(m.Vt * log1pq(m.Iph / m.Is), m.Iph * m.Rsh);
    return QuadRoot([&](quad Vd) { return std::pair{QuadCurrentAt(m, Vd), QuadConductance(m, Vd)}; }, 0, hi, hi);
}

// The current at terminal voltage V. Vd lies between V and Voc: above Voc
// the current is positive and Rs takes its share from V, below it the
// reverse.
inline quad QuadCurrent(const TQuadModel& m, quad V, quad Voc)
{
    const quad lo = std::min(V, Voc), hi = std::max(V, Voc);
    const quad Vd = QuadRoot(
        [&](quad x) {
            return std::pair{x + m.Rs * QuadCurrentAt(m, x) - V, 1 + m.Rs * QuadConductance(m, x)};
        },
        lo, hi, V >= Voc ? lo : hi);
    return QuadCurrentAt(m, Vd);
}

struct TQuadFigures {
    quad Isc, Voc, Pmax, Vmax, Imax, Rsc, Roc;
};

inline TQuadFigures QuadFigures(const TQuadModel& m)
{
    TQuadFigures f;
    f.Voc = QuadOpenCircuitVoltage(m);
    f.Isc = -QuadCurrent(m, 0, f.Voc);
    const quad VdSc = m.Rs * f.Isc;  // Vd = 0 − Rs·I at short circuit
    f.Rsc = m.Rs + 1 / QuadConductance(m, VdSc);
    f.Roc = m.Rs + 1 / QuadConductance(m, f.Voc);
    // dP/dVd = 0 for P = −(Vd + Rs·I)·I, solved over the diode voltage.
    const quad Vd = QuadRoot(
        [&](quad x) {
            const quad I = QuadCurrentAt(m, x), G = QuadConductance(m, x);
            const quad lever = x + 2 * m.Rs * I;
            const quad Gslope = m.Is / (m.Vt * m.Vt) * expq(x / m.Vt);
            return std::pair{I + G * lever, G * (2 + 2 * m.Rs * G) + Gslope * lever};
        },
        0, f.Voc, f.Voc / 2);
    const quad I = QuadCurrentAt(m, Vd);
    f.Vmax = Vd + m.Rs * I;
    f.Imax = -I;
    f.Pmax = f.Vmax * f.Imax;
    return f;
}

// --- The same solutions parametrised by the current instead of Vd. Where Rs
// or Rsh hold the current far below the photocurrent, I(Vd) = D(Vd) − Iph is
// a small difference of large terms that costs even quad precision its
// digits; the diode voltage that carries a given current is well
// conditioned instead. Slower (a root inside a root), so kept for the tests
// that reach such inputs.

// The diode voltage at which diode and shunt carry J:
// Is·expm1(Vd/Vt) + Vd/Rsh = J.
inline quad QuadDiodeVoltage(const TQuadModel& m, quad J)
{
    if (J == 0)
        return 0;
    const auto fn = [&](quad x) { return std::pair{m.Is * expm1q(x / m.Vt) + x / m.Rsh - J, QuadConductance(m, x)}; };
    if (J > 0) {
        const quad hi = std::min(m.Vt * log1pq(J / m.Is), J * m.Rsh);
        return QuadRoot(fn, 0, hi, hi);
    }
    // Reverse: the diode carries at most −Is, the shunt the rest.
    const quad lo = J > -m.Is ? std::max(m.Vt * log1pq(J / m.Is), J * m.Rsh) : J * m.Rsh;
    return QuadRoot(fn, lo, 0, lo);
}

// The current at terminal voltage V: the root in I of
// Vd(Iph + I) + Rs·I − V, increasing in I. The bracket comes from the Vd
// bracket [V, Voc] mapped through I = D(Vd) − Iph, widened by its rounding.
inline quad QuadCurrentByCurrent(const TQuadModel& m, quad V, quad Voc)
{
    const quad VdLo = std::min(V, Voc), VdHi = std::max(V, Voc);
    const quad slack = quad(1e-30) * (fabsq(m.Iph) + m.Is * expq(std::min(VdHi / m.Vt, quad(11000))));
    quad lo = QuadCurrentAt(m, VdLo) - slack, hi = QuadCurrentAt(m, VdHi) + slack;
    if (V <= Voc)
        hi = std::min(hi, quad(0));
    else
        lo = std::max(lo, quad(0));
    const auto fn = [&](quad I) {
        const quad Vd = QuadDiodeVoltage(m, m.Iph + I);
        return std::pair{Vd + m.Rs * I - V, 1 / QuadConductance(m, Vd) + m.Rs};
    };
    return QuadRoot(fn, lo, hi, (lo + hi) / 2);
}

// The figures with the maximum-power point found over the delivered current
// y: dP/dy = 0 for P = y·(Vd(Iph − y) − Rs·y) reads Vd − 2·Rs·y − y/G = 0.
inline TQuadFigures QuadFiguresByCurrent(const TQuadModel& m)
{
    TQuadFigures f;
    f.Voc = QuadOpenCircuitVoltage(m);
    f.Isc = -QuadCurrentByCurrent(m, 0, f.Voc);
    f.Rsc = m.Rs + 1 / QuadConductance(m, m.Rs * f.Isc);  // Vd = 0 − Rs·I at short circuit
    f.Roc = m.Rs + 1 / QuadConductance(m, f.Voc);
    if (m.Iph == 0) {
        f.Pmax = f.Vmax = f.Imax = 0;
        return f;
    }
    // s decreases in y, so the function handed to QuadRoot is −s.
    const quad y = QuadRoot(
        [&](quad x) {
            const quad Vd = QuadDiodeVoltage(m, m.Iph - x);
            const quad G = QuadConductance(m, Vd);
            const quad Gslope = m.Is / (m.Vt * m.Vt) * expq(Vd / m.Vt);
            return std::pair{-(Vd - 2 * m.Rs * x - x / G), 2 / G + 2 * m.Rs + x * Gslope / (G * G * G)};
        },
        0, f.Isc, f.Isc / 2);
    f.Imax = y;
    f.Vmax = QuadDiodeVoltage(m, m.Iph - y) - m.Rs * y;
    f.Pmax = f.Vmax * f.Imax;
    return f;
}
