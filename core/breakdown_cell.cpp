#include "core/breakdown_cell.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "core/breakdown_cell_solver.h"
#include "core/root_finders.h"

namespace {

constexpr double Epsilon = DBL_EPSILON;
constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// In reverse bias Vd lies above the shunt alone's voltage from the current
// at Vd = 0 (the recombination loss in reverse bias is below its value
// there), and above the breakdown voltage itself where the breakdown term is
// on; the second is the asymptote the current grows without bound towards.
struct TReverseFloor {
    double Vd;
    bool Asymptote;
};

TReverseFloor ReverseFloor(const TCellModel& c, double I)
{
    const double shunt = (c.ILfloor - I) / c.Gsh;
    if (c.b > 0 && !(shunt > c.Vbr))
        return {c.Vbr, true};
    return {shunt, false};
}

}  // namespace

TCellModel CellModel(const TDiodeParameters& p, const TBreakdown& breakdown)
{
    TCellModel c;
    c.IL = p.IL;
    c.I0 = p.I0;
    c.Rs = p.Rs;
    c.a = p.a;
    c.Gsh = std::isinf(p.Rsh) ? 0.0 : 1 / p.Rsh;
    c.b = c.Gsh > 0 ? breakdown.a : 0.0;
    c.Vbr = breakdown.Vbr;
    c.m = breakdown.m;
    c.InvA = 1 / c.a;
    c.I0overA = c.I0 / c.a;
    c.InvVbr = 1 / c.Vbr;
    // In the dark the loss is nothing (its current is IL's share).
    c.ILd = p.D2MuTau > 0 ? p.IL * p.D2MuTau : 0.0;
    c.NsVbi = c.ILd > 0 ? p.NsVbi : Infinity;
    c.ILfloor = c.ILd > 0 ? (c.IL - c.ILd / c.NsVbi) - 4 * Epsilon * c.IL : c.IL;
    return c;
}

TCellSolution SolveCell(const TCellModel& c, double I, double guess)
{
    if (c.Gsh == 0) {
        // No shunt, so no breakdown term either: the diode alone, explicit
        // (the array refuses the recombination loss without a shunt).
        const double excess = c.IL - I;
        const double ratio = excess / c.I0;
        if (!(ratio > -1))
            return {-Infinity, 0.0, 0.0, 0.0};
        const double slope = -c.a / (c.I0 + excess);
        return {c.a * std::log1p(ratio), slope, -slope * slope / c.a, 2 * slope * slope * slope / (c.a * c.a)};
    }
    const double atZero = ResidualAtZero(c, I);
    if (atZero == 0) {
        const TCellTerms t = CellTerms(c, 0.0, I);
        const double d = 1 / t.df;
        return {0.0, d, -t.d2f * d * d * d, (3 * t.d2f * t.d2f - t.df * t.d3f) * d * d * d * d * d};
    }
    double lo, hi;
    bool asymptote = false;  // lo is the breakdown voltage itself
    // In forward bias the diode alone bounds Vd from above, and so does the
    // recombination loss alone (NsVbi − ILd/(IL − I)); those bounds cost a
    // logarithm and a division, so they are worked out only when a guess is
    // missing or an iteration needs them. Until then NsVbi bounds it.
    bool upperKnown = true;
    if (atZero > 0) {
        lo = 0;
        hi = c.NsVbi;
        upperKnown = false;
    } else {
        hi = 0;
        const TReverseFloor floor = ReverseFloor(c, I);
        lo = floor.Vd;
        asymptote = floor.Asymptote;
    }
    const auto knowUpper = [&] {
        if (!upperKnown) {
            hi = std::min(hi, c.a * std::log1p((c.IL - I) / c.I0));
            if (c.ILd > 0)
                hi = std::min(hi, c.NsVbi - c.ILd / (c.IL - I));
            upperKnown = true;
        }
    };
    double x = guess;
    if (!(x > lo && x < hi))
        knowUpper();
    if (!(x > lo && x < hi)) {
        // Newton falls monotonically onto the root from the side where the
        // residual bends away from it: from above in forward bias (concave),
        // from the low side near breakdown (convex).
        x = atZero > 0 ? hi : lo + (hi - lo) * (asymptote ? 0.5 : 0.999);
        if (!(x > lo && x < hi))
            x = lo + (hi - lo) / 2;
    }
    TCellTerms t{};
    double dx = 0;
    double dxOld = Infinity;
    for (int k = 0; k < 400; ++k) {
        t = CellTerms(c, x, I);
        dx = 0;
        if (t.f == 0)
            break;
        if (!(t.f < 0))
            lo = x;
        else
            hi = x;
        const TCellStepOf<double> s = CellStep(t, x, c.a);
        const double next = x + s.Step;
        if (std::abs(s.Step) <= s.Tolerance) {
            // Already at the root: a step below an ulp may not move x at all,
            // so it must not be judged by the bracket.
            dx = s.Step;
            x = next;
            break;
        }
        if (!(next < hi))
            knowUpper();
        if (std::isfinite(s.Step) && next > lo && next < hi && std::abs(s.Step) < 0.75 * dxOld) {
            if (s.Left <= 0.25 * s.Tolerance) {
                dx = s.Step;
                x = next;
                break;
            }
            dxOld = std::abs(s.Step);
            x = next;
            continue;
        }
        knowUpper();
        if (hi - lo <= 2 * Epsilon * std::max(std::abs(lo), std::abs(hi)))
            break;
        // Bisection; towards the asymptote by a sixteenth, since the root
        // may lie very close to it while the residual there is enormous.
        dxOld = Infinity;
        x = (asymptote && lo == c.Vbr) ? hi - (hi - lo) * (15.0 / 16) : lo + (hi - lo) / 2;
        if (!(x > lo && x < hi))
            break;
    }
    return FinishCell(t, x, dx);
}

double ColdStart(const TCellModel& c, double I)
{
    if (c.Gsh == 0)
        return NaN;
    if (ResidualAtZero(c, I) > 0) {
        const double diode = c.a * std::log1p((c.IL - I) / c.I0);
        return c.ILd > 0 ? std::min(diode, c.NsVbi - c.ILd / (c.IL - I)) : diode;
    }
    const TReverseFloor floor = ReverseFloor(c, I);
    return floor.Vd - floor.Vd * (floor.Asymptote ? 0.5 : 0.999);
}

TCellVoltage CellVoltage(const TDiodeParameters& cell, const TBreakdown& breakdown, double I)
{
    const TCellModel c = CellModel(cell, breakdown);
    const TCellSolution s = SolveCell(c, I, NaN);
    if (std::isinf(s.Vd))
        return {-Infinity, 0.0};
    return {s.Vd - I * c.Rs, s.dVddI - c.Rs};
}

double CellCurrent(const TDiodeParameters& cell, const TBreakdown& breakdown, double V)
{
    const TCellModel c = CellModel(cell, breakdown);
    const double scale = std::max(c.IL, c.I0);
    return SolveFalling(
        [&](double I) {
            const TCellSolution s = SolveCell(c, I, NaN);
            if (std::isinf(s.Vd))
                return TValueSlope{-Infinity, 0.0};
            return TValueSlope{s.Vd - I * c.Rs, s.dVddI - c.Rs};
        },
        V, -Infinity, Infinity, c.IL, scale);
}
