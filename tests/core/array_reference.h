// Cells in series and in parallel solved by brute force in quad precision
// (__float128): every cell solved on its own (no sharing of identical ones),
// each solve a bisection over a sign bracket sped up by Newton steps that
// must stay inside it, and no shortcut past a conducting bypass diode. The
// reference for core/array.h.
#pragma once

#include <quadmath.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "core/array.h"

namespace quadarray {

using quad = __float128;

struct TCell {
    quad IL, I0, Rs, Gsh, a, b, Vbr, m;
    quad ILd = 0, NsVbi = 0;  // the recombination loss ILd/(NsVbi − Vd); ILd 0 without it

    // The current at Vd = 0, where forward bias ends.
    quad ILzero() const { return ILd > 0 ? IL - ILd / NsVbi : IL; }
};

inline TCell Cell(const TDiodeParameters& p, const TBreakdown& breakdown)
{
    const bool shunt = p.Rsh < 1e308;
    TCell c{p.IL, p.I0, p.Rs, shunt ? 1 / quad(p.Rsh) : quad(0), p.a, shunt ? quad(breakdown.a) : quad(0),
            breakdown.Vbr, breakdown.m};
    if (p.D2MuTau > 0) {
        c.ILd = quad(p.IL) * quad(p.D2MuTau);
        c.NsVbi = p.NsVbi;
    }
    return c;
}

// Current at diode voltage Vd and its slope; the current falls as Vd rises.
inline std::pair<quad, quad> CurrentAtVd(const TCell& c, quad Vd)
{
    quad I = c.IL - c.I0 * expm1q(Vd / c.a), slope = -c.I0 / c.a * expq(Vd / c.a);
    if (c.Gsh > 0) {
        const quad u = 1 - Vd / c.Vbr;
        const quad B = c.b > 0 ? c.b * powq(u, -c.m) : quad(0);
        I -= Vd * c.Gsh * (1 + B);
        slope -= c.Gsh * (1 + B * (1 + c.m * Vd / (c.Vbr * u)));
    }
    if (c.ILd > 0) {
        const quad gap = c.NsVbi - Vd;
        I -= c.ILd / gap;
        slope -= c.ILd / (gap * gap);
    }
    return {I, slope};
}

// Root of fn falling through target on [lo, hi]: a Newton step where it
// lands strictly inside the sign bracket, else false position with the
// Illinois halving (fn returns slope 0 where it has none). A step that is
// not below half the step before the last is replaced by a bisection: past
// a conducting bypass diode the residual grows like exp(−V/a) to 1e3000 and
// more, where false position alone creeps towards the root by one halving
// of that residual per step, and Newton from the steep side by a constant
// step.
template <class Fn>
quad FallingRoot(Fn fn, quad target, quad lo, quad hi)
{
    quad rlo = 0, rhi = 0;  // residuals at the ends, 0 while not known
    int side = 0;
    quad x = lo + (hi - lo) / 2;
    quad steps[2] = {hi - lo, hi - lo};  // the last step and the one before, in size
    for (int k = 0; k < 2000; ++k) {
        const auto [value, slope] = fn(x);
        const quad r = value - target;
        if (r == 0)
            return x;
        if (r > 0) {
            lo = x;
            rlo = r;
            if (side == 1)
                rhi /= 2;
            side = 1;
        } else {
            hi = x;
            rhi = r;
            if (side == -1)
                rlo /= 2;
            side = -1;
        }
        if (hi - lo <= quad(1e-32) * (fabsq(lo) + fabsq(hi)) + quad(1e-300))
            break;
        quad next = x - r / slope;
        const bool tryEnd = (next >= hi && rhi == 0) || (next <= lo && rlo == 0);
        if (next > lo && next < hi) {
            if (fabsq(next - x) <= quad(1e-33) * fabsq(x))
                return next;
        } else if (tryEnd) {
            // The root may lie on an end within its rounding (a bypass diode
            // that carries its saturation current to the last bits).
            next = next >= hi ? hi : lo;
        } else if (rlo > 0 && rhi < 0) {
            next = lo + (hi - lo) * (rlo / (rlo - rhi));
        }
        if (!tryEnd && (!(next > lo && next < hi) || fabsq(next - x) > steps[1] / 2))
            next = lo + (hi - lo) / 2;
        steps[1] = steps[0];
        steps[0] = fabsq(next - x);
        x = next;
    }
    return lo + (hi - lo) / 2;
}

// The cell's terminal voltage at current I and its slope dV/dI; -1e300
// (slope 0) where it blocks.
inline std::pair<quad, quad> CellVoltageSlope(const TCell& c, quad I)
{
    quad lo, hi;
    if (c.ILd > 0 && I <= c.ILzero()) {
        // Below the built-in voltage, where the loss is finite.
        lo = 0;
        hi = std::min(c.a * log1pq((c.ILzero() - I) / c.I0) + 1, c.NsVbi * (1 - quad(1e-30)));
    } else if (c.ILd > 0) {
        hi = 0;
        lo = c.b > 0 ? c.Vbr * (1 - quad(1e-30)) : (c.ILzero() - I) / c.Gsh - 1;
        if (c.b > 0 && (c.ILzero() - I) / c.Gsh - 1 > lo)
            lo = (c.ILzero() - I) / c.Gsh - 1;
    } else if (I <= c.IL) {
        lo = 0;
        hi = c.a * log1pq((c.IL - I) / c.I0) + 1;
    } else if (c.Gsh == 0) {
        if (I >= c.IL + c.I0)
            return {quad(-1e300), quad(0)};
        lo = c.a * log1pq((c.IL - I) / c.I0) - 1;
        hi = 0;
    } else {
        hi = 0;
        lo = c.b > 0 ? c.Vbr * (1 - quad(1e-30)) : (c.IL - I) / c.Gsh - 1;
        if (c.b > 0 && (c.IL - I) / c.Gsh - 1 > lo)
            lo = (c.IL - I) / c.Gsh - 1;
    }
    const quad Vd = FallingRoot([&](quad x) { return CurrentAtVd(c, x); }, I, lo, hi);
    return {Vd - I * c.Rs, 1 / CurrentAtVd(c, Vd).second - c.Rs};
}

inline quad CellVoltage(const TCell& c, quad I) { return CellVoltageSlope(c, I).first; }

// The cell's current at terminal voltage V.
inline quad CellCurrent(const TCell& c, quad V)
{
    return FallingRoot([&](quad I) { return CellVoltageSlope(c, I); }, V, -1000, 1000);
}

struct TArray {
    std::vector<int> Substrings;
    int Modules = 1, Strings = 1;
    TBypassDiode Bypass;
    std::vector<TCell> Cells;
    int CellsPerModule() const
    {
        int n = 0;
        for (int s : Substrings)
            n += s;
        return n;
    }
};

inline TArray Array(const TArrayDescription& d)
{
    TArray a;
    a.Substrings = d.Layout.Substrings;
    a.Modules = d.Layout.ModulesPerString;
    a.Strings = d.Layout.Strings;
    a.Bypass = d.Bypass;
    for (const TDiodeParameters& p : d.Cells)
        a.Cells.push_back(Cell(p, d.Breakdown));
    return a;
}

// The cells of one substring (string s, module m, substring k) in series.
inline int FirstCell(const TArray& a, int s, int m, int k)
{
    int first = (s * a.Modules + m) * a.CellsPerModule();
    for (int j = 0; j < k; ++j)
        first += a.Substrings[static_cast<std::size_t>(j)];
    return first;
}

inline std::pair<quad, quad> CellsVoltageSlope(const TArray& a, int s, int m, int k, quad I)
{
    const int first = FirstCell(a, s, m, k);
    quad V = 0, slope = 0;
    for (int j = 0; j < a.Substrings[static_cast<std::size_t>(k)]; ++j) {
        const auto [v, dv] = CellVoltageSlope(a.Cells[static_cast<std::size_t>(first + j)], I);
        V += v;
        slope += dv;
    }
    return {V, slope};
}

inline quad CellsVoltage(const TArray& a, int s, int m, int k, quad I) { return CellsVoltageSlope(a, s, m, k, I).first; }

inline quad BypassCurrent(const TArray& a, quad V) { return a.Bypass.I0 * expm1q(-V / quad(a.Bypass.a)); }

// The current through the cells of a substring at substring current I: at
// least their current at short circuit (≥ 0), since the bypass diode only
// conducts in reverse bias.
inline quad SubCellsCurrent(const TArray& a, int s, int m, int k, quad I)
{
    if (a.Bypass.Kind == TBypassKind::Clamp) {
        if (CellsVoltage(a, s, m, k, I) >= a.Bypass.ForwardVoltage)
            return I;
        return FallingRoot([&](quad x) { return CellsVoltageSlope(a, s, m, k, x); }, a.Bypass.ForwardVoltage, -1, I);
    }
    // Ic + Ib(V(Ic)) = I, rising in Ic; fed to the falling root negated.
    return FallingRoot(
        [&](quad x) {
            const auto [V, slope] = CellsVoltageSlope(a, s, m, k, x);
            const quad growth = a.Bypass.I0 / quad(a.Bypass.a) * expq(-V / quad(a.Bypass.a));
            return std::pair{-(x + BypassCurrent(a, V)), -(1 - growth * slope)};
        },
        -I, std::min(I, quad(0)) - 1, I + quad(a.Bypass.I0));
}

// The substring's voltage at current I and its slope dV/dI.
inline std::pair<quad, quad> SubVoltageSlope(const TArray& a, int s, int m, int k, quad I)
{
    if (a.Bypass.Kind == TBypassKind::Clamp) {
        const auto cells = CellsVoltageSlope(a, s, m, k, I);
        if (cells.first > a.Bypass.ForwardVoltage)
            return cells;
        return {a.Bypass.ForwardVoltage, 0};
    }
    const quad Ic = SubCellsCurrent(a, s, m, k, I);
    const auto [V, slope] = CellsVoltageSlope(a, s, m, k, Ic);
    // Cells and diode in parallel: their conductances add. The diode's is
    // taken from its voltage, not from I − Ic, which cancels to nothing
    // where the diode is off.
    const quad diodeConductance = quad(a.Bypass.I0) / quad(a.Bypass.a) * expq(-V / quad(a.Bypass.a));
    return {V, 1 / (1 / slope - diodeConductance)};
}

inline quad SubVoltage(const TArray& a, int s, int m, int k, quad I) { return SubVoltageSlope(a, s, m, k, I).first; }

inline std::pair<quad, quad> StringVoltageSlope(const TArray& a, int s, quad I)
{
    quad V = 0, slope = 0;
    for (int m = 0; m < a.Modules; ++m)
        for (int k = 0; k < static_cast<int>(a.Substrings.size()); ++k) {
            const auto [v, dv] = SubVoltageSlope(a, s, m, k, I);
            V += v;
            slope += dv;
        }
    return {V, slope};
}

inline quad StringVoltage(const TArray& a, int s, quad I) { return StringVoltageSlope(a, s, I).first; }

// The string's current at voltage V (bracketed by ±1000 A).
inline quad StringCurrent(const TArray& a, int s, quad V)
{
    return FallingRoot([&](quad I) { return StringVoltageSlope(a, s, I); }, V, -1000, 1000);
}

inline quad ArrayCurrent(const TArray& a, quad V)
{
    quad I = 0;
    for (int s = 0; s < a.Strings; ++s)
        I += StringCurrent(a, s, V);
    return I;
}

// The current of a clamped substring's knee: where its cells reach the
// clamp voltage.
inline quad ClampKnee(const TArray& a, int s, int m, int k)
{
    return FallingRoot([&](quad x) { return CellsVoltageSlope(a, s, m, k, x); }, a.Bypass.ForwardVoltage, 0, 1000);
}

// The current of a diode-bypassed substring's knee: where its cells reach
// 0 V, beyond which the diode is forward-biased.
inline quad DiodeKnee(const TArray& a, int s, int m, int k)
{
    return FallingRoot([&](quad x) { return CellsVoltageSlope(a, s, m, k, x); }, 0, 0, 1000);
}

}  // namespace quadarray
