#include "core/exact.h"
#include "core/shortest_text.h"

#include <algorithm>
#include <bit>
#include <boost/math/special_functions/lambert_w.hpp>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "core/carried_exp.h"
#include "core/cell_model.h"
#include "core/domain_checks.h"
#include "core/lane_math.h"
#include "core/lane_pairs.h"
#include "core/recombination.h"

// How it is solved. The unknown is the current I, and the residual
// F(I) = I − model(V, I) is increasing (F' = 1 + Rs·G ≥ 1, G the diode plus
// shunt conductance) and concave, so Newton's method from below the root
// climbs to it without overshooting. A cold start takes the closed form
// through Lambert W, which lands within a few hundred ulps everywhere; along
// a curve the tangent at the previous point predicts the next one from
// below. Newton then polishes with a residual evaluated in compensated
// arithmetic: V − Rs·I and q/(n·k·T) are carried as unevaluated sums of two
// doubles, so the exponential's argument is right to a few ulps even where
// it is large (the plain argument would cost |a|·ε of the diode current) and
// even where V and Rs·I nearly cancel (large forward bias). Newton rather
// than Lambert W alone, because W's argument overflows at forward bias, its
// formula has no Rs = 0 limit and it cannot reach a few ulps by itself.

namespace {

constexpr double Epsilon = DBL_EPSILON;

// --- Error-free transformations. The core is built without contraction and
// without a hardware FMA, so products are split (Dekker).

// The rounding error of s = a + b: a + b = s + TwoSumError(a, b, s) exactly.
double TwoSumError(double a, double b, double s)
{
    const double bVirtual = s - a;
    return (a - (s - bVirtual)) + (b - bVirtual);
}

void Split(double a, double& hi, double& lo)
{
    constexpr double Splitter = 134217729.0;  // 2^27 + 1
    const double c = Splitter * a;
    hi = c - (c - a);
    lo = a - hi;
}

// A factor split once into halves of 26 bits, for the products it takes
// part in again and again.
struct TSplitFactor {
    double Hi, Lo;
};

TSplitFactor SplitFactor(double b)
{
    TSplitFactor f;
    Split(b, f.Hi, f.Lo);
    return f;
}

// The rounding error of p = a·b; 0 where the split leaves the double range,
// where the error is negligible beside p anyway.
double TwoProductError(double a, TSplitFactor b, double p)
{
    double aHi, aLo;
    Split(a, aHi, aLo);
    const double error = ((aHi * b.Hi - p) + aHi * b.Lo + aLo * b.Hi) + aLo * b.Lo;
    return std::isfinite(error) ? error : 0.0;
}

double TwoProductError(double a, double b, double p) { return TwoProductError(a, SplitFactor(b), p); }

// A value carried as the unevaluated sum Hi + Lo.
struct TDoubleDouble {
    double Hi, Lo;
};

TDoubleDouble Product(double a, double b)
{
    const double p = a * b;
    return {p, TwoProductError(a, b, p)};
}

TDoubleDouble Product(TDoubleDouble a, double b)
{
    const double p = a.Hi * b;
    return {p, TwoProductError(a.Hi, b, p) + a.Lo * b};
}

TDoubleDouble Quotient(double a, TDoubleDouble b)
{
    const double q = a / b.Hi;
    // a − q·b, formed exactly up to the last term, divided once more.
    const double qb = q * b.Hi;
    const double remainder = ((a - qb) - TwoProductError(q, b.Hi, qb)) - q * b.Lo;
    return {q, remainder / b.Hi};
}

// --- The domain.

std::string Show(double x) { return ShortestText(x); }

// The solver's view of one parameter set: the derived quantities, the
// small ones carried with their rounding error.
struct TModel {
    double Rs;              // Ω
    double Rsh;             // Ω
    double Conductance;     // 1/Rsh, S
    TDoubleDouble Is;       // Jo·S, A
    TDoubleDouble Iph;      // Jph·S, A
    TDoubleDouble InvVt;    // q/(n·k·T), 1/V
    TSplitFactor RsSplit;     // Rs and InvVt.Hi split once: every residual
    TSplitFactor InvVtSplit;  // multiplies by both exactly
    double IscFloor;        // A, at most Isc and at least half of it: the
                            // scale the accuracy is promised against
    double Log1pRatio;      // ln(1 + Iph/Is), 0 in the dark: the diode's
                            // open-circuit voltage in thermal voltages
};

// ln(1 + Iph/Is) without overflow: Iph/Is alone may exceed the number range.
double Log1pRatio(const TModel& m)
{
    if (m.Iph.Hi == 0)
        return 0;
    const double ratioLog = std::log(m.Iph.Hi) - std::log(m.Is.Hi);
    return ratioLog > 36 ? ratioLog : std::log1p(std::exp(ratioLog));
}

// A lower bound on Isc within a factor 2 of it. Isc solves
// g(I) = I·(1 + Rs/Rsh) + Is·expm1(Rs·I/Vt) = Iph, g convex with g(0) = 0.
// Both Iph/(1 + Rs/Rsh) and Vt/Rs·ln(1 + Iph/Is) bound Isc from above; for
// the smaller, U, the chord gives Isc ≥ U·Iph/g(U) ≥ U·Iph/(U·c + Iph) ≥ U/2,
// and Iph − g's diode and shunt terms at U is a bound that is nearly Isc
// itself where Rs hardly matters. Where Rs limits the current far below
// Iph, measuring a solution's accuracy against Iph would be far too lax.
double ShortCircuitFloor(const TModel& m)
{
    const double Iph = m.Iph.Hi;
    if (Iph == 0)
        return 0;
    const double c = 1 + m.Rs * m.Conductance;
    const double U = std::min(Iph / c, m.Log1pRatio / (m.Rs * m.InvVt.Hi));
    const double chord = U / (U * c / Iph + 1);
    const double x = m.Rs * U * m.InvVt.Hi;
    const double diode = m.Is.Hi * std::expm1(x), shunt = m.Rs * U * m.Conductance;
    // Used only where it does not cancel (the terms take at most half of
    // Iph), and less its rounding, so that it stays a bound.
    const double rest = diode + shunt <= Iph / 2
                            ? (Iph - diode - shunt) - 4 * Epsilon * (Iph + (1 + x) * std::fabs(diode) + shunt)
                            : 0.0;
    const double floor = std::max(chord, rest);
    return std::isfinite(floor) ? floor : chord;
}

TCellParameters CheckedCell(const TCellParameters& given);
TDiodeParameters CheckedDiode(const TDiodeParameters& given);

TModel Prepare(const TCellParameters& given)
{
    const TCellParameters p = CheckedCell(given);
    TModel m;
    m.Rs = p.Rs;
    m.Rsh = p.Rsh;
    m.Conductance = 1.0 / p.Rsh;
    m.Is = Product(p.Jo, p.S);
    m.Iph = Product(p.Jph, p.S);
    m.InvVt = Quotient(ElementaryCharge, Product(Product(p.n, BoltzmannConstant), p.T));
    m.RsSplit = SplitFactor(m.Rs);
    m.InvVtSplit = SplitFactor(m.InvVt.Hi);
    m.Log1pRatio = Log1pRatio(m);
    m.IscFloor = ShortCircuitFloor(m);
    return m;
}

TModel Prepare(const TDiodeParameters& given)
{
    const TDiodeParameters p = CheckedDiode(given);
    TModel m;
    m.Rs = p.Rs;
    m.Rsh = p.Rsh;
    m.Conductance = 1.0 / p.Rsh;  // 0 without a shunt
    m.Is = {p.I0, 0.0};
    m.Iph = {p.IL, 0.0};
    m.InvVt = Quotient(1.0, {p.a, 0.0});
    m.RsSplit = SplitFactor(m.Rs);
    m.InvVtSplit = SplitFactor(m.InvVt.Hi);
    m.Log1pRatio = Log1pRatio(m);
    m.IscFloor = ShortCircuitFloor(m);
    return m;
}

// --- The residual.

struct TResidual {
    double F;           // I − model(V, I), A
    double Slope;       // dF/dI = 1 + Rs·G
    double G;           // diode plus shunt conductance at Vd, S
    double DiodeG;      // diode conductance Is·exp(a)/Vt, S
    double Bend;        // |d²F/dI²|/2, A⁻¹: Newton's next error is about Bend·step²/Slope
    double Noise;       // bound on the rounding error of F, A
    double Vd;          // diode voltage V − Rs·I, V
    double a;           // exponential's argument q·Vd/(n·k·T)
    double Exp;         // exp(a)
    double Expm1;       // exp(a) − 1
    bool Overflow;      // exp(a) exceeds the double range; only F (−inf) is set
};

// The exponential's argument at (V, I), carried as aHi + aLo together with
// the diode voltage VdHi + VdLo.
struct TArgument {
    double VdHi, VdLo;  // V
    double aHi, aLo;
};

[[gnu::always_inline]] inline TArgument ArgumentAt(const TModel& m, double V, double I)
{
    const double RsI = m.Rs * I;
    const double RsIError = TwoProductError(I, m.RsSplit, RsI);
    TArgument t;
    t.VdHi = V - RsI;
    t.VdLo = TwoSumError(V, -RsI, t.VdHi) - RsIError;
    t.aHi = t.VdHi * m.InvVt.Hi;
    t.aLo = TwoProductError(t.VdHi, m.InvVtSplit, t.aHi) + (t.VdHi * m.InvVt.Lo + t.VdLo * m.InvVt.Hi);
    return t;
}

// exp(aHi) and exp(aHi) − 1, the latter without cancellation near 0.
struct TExponential {
    double Exp, Expm1;
};

TExponential ExponentialOf(double a)
{
    if (std::fabs(a) < 0.5) {
        const double em1 = std::expm1(a);  // e − 1 would cancel here
        return {em1 + 1.0, em1};
    }
    const double e = std::exp(a);
    return {e, e - 1.0};
}

// The residual at I from its argument t and x = exp(t.aHi), which need not
// have overflowed.
[[gnu::always_inline]] inline TResidual ResidualFrom(const TModel& m, double I, const TArgument& t, TExponential x)
{
    TResidual r{};
    r.Vd = t.VdHi;
    r.a = t.aHi;
    // exp(aHi + aLo) = exp(aHi)·(1 + aLo) to second order in aLo ≈ ε·aHi.
    const double e = x.Exp;
    r.Exp = e + e * t.aLo;
    r.Expm1 = x.Expm1 + e * t.aLo;
    const double diode = m.Is.Hi * r.Expm1 + m.Is.Lo * r.Expm1;
    const double shunt = t.VdHi * m.Conductance + t.VdLo * m.Conductance;
    r.F = ((I - diode) - shunt) + m.Iph.Hi + m.Iph.Lo;
    r.DiodeG = m.Is.Hi * e * m.InvVt.Hi;
    r.G = r.DiodeG + m.Conductance;
    r.Slope = 1.0 + m.Rs * r.G;
    r.Bend = 0.5 * m.Rs * m.Rs * r.DiodeG * m.InvVt.Hi;
    r.Noise = 4 * Epsilon * (std::fabs(I) + std::fabs(diode) + std::fabs(shunt) + m.Iph.Hi);
    if (!std::isfinite(r.F))
        r.Overflow = true;
    return r;
}

TResidual Evaluate(const TModel& m, double V, double I)
{
    const TArgument t = ArgumentAt(m, V, I);
    if (!(t.aHi < ExpOverflowArgument)) {
        TResidual r{};
        r.Vd = t.VdHi;
        r.a = t.aHi;
        r.F = -INFINITY;
        r.Overflow = true;
        return r;
    }
    return ResidualFrom(m, I, t, ExponentialOf(t.aHi));
}

// --- The solver.

struct TSolution {
    double I;  // A
    double G;  // conductance at the last evaluation, S: the curve's slope dI/dV = G/(1 + Rs·G)
};

// Whether the Newton step from the residual r lands within a few ulps, so
// that next = x − step is the solution.
[[gnu::always_inline]] inline bool Settles(const TModel& m, const TResidual& r, double step, double next)
{
    const double scale = std::max(std::fabs(next), m.IscFloor);
    // Below the root the next error is at most Curvature·step²; above
    // it, only while the step hardly changes the exponential.
    const bool modelHolds = (r.F < 0) | (m.Rs * std::fabs(step) * m.InvVt.Hi <= 0.01);
    // Divisions are the slow part of a step: both tests are written
    // without them (|F| ≤ noise ⇔ |step| ≤ noise/F').
    // Bitwise, not short-circuit: the curve's blocks evaluate this for a
    // pair of points at once, which a branch would prevent.
    // A step longer than the scale came from a start far from the root,
    // whose large terms' rounding it carries: it is never the last.
    const bool quiet = std::fabs(step) <= scale;
    return (std::fabs(r.F) <= r.Noise) |
           (modelHolds & quiet & (2 * r.Bend * step * step <= 0.25 * Epsilon * scale * r.Slope));
}

// Newton's method on F from start, kept inside (lo, hi) by bisection when a
// step leaves it. Returns nothing when it has not settled within budget
// evaluations or cannot continue (an overflow with an unbounded bracket).
std::optional<TSolution> Newton(const TModel& m, double V, double start, double lo, double hi, int budget)
{
    double x = start;
    for (int k = 0; k < budget; ++k) {
        const TResidual r = Evaluate(m, V, x);
        double next;
        if (r.Overflow) {
            // A term of the model left the double range at this trial. With
            // Rs = 0 the trial plays no part: the current itself overflows.
            if (m.Rs == 0)
                throw EOverflow();
            if (r.F < 0)
                lo = x;  // the exponential: the root lies above
            else if (r.F > 0)
                hi = x;  // the shunt current far below the root
            if (std::isnan(r.F) || !std::isfinite(lo) || !std::isfinite(hi))
                return std::nullopt;
            next = lo + (hi - lo) / 2;
        } else {
            if (r.F == 0)
                return TSolution{x, r.G};
            if (r.F < 0)
                lo = std::max(lo, x);
            else
                hi = std::min(hi, x);
            const double step = r.F / r.Slope;
            next = x - step;
            if (Settles(m, r, step, next)) {
                if (!std::isfinite(next))
                    throw EOverflow();
                return TSolution{next, r.G};
            }
            if (!(next > lo && next < hi)) {
                if (!std::isfinite(lo) || !std::isfinite(hi))
                    return std::nullopt;
                next = lo + (hi - lo) / 2;
            }
        }
        if (next == x)
            return TSolution{x, r.G};
        x = next;
    }
    return std::nullopt;
}

// W(exp(L)) for L too large for exp: the root of w + ln w = L.
double LambertW0OfExp(double L)
{
    double w = L - std::log(L);
    for (int k = 0; k < 4; ++k)
        w -= (w + std::log(w) - L) / (1 + 1 / w);
    return w;
}

// The current at V from nothing. With u = I − I0 the model becomes
// (Rs·u/Vt)·exp(Rs·u/Vt) = θ, so I = I0 + Vt/Rs·W(θ), where
// I0 = (V/Rsh − Is − Iph)/(1 + Rs/Rsh) is the current with the diode fully
// off and θ = Rs·c/Vt·exp((V − Rs·I0)/Vt), c = Is/(1 + Rs/Rsh). θ is formed
// through its logarithm; Newton then polishes inside the bracket
// I0 ≤ I ≤ max(V/Rs, 0).
TSolution SolveCold(const TModel& m, double V)
{
    const double Iph = m.Iph.Hi + m.Iph.Lo;
    const double Is = m.Is.Hi + m.Is.Lo;
    const double shuntShare = 1 + m.Rs * m.Conductance;
    const double I0 = (V * m.Conductance - Is - Iph) / shuntShare;
    double lo = I0 - (4 * Epsilon * std::fabs(I0) + DBL_MIN);
    double hi = INFINITY;
    double start = 0;
    if (m.Rs > 0) {
        // Where I < 0 the diode carries less than Iph, so Vd stays below
        // Vt·ln(1 + Iph/Is); where I ≥ 0, Vd ≤ V. Either way
        // I ≥ min(0, (V − Vt·ln(1 + Iph/Is))/Rs), which can lie far above
        // I0 where a small Vt lets the diode take over early.
        const double ratioLog = std::log(Iph) - std::log(Is);
        const double VdBound = (ratioLog > 36 ? ratioLog : std::log1p(std::exp(ratioLog))) / m.InvVt.Hi;
        const double diodeLimit = std::min(0.0, (V - VdBound) / m.Rs);
        if (std::isfinite(diodeLimit))
            lo = std::max(lo, diodeLimit - (4 * Epsilon * std::fabs(diodeLimit) + DBL_MIN));
        // A positive current needs a positive diode voltage, so I < V/Rs.
        hi = std::max(V / m.Rs, 0.0);
        hi += 4 * Epsilon * hi + DBL_MIN;
        const double c = Is / shuntShare;
        const double x = (V - m.Rs * I0) * m.InvVt.Hi;
        const double logTheta = std::log(m.Rs) + std::log(c) + std::log(m.InvVt.Hi) + x;
        double u;
        if (logTheta <= 0) {
            // W(θ)·Vt/Rs = c·exp(x − W(θ)), which stays exact as Rs → 0.
            const double w = boost::math::lambert_w0(std::exp(logTheta));
            u = std::exp(std::log(c) + x - w);
        } else {
            const double w = logTheta < 700 ? boost::math::lambert_w0(std::exp(logTheta)) : LambertW0OfExp(logTheta);
            u = w / (m.Rs * m.InvVt.Hi);
        }
        start = I0 + u;
        if (!std::isfinite(start))
            throw EOverflow();
        start = std::clamp(start, lo, hi);
    }
    if (std::optional<TSolution> s = Newton(m, V, start, lo, hi, 200))
        return *s;
    // Unreachable by the bracket's construction; kept as a plain failure.
    throw EInvalidOp();
}

void RequireFiniteVoltage(double V) { RequireFinite("V", V); }

// With Rs = 0 the current is explicit: the model at Vd = V, its argument
// carried in two doubles as ArgumentAt forms it for I = 0, so that it gives
// bit for bit what one Newton step from 0 gives. Throws EOverflow where the
// current leaves the double range.
[[gnu::always_inline]] inline double ExplicitCurrent(const TModel& m, double V)
{
    const double aHi = V * m.InvVt.Hi;
    if (!(aHi < ExpOverflowArgument))
        throw EOverflow();
    const double aLo = TwoProductError(V, m.InvVtSplit, aHi) + V * m.InvVt.Lo;
    const TExponential x = ExponentialOf(aHi);
    const double expm1 = x.Expm1 + x.Exp * aLo;
    const double diode = m.Is.Hi * expm1 + m.Is.Lo * expm1;
    const double shunt = V * m.Conductance;
    const double F = ((0.0 - diode) - shunt) + m.Iph.Hi + m.Iph.Lo;
    if (!std::isfinite(F))
        throw EOverflow();
    return 0.0 - F;
}

// A dark cell at 0 V sits exactly at the origin; Newton would only approach
// it through ever smaller subnormal currents.
bool AtDarkOrigin(const TModel& m, double V) { return V == 0 && m.Iph.Hi == 0; }

// --- Curves in blocks.
//
// Solved one after another, each point of a curve would start from the last
// one's solution: a chain in which every evaluation waits for the one before
// (tens of ns apiece, mostly latency). Instead the points go in blocks, all
// predicted from the last solution before the block, so their evaluations
// are independent and the processor overlaps them. Each point costs one
// plain Newton step and one compensated step whose exponential is carried
// over from the plain one: exp(a1) = exp(a0)·exp(a1 − a0), the second
// factor a short series since a1 − a0 is tiny. That adds at most about an
// ulp to the exponential beside std::exp; the compensated step and its
// settle test are the ones Newton uses, so the accuracy holds as for a single
// point, though the last bit may differ from ExactCurrent's. A point whose
// step does not settle is solved alone from its predecessor.

constexpr std::size_t CurveBlock = 8;



// --- Points side by side in vector registers, two (TPair) or four (TLanes)
// at a time. The operations are the scalar ones applied lane by lane (no
// contraction, the same order), so each lane gives bit for bit what a
// scalar evaluation would, whatever the width.
template <class T>
concept VectorOfDoubles = std::is_same_v<T, TPair> || std::is_same_v<T, TLanes>;

template <VectorOfDoubles T>
void SplitPair(T a, T& hi, T& lo)
{
    constexpr double Splitter = 134217729.0;  // 2^27 + 1
    const T c = Splitter * a;
    hi = c - (c - a);
    lo = a - hi;
}

// Unlike the scalar one, this keeps a non-finite error where the split
// leaves the double range: it makes the step non-finite, so the point is
// handed to the scalar path, which copes.
template <VectorOfDoubles T>
T TwoProductError(T a, TSplitFactor b, T p)
{
    T aHi, aLo;
    SplitPair(a, aHi, aLo);
    return ((aHi * b.Hi - p) + aHi * b.Lo + aLo * b.Hi) + aLo * b.Lo;
}

template <VectorOfDoubles T>
T TwoSumError(T a, T b, T s)
{
    const T bVirtual = s - a;
    return (a - (s - bVirtual)) + (b - bVirtual);
}

// The compensated Newton step of SolveBlock for the pair of points at
// voltages v from the currents x, with exp(a0) and exp(a0) − 1 of the plain
// step's argument a0: ArgumentAt, ResidualFrom and Settles lane by lane.
// Writes the conductances and the next currents, NaN for a point that has
// not settled with a trustworthy carried exponential.
template <VectorOfDoubles T>
[[gnu::always_inline]] inline void CompensatedStep(const TModel& m, T v, T x, T a0, T e0, T em10,
                                                   double* next, double* G)
{
    const T RsI = m.Rs * x;
    const T RsIError = TwoProductError(x, m.RsSplit, RsI);
    const T VdHi = v - RsI;
    const T VdLo = TwoSumError(v, -RsI, VdHi) - RsIError;
    const T aHi = VdHi * m.InvVt.Hi;
    const T aLo = TwoProductError(VdHi, m.InvVtSplit, aHi) + (VdHi * m.InvVt.Lo + VdLo * m.InvVt.Hi);
    const T carry = (aHi - a0) + aLo;
    const T rise = e0 * Expm1Series(carry);
    const T e = e0 + rise;
    const T expm1 = em10 + rise;
    const T diode = m.Is.Hi * expm1 + m.Is.Lo * expm1;
    const T shunt = VdHi * m.Conductance + VdLo * m.Conductance;
    const T F = ((x - diode) - shunt) + m.Iph.Hi + m.Iph.Lo;
    const T diodeG = m.Is.Hi * e * m.InvVt.Hi;
    const T conductance = diodeG + m.Conductance;
    const T slope = 1.0 + m.Rs * conductance;
    const T bend = 0.5 * m.Rs * m.Rs * diodeG * m.InvVt.Hi;
    const T noise = 4 * Epsilon * (Abs(x) + Abs(diode) + Abs(shunt) + m.Iph.Hi);
    const T step = F / slope;
    const T after = x - step;
    // Settles, lane by lane.
    const T absAfter = Abs(after);
    const T scale = absAfter < m.IscFloor ? T{} + m.IscFloor : absAfter;  // std::max
    const auto modelHolds = (F < 0) | (m.Rs * Abs(step) * m.InvVt.Hi <= 0.01);
    const auto quiet = Abs(step) <= scale;
    const auto settles =
        (Abs(F) <= noise) | (modelHolds & quiet & (2 * bend * step * step <= 0.25 * Epsilon * scale * slope));
    // Near a = 0 the carried exp(a) − 1 would cancel.
    const auto trusted = (Abs(carry) <= CarryLimit) & (Abs(aHi) >= 0.5) & (absAfter <= DBL_MAX) & settles;
    // A select rather than a stored mask: GCC 12 moves such a mask through
    // general registers lane by lane.
    const T stored = trusted ? after : T{} + NAN;
    std::memcpy(next, &stored, sizeof stored);
    std::memcpy(G, &conductance, sizeof conductance);
}

// Settles the block's points at voltages v from their predictions x (both
// full blocks, a short block padded with its last point); settled[j] tells
// whether solution[j] holds the solution at v[j] for j < count. Each stage
// is a short loop over the full block, so the compiler can pair the points
// in vector registers and the processor overlaps their evaluations rather
// than waiting on each in turn. Every point is worked on its own lanes: its
// result depends on its voltage and its prediction alone.
// GCC builds it twice, for processors with AVX2 and for any other; both give
// the same bits, as every lane operation is the scalar one and nothing is
// contracted.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void SettleBlock(const TModel& m, const double* v, double* x, std::size_t count, TSolution* solution, bool* settled)
{
    constexpr std::size_t B = CurveBlock;
    double Vd0[B], a0[B], e0[B], em10[B];
    for (std::size_t j = 0; j < B; ++j) {
        Vd0[j] = v[j] - m.Rs * x[j];
        a0[j] = Vd0[j] * m.InvVt.Hi;
    }
    // The plain step's exponentials four at a time, without a library call:
    // within about an ulp of std::exp, far below what the compensated step
    // removes, and the same bits in every lane. Near a = 0, where e − 1
    // would cancel, the library's expm1 as ExponentialOf takes it.
    static_assert(B % LaneCount == 0, "the block goes in whole lane groups");
    for (std::size_t j = 0; j < B; j += LaneCount) {
        const TLanes a = LoadLanes(a0 + j);
        const TLanes e = LaneExp(a);
        const TLanes em1 = e - 1.0;
        std::memcpy(e0 + j, &e, sizeof e);
        std::memcpy(em10 + j, &em1, sizeof em1);
    }
    for (std::size_t j = 0; j < B; ++j)
        if (std::fabs(a0[j]) < 0.5) {
            const TExponential e = ExponentialOf(a0[j]);
            e0[j] = e.Exp;
            em10[j] = e.Expm1;
        }
    // A plain Newton step from the prediction: its rounding (about |a|·ε of
    // the diode current) is far below what the compensated step removes.
    for (std::size_t j = 0; j < B; ++j) {
        const double F = ((x[j] - m.Is.Hi * em10[j]) - Vd0[j] * m.Conductance) + m.Iph.Hi;
        const double slope0 = 1 + m.Rs * (m.Is.Hi * e0[j] * m.InvVt.Hi + m.Conductance);
        x[j] = x[j] - F / slope0;
    }
    // The compensated step, its exponential carried from the plain one, two
    // points at a time (the vectoriser leaves this stage scalar by itself).
    double next[B], Gs[B];
    for (std::size_t j = 0; j < B; j += LaneCount)
        CompensatedStep(m, LoadLanes(v + j), LoadLanes(x + j), LoadLanes(a0 + j), LoadLanes(e0 + j), LoadLanes(em10 + j),
                        next + j, Gs + j);
    for (std::size_t j = 0; j < count; ++j) {
        settled[j] = !std::isnan(next[j]);
        if (settled[j]) {
            solution[j] = {next[j], Gs[j]};
            continue;
        }
        if (!std::isfinite(x[j]) || AtDarkOrigin(m, v[j]))
            continue;
        const TResidual r = Evaluate(m, v[j], x[j]);
        if (r.Overflow)
            continue;
        const double step = r.F / r.Slope;
        const double after = x[j] - step;
        if (std::isfinite(after) && Settles(m, r, step, after)) {
            solution[j] = {after, r.G};
            settled[j] = true;
        }
    }
}

// The second-order prediction of the curve from a solution at V0: the
// current rises along the slope G/(1 + Rs·G) and bends with it.
struct TPrediction {
    double V0, I, Slope, HalfBend;

    double At(double V) const
    {
        const double dV = V - V0;
        return I + dV * (Slope + dV * HalfBend);
    }
};

TPrediction PredictionFrom(const TModel& m, const TSolution& from, double V0)
{
    const double G = from.G;
    const double share = 1 / (1 + m.Rs * G);
    const double slope = std::isfinite(G) ? G * share : 1 / m.Rs;  // Rs alone where the diode conducts without limit
    const double halfBend = std::isfinite(G) ? 0.5 * (G - m.Conductance) * m.InvVt.Hi * (share * share * share) : 0.0;
    return {V0, from.I, slope, halfBend};
}

// Solves the points of V (at most CurveBlock) from the solution at V0, as
// SettleBlock settles them.
void SolveBlock(const TModel& m, const TSolution& from, double V0, std::span<const double> V,
                TSolution* solution, bool* settled)
{
    constexpr std::size_t B = CurveBlock;
    double v[B], x[B];
    for (std::size_t j = 0; j < B; ++j)
        v[j] = V[std::min(j, V.size() - 1)];
    const TPrediction prediction = PredictionFrom(m, from, V0);
    for (std::size_t j = 0; j < B; ++j)
        x[j] = prediction.At(v[j]);
    SettleBlock(m, v, x, V.size(), solution, settled);
}

// The voltage where the current is zero (Vd = V there, Rs plays no part):
// the root of h(V) = Is·expm1(V/Vt) + V/Rsh − Iph, convex and increasing.
// Both Vt·ln(1 + Iph/Is) and Iph·Rsh lie at or above it, so Newton from the
// smaller one descends to it without overshooting.
double OpenCircuitVoltage(const TModel& m)
{
    if (m.Iph.Hi == 0)
        return 0;
    const double diodeOnly = m.Log1pRatio / m.InvVt.Hi;
    double V = std::min(diodeOnly, m.Iph.Hi * m.Rsh);
    for (int k = 0; k < 400; ++k) {
        const TResidual r = Evaluate(m, V, 0);  // F = −h(V)
        if (r.Overflow || r.F == 0)
            return V;
        const double step = -r.F / r.G;
        const double curvature = r.DiodeG * m.InvVt.Hi / (2 * r.G);
        const double next = V - step;
        if (std::fabs(step) <= r.Noise / r.G || curvature * step * step <= 0.25 * Epsilon * std::fabs(next) ||
            next == V)
            return next;
        V = next;
    }
    return V;
}

// The maximum-power point, solved in the diode voltage Vd where everything
// is explicit: I(Vd) = Is·expm1(Vd/Vt) + Vd/Rsh − Iph, V(Vd) = Vd + Rs·I(Vd),
// and dP/dVd = 0 for P = −V·I reads I + G·(Vd + 2·Rs·I) = 0. P is unimodal
// on [0, Voc], so that has one root there, found by Newton guarded by
// bisection.
struct TMaximumPower {
    double Vd, V, I;
};

// Newton's method on a stationarity condition f (rising in x, or falling
// where falling is set) from x inside [lo, hi], a step that leaves the
// bracket replaced by bisection; stops once a step moves x by about an ulp,
// after evaluating there. Leaves x at the last point and returns f there.
template <class Stationarity>
auto GuardedNewton(Stationarity&& f, double lo, double hi, double& x, bool falling)
{
    auto s = f(x);
    for (int k = 0; k < 200; ++k) {
        if (s.value == 0)
            break;
        if (falling ? s.value > 0 : s.value < 0)
            lo = x;
        else
            hi = x;
        double next = x - s.value / s.slope;
        if (!(next > lo && next < hi))
            next = lo + (hi - lo) / 2;
        const bool settled = std::fabs(next - x) <= 2 * Epsilon * std::fabs(x);
        if (next == x)
            break;
        x = next;
        s = f(x);
        if (settled)
            break;
    }
    return s;
}

TMaximumPower MaximumPowerPoint(const TModel& m, double Voc)
{
    struct TStationarity {
        double value, slope, I, G;
    };
    auto stationarity = [&](double Vd) {
        const TResidual r = Evaluate(m, Vd, 0);  // I(Vd) = −F at zero current through Rs
        const double I = -r.F;
        const double lever = Vd + 2 * m.Rs * I;
        const double slope = r.G * (2 + 2 * m.Rs * r.G) + r.DiodeG * m.InvVt.Hi * lever;
        return TStationarity{I + r.G * lever, slope, I, r.G};
    };
    double lo = 0, hi = Voc;
    // The usual estimate Voc − Vt·ln(1 + Voc/Vt), which the Newton steps refine.
    double Vd = std::clamp(Voc - std::log1p(Voc * m.InvVt.Hi) / m.InvVt.Hi, lo, hi);
    const TStationarity s = GuardedNewton(stationarity, lo, hi, Vd, false);
    // V moves 1 + Rs·G times as fast as Vd, so one ulp of Vd can be many of
    // V where Rs is large. The last Newton correction, finer than Vd can
    // hold, is therefore applied to I and V to first order, and V = Vd + Rs·I
    // keeps the rounding errors of its product and sum.
    const double correction = s.slope > 0 && std::isfinite(s.slope) ? -s.value / s.slope : 0.0;
    const double RsI = m.Rs * s.I;
    const double V = Vd + RsI;
    const double VError = TwoSumError(Vd, RsI, V) + TwoProductError(m.Rs, s.I, RsI);
    return {Vd, V + (VError + correction * (1 + m.Rs * s.G)), s.I + s.G * correction};
}

// The diode voltage at which diode and shunt together carry J ≥ 0 A:
// Is·expm1(Vd/Vt) + Vd/Rsh = J, convex and increasing in Vd. Both
// Vt·ln(1 + J/Is) and J·Rsh lie at or above it, so Newton from the smaller
// one descends without overshooting. The terms are summed against J, which
// is formed once: no photocurrent of another size cancels here.
struct TDiodeVoltage {
    double Vd;      // V
    double G;       // diode plus shunt conductance at Vd, S
    double DiodeG;  // diode conductance at Vd, S
};

TDiodeVoltage DiodeVoltageCarrying(const TModel& m, double J)
{
    double Vd = 0;
    if (J > 0) {
        const double ratioLog = std::log(J) - std::log(m.Is.Hi);
        const double diodeOnly = (ratioLog > 36 ? ratioLog : std::log1p(std::exp(ratioLog))) / m.InvVt.Hi;
        Vd = std::min(diodeOnly, J * m.Rsh);
        for (int k = 0; k < 400; ++k) {
            const TResidual r = Evaluate(m, Vd, 0);
            if (r.Overflow)
                break;
            const double diode = m.Is.Hi * r.Expm1 + m.Is.Lo * r.Expm1;
            const double shunt = Vd * m.Conductance;
            const double h = (diode + shunt) - J;
            if (h == 0)
                break;
            const double step = h / r.G;
            const double next = Vd - step;
            const double curvature = r.DiodeG * m.InvVt.Hi / (2 * r.G);
            const bool settled = std::fabs(h) <= 4 * Epsilon * (std::fabs(diode) + std::fabs(shunt) + J) ||
                                 curvature * step * step <= 0.25 * Epsilon * std::fabs(next) || next == Vd;
            Vd = next;
            if (settled)
                break;
        }
    }
    const TResidual r = Evaluate(m, Vd, 0);
    return {Vd, r.G, r.DiodeG};
}

// The maximum-power point solved over the delivered current y = −I in
// [0, Isc] rather than over Vd. Where Rs or Rsh hold the current far below
// the photocurrent, I(Vd) is a small difference of large terms, which costs
// digits in proportion to Iph/Isc; the diode voltage for a given current is
// well conditioned instead. V(y) = Vd(y) − Rs·y with Vd(y) carrying
// Iph − y, and dP/dy = 0 for P = y·V(y) reads s(y) = Vd − 2·Rs·y − y/G = 0,
// decreasing from Voc at y = 0 to −Isc·(Rs + 1/G) at Isc.
TMaximumPower MaximumPowerByCurrent(const TModel& m, double Isc)
{
    struct TStationarity {
        double value, slope;
        TDiodeVoltage d;
    };
    auto stationarity = [&](double y) {
        const TDiodeVoltage d = DiodeVoltageCarrying(m, (m.Iph.Hi - y) + m.Iph.Lo);
        const double bend = d.DiodeG * m.InvVt.Hi;  // dG/dVd
        const double value = (d.Vd - 2 * m.Rs * y) - y / d.G;
        const double slope = -2 / d.G - 2 * m.Rs - y * bend / (d.G * d.G * d.G);
        return TStationarity{value, slope, d};
    };
    double lo = 0, hi = Isc;
    double y = Isc / 2;
    const TStationarity s = GuardedNewton(stationarity, lo, hi, y, true);
    const double Vd = s.d.Vd;
    const double RsI = -(m.Rs * y);
    const double V = Vd + RsI;
    const double VError = TwoSumError(Vd, RsI, V) - TwoProductError(m.Rs, y, -RsI);
    return {Vd, V + VError, -y};
}

}  // namespace

namespace {

// The range over which the promise is verified against the quad-precision
// reference: photocurrent, saturation current, thermal voltage and both
// resistances (Rs may be 0, Rsh infinite for a diode without shunt) each
// within 1e-30 to 1e30 of its unit. The saturation current may be as
// small as a double reaches (far-from-physical open-circuit voltages are
// computed, not refused). Beyond that range the solver's bounds and its
// starts have not been shown to hold, so the inputs are refused by name.
struct TVerifiedQuantities {
    double Iph, Is, Vt, Rs, Rsh;
};
struct TDomainNames {
    const char* Photo;       // the input named for Iph
    const char* Saturation;  // for Is
    const char* Thermal;     // for Vt
    const char* PhotoText;   // how the quantities read in a message
    const char* SaturationText;
    const char* ThermalText;
};

constexpr double VerifiedLow = ExactVerifiedLow, VerifiedHigh = ExactVerifiedHigh;

void RequireVerified(const char* name, const char* text, double value, bool zeroAllowed, bool lowUnbounded,
                     const char* unit)
{
    if ((zeroAllowed && value == 0) || (value >= VerifiedLow && value <= VerifiedHigh) ||
        (lowUnbounded && value <= VerifiedHigh) || (std::isinf(value) && std::string(text) == "Rsh"))
        return;
    Outside(name, std::string(text) + " (" + Show(value) + " " + unit +
                      ") lies outside 1e-30 to 1e30, the range in which the exact model is verified to its "
                      "accuracy; change " + name + ".");
}

void RequireVerifiedRange(const TVerifiedQuantities& q, const TDomainNames& names)
{
    RequireVerified(names.Photo, names.PhotoText, q.Iph, true, false, "A");
    RequireVerified(names.Saturation, names.SaturationText, q.Is, false, true, "A");
    RequireVerified(names.Thermal, names.ThermalText, q.Vt, false, false, "V");
    RequireVerified("Rs", "Rs", q.Rs, true, false, "Ω");
    RequireVerified("Rsh", "Rsh", q.Rsh, false, false, "Ω");
}

// The parameters as the model reads them once checked: −0 for Jph or Rs is
// 0 (its sign would turn a bound of the solver from +infinity to −infinity).
TCellParameters CheckedCell(const TCellParameters& given)
{
    TCellParameters p = given;
    RequirePositive("S", p.S);
    RequirePositive("Jo", p.Jo);
    p.Jph = RequireNonNegative("Jph", p.Jph);
    p.Rs = RequireNonNegative("Rs", p.Rs);
    RequirePositive("Rsh", p.Rsh);
    RequirePositive("n", p.n);
    RequirePositive("T", p.T);

    // A product out of range is named by its factor farthest from a
    // physical cell's (S 1 cm², Jph 35 mA/cm², Jo 1 pA/cm², n 1, T 300 K),
    // so that --S 1e-300 names S, not Jo.
    const char* thermal = std::fabs(std::log(p.T / 300)) > std::fabs(std::log(p.n)) ? "T" : "n";
    const char* photo = std::fabs(std::log(p.S)) > std::fabs(std::log(p.Jph / 0.035)) ? "S" : "Jph";
    const char* saturation = std::fabs(std::log(p.S)) > std::fabs(std::log(p.Jo / 1e-12)) ? "S" : "Jo";

    // The derived quantities must be ordinary doubles: a subnormal one has
    // lost the precision the solution relies on.
    const double Is = p.Jo * p.S;
    if (!(Is >= DBL_MIN))
        Outside(saturation, "Jo·S (the saturation current, " + Show(Is) + " A) is too small to compute; increase Jo or S.");
    if (!std::isfinite(Is))
        Outside(saturation, "Jo·S (the saturation current) exceeds the number range; decrease Jo or S.");
    const double Iph = p.Jph * p.S;
    if (!std::isfinite(Iph))
        Outside(photo, "Jph·S (the photocurrent) exceeds the number range; decrease Jph or S.");
    if (p.Jph != 0 && !(Iph >= DBL_MIN))
        Outside(photo, "Jph·S (the photocurrent, " + Show(Iph) + " A) is too small to compute; use 0 or a larger Jph or S.");
    if (Iph != 0 && std::log(Iph) - std::log(Is) >= 700)
        Outside("Jph", "Jph/Jo is too large (over e^700): the open-circuit voltage lies beyond the exponential's range.");
    const double nkT = (p.n * BoltzmannConstant) * p.T;
    const double Vt = nkT / ElementaryCharge;
    if (!(nkT >= DBL_MIN) || !(Vt >= DBL_MIN))
        Outside(thermal, "n·k·T (" + Show(nkT) + " J) is too small to compute; increase n or T.");
    if (!std::isfinite(nkT) || !(ElementaryCharge / nkT >= DBL_MIN))
        Outside(thermal, "n·k·T/q (the thermal voltage) exceeds the number range; decrease n or T.");
    if (!std::isfinite(Is * (ElementaryCharge / nkT)))
        Outside(saturation, "Jo·S·q/(n·k·T) (the diode's conductance at 0 V) exceeds the number range; decrease Jo or S.");
    if (!std::isfinite(1.0 / p.Rsh))
        Outside("Rsh", "Rsh is too small to compute (it is " + Show(p.Rsh) + "); increase it.");
    if (!std::isfinite(p.Rs / p.Rsh))
        Outside("Rs", "Rs/Rsh exceeds the number range; decrease Rs or increase Rsh.");
    RequireVerifiedRange(TVerifiedQuantities{Iph, Is, Vt, p.Rs, p.Rsh},
                         TDomainNames{photo, saturation, thermal, "Jph·S", "Jo·S", "n·k·T/q"});
    return p;
}

}  // namespace

void CheckModelDomain(const TCellParameters& p) { CheckedCell(p); }

namespace {

// One current solved on its own, from no neighbour.
double CurrentAt(const TModel& m, double V)
{
    RequireFiniteVoltage(V);
    if (AtDarkOrigin(m, V))
        return 0;
    if (m.Rs == 0)
        return ExplicitCurrent(m, V);
    return SolveCold(m, V).I;
}

void RequireSameSize(const char* function, std::size_t voltages, std::size_t room, const char* what)
{
    if (voltages != room)
        throw std::invalid_argument(std::string(function) + ": " + std::to_string(voltages) +
                                    " voltages but room for " + std::to_string(room) + " " + what + ".");
}

void RequireSameSize(std::span<const double> V, std::span<double> I)
{
    RequireSameSize("ExactCurve", V.size(), I.size(), "currents");
}

// --- Points solved each on its own, quickly: from anchors.
//
// The cold start costs a Lambert W and several exponentials per point. Here
// each point is predicted instead from an anchor, a solution on a grid of
// voltages fixed by the parameters alone (every eighth of a thermal
// voltage), and then settled as the curve's blocks settle their points: one
// plain and one compensated Newton step, with the same test for having
// settled as the cold solution's Newton. A point that does not settle so
// is solved cold. Which anchor serves a point depends on its voltage alone,
// so each current depends only on the parameters and its own voltage: the
// same bits however the voltages are ordered, sliced or shared out.
class TAnchors {
public:
    TAnchors(const TModel& m, std::size_t points)
        : M(m), Spacing(1 / (8 * m.InvVt.Hi)), StepsPerVolt(8 * m.InvVt.Hi), Keys(std::min<std::size_t>(1024, std::bit_ceil(points)), NAN),
          Predictions(Keys.size()), Usable(Keys.size())
    {
    }

    // The prediction at V from its anchor; nothing where the anchor cannot
    // be solved or V lies beyond the grid.
    const TPrediction* For(double V)
    {
        const double k = NearestGridIndex(V * StepsPerVolt);
        if (std::isnan(k))
            return nullptr;
        // Slots are a cache only: a point's anchor is the same wherever it is held.
        // Neighbouring anchors in neighbouring slots: the anchors of a
        // curve's span share none.
        const auto slot = static_cast<std::size_t>(static_cast<std::int64_t>(k)) & (Keys.size() - 1);
        if (!(Keys[slot] == k)) {
            Keys[slot] = k;
            Usable[slot] = Solve(k * Spacing, Predictions[slot]);
        }
        return Usable[slot] ? &Predictions[slot] : nullptr;
    }

private:
    bool Solve(double V0, TPrediction& prediction) const
    {
        if (!std::isfinite(V0))
            return false;
        try {
            const TSolution s =
                AtDarkOrigin(M, V0) ? TSolution{0, M.Is.Hi * M.InvVt.Hi + M.Conductance} : SolveCold(M, V0);
            prediction = PredictionFrom(M, s, V0);
            return std::isfinite(s.I);
        } catch (const Exception&) {
            return false;  // the points near it are solved cold, and fail there if they must
        }
    }

    const TModel& M;
    double Spacing;       // V
    double StepsPerVolt;  // 1/Spacing
    std::vector<double> Keys;  // the anchor's index on the grid, NaN for an empty slot
    std::vector<TPrediction> Predictions;
    std::vector<char> Usable;
};

// The current at each voltage of V (the model's sign convention), each
// solved on its own from its anchor.
void SolveAnchored(const TModel& m, std::span<const double> V, std::span<double> I)
{
    if (m.Rs == 0) {
        for (std::size_t k = 0; k < V.size(); ++k)
            I[k] = CurrentAt(m, V[k]);
        return;
    }
    constexpr std::size_t B = CurveBlock;
    TAnchors anchors(m, V.size());
    double v[B], x[B];
    TSolution solution[B];
    bool settled[B];
    for (std::size_t start = 0; start < V.size(); start += B) {
        const std::size_t count = std::min(B, V.size() - start);
        for (std::size_t j = 0; j < B; ++j) {
            v[j] = V[start + std::min(j, count - 1)];
            const TPrediction* prediction = AtDarkOrigin(m, v[j]) ? nullptr : anchors.For(v[j]);
            x[j] = prediction ? prediction->At(v[j]) : NAN;  // NaN: solved cold below
        }
        SettleBlock(m, v, x, count, solution, settled);
        for (std::size_t j = 0; j < count; ++j)
            I[start + j] = settled[j] ? solution[j].I : CurrentAt(m, v[j]);
    }
}

}  // namespace

double ExactCurrent(const TCellParameters& parameters, double V)
{
    return CurrentAt(Prepare(parameters), V);
}

void ExactCurrents(const TCellParameters& parameters, std::span<const double> V, std::span<double> I)
{
    RequireSameSize("ExactCurrents", V.size(), I.size(), "currents");
    SolveAnchored(Prepare(parameters), V, I);
}

namespace {

// The currents of the model's sign convention (negative while delivering).
void SolveCurve(const TModel& m, std::span<const double> V, std::span<double> I)
{
    // One pass without calls first: the named check only runs on a failure.
    bool allFinite = true;
    for (double v : V)
        allFinite &= std::fabs(v) <= DBL_MAX;
    if (!allFinite)
        for (double v : V)
            RequireFiniteVoltage(v);
    if (m.Rs == 0) {
        for (std::size_t k = 0; k < V.size(); ++k)
            I[k] = ExplicitCurrent(m, V[k]);
        return;
    }
    std::optional<TSolution> previous;
    double previousV = 0;
    // One point from its predecessor, for the points a block leaves unsettled.
    auto solveAlone = [&](double v) {
        std::optional<TSolution> s;
        if (AtDarkOrigin(m, v))
            s = TSolution{0, m.Is.Hi * m.InvVt.Hi + m.Conductance};
        else if (previous) {
            // The curve is convex, so its tangent predicts from below for a
            // rising voltage: Newton then climbs without overshooting.
            const double G = previous->G;
            const double slope = std::isinf(G) ? 1 / m.Rs : G / (1 + m.Rs * G);
            const double guess = previous->I + (v - previousV) * slope;
            if (std::isfinite(guess))
                s = Newton(m, v, guess, -INFINITY, INFINITY, 8);
        }
        return s ? *s : SolveCold(m, v);
    };
    TSolution block[CurveBlock];
    bool settled[CurveBlock];
    for (std::size_t k = 0; k < V.size();) {
        const std::size_t count = previous ? std::min(CurveBlock, V.size() - k) : 1;
        if (previous)
            SolveBlock(m, *previous, previousV, V.subspan(k, count), block, settled);
        else
            settled[0] = false;
        for (std::size_t j = 0; j < count; ++j, ++k) {
            previous = settled[j] ? block[j] : solveAlone(V[k]);
            previousV = V[k];
            I[k] = previous->I;
        }
    }
}

// Differential resistance dV/dI in Ω at a solution (V, I) of the model.
double ResistanceAt(const TModel& m, double V, double I)
{
    RequireFiniteVoltage(V);
    RequireFinite("I", I);
    const TResidual r = Evaluate(m, V, I);
    if (r.Overflow)
        return m.Rs;  // the diode conducts without limit: only Rs is left
    return m.Rs + 1 / r.G;
}

// The names of the model's quantities as the caller's inputs call them, for
// a refusal: the cell's or the diode's.
struct TNames {
    const char* Photo;       // "Jph" (or "S") / "IL"
    const char* Saturation;  // "Jo" / "I0"
    const char* Thermal;     // "n" / "a"
};

// The input furthest from 1 in its unit, of the candidates a refusal could
// blame: the one that pushed the figures out of range.
const char* MostExtreme(std::initializer_list<std::pair<const char*, double>> candidates)
{
    const char* name = candidates.begin()->first;
    double worst = -1;
    for (const auto& [candidate, value] : candidates) {
        const double distance = std::fabs(std::log(value));
        if (distance > worst) {
            worst = distance;
            name = candidate;
        }
    }
    return name;
}

// Refuses the figures when Voc, Isc or their product, the power's scale,
// leave the range of ordinary doubles, naming the input that took them
// there: below it the figures lose their precision (or FF becomes 0/0),
// above it the power overflows.
void RequireRepresentableFigures(const TModel& m, const TNames& names, double Isc, double Voc)
{
    constexpr double Tiny = DBL_MIN * 0x1p60;   // about 2.6e-290
    constexpr double Huge = DBL_MAX * 0x1p-60;  // about 1.6e290
    const double product = Voc * Isc;
    if (Isc >= Tiny && Voc >= Tiny && product >= Tiny && Voc <= Huge && Isc <= Huge && product <= Huge)
        return;
    const double Vt = 1 / m.InvVt.Hi;
    const char* name;
    std::string why;
    if (Isc > Huge || Voc > Huge || product > Huge) {
        name = Isc >= Voc ? names.Photo : names.Thermal;
        why = "too large: their product, the power's scale, exceeds the number range";
    } else {
        why = "too small: below the number range the power and FF cannot be computed";
        if (Voc <= Isc) {
            // Voc is Iph·Rsh where the shunt limits it, Vt·Iph/Is where a
            // large saturation current does.
            if (m.Iph.Hi * m.Rsh < Vt * std::log1p(m.Iph.Hi / m.Is.Hi))
                name = MostExtreme({{names.Photo, m.Iph.Hi}, {"Rsh", m.Rsh}});
            else
                name = MostExtreme({{names.Photo, m.Iph.Hi}, {names.Saturation, m.Is.Hi}, {names.Thermal, Vt}});
        } else {
            // Isc is Iph, or Voc/Rs where the series resistance limits it.
            name = m.Rs * m.Iph.Hi > Voc ? "Rs" : names.Photo;
        }
    }
    throw EOutsideModel(name, std::string(name) + " takes the figures out of range: Voc " + Show(Voc) + " V and Isc " +
                                  Show(Isc) + " A are " + why + ".");
}

// The figures in the model's sign convention, apart from the efficiency.
// Throws EOutsideModel where they leave the range of doubles.
TCellFigures FiguresOf(const TModel& m, const TNames& names)
{
    TCellFigures f{};
    const double Voc = OpenCircuitVoltage(m);
    // Isc lies within a factor 2 above IscFloor: figures out of range are
    // refused before the solver is asked for them.
    if (m.Iph.Hi != 0)
        RequireRepresentableFigures(m, names, 2 * m.IscFloor, Voc);
    const double Isc = AtDarkOrigin(m, 0) ? 0.0 : -SolveCold(m, 0).I;
    f.Rsc = ResistanceAt(m, 0, -Isc);
    if (m.Iph.Hi == 0) {
        // A dark cell delivers no power anywhere: every figure is zero, and
        // FF, a ratio of two zeros, has none.
        f.Isc = 0;
        f.Voc = 0;
        f.Roc = f.Rsc;
        return f;
    }
    f.Isc = Isc;
    RequireRepresentableFigures(m, names, Isc, Voc);
    f.Voc = Voc;
    f.Roc = ResistanceAt(m, Voc, 0);
    // Where Rs or Rsh hold Isc far below Iph (IscFloor ≥ Isc/2), the
    // maximum is found over the current; elsewhere over Vd, where it is
    // cheaper.
    const TMaximumPower mpp = m.Iph.Hi > 4 * m.IscFloor ? MaximumPowerByCurrent(m, Isc) : MaximumPowerPoint(m, Voc);
    f.Vmax = mpp.V;
    f.Imax = -mpp.I;
    f.Pmax = f.Vmax * f.Imax;
    f.FF = f.Pmax / (Voc * Isc);
    if (!std::isfinite(f.Rsc) || !std::isfinite(*f.Roc))
        throw EOutsideModel(names.Thermal, std::string(names.Thermal) +
                                               " takes the differential resistance beyond the number range (Rsc " +
                                               Show(f.Rsc) + " Ω, Roc " + Show(*f.Roc) + " Ω).");
    return f;
}

}  // namespace

void ExactCurve(const TCellParameters& parameters, std::span<const double> V, std::span<double> I)
{
    RequireSameSize(V, I);
    SolveCurve(Prepare(parameters), V, I);
}

TCellFigures ExactFigures(const TCellParameters& parameters)
{
    // The photocurrent's name: S where the area, not Jph, is the unusual one.
    const char* photo = std::fabs(std::log(parameters.S)) > std::fabs(std::log(parameters.Jph / 0.035)) ? "S" : "Jph";
    TCellFigures f = FiguresOf(Prepare(parameters), TNames{photo, "Jo", "n"});
    if (parameters.Jph * parameters.S != 0) {
        f.Efficiency = f.Pmax / (IncidentPowerDensity * parameters.S) * 100;
        // Pmax/S is about Voc·Jph: S itself cancels.
        if (!(f.Efficiency >= DBL_MIN * 0x1p53 && f.Efficiency <= DBL_MAX))
            throw EOutsideModel(photo, std::string(photo) + " takes the efficiency (" + Show(f.Efficiency) +
                                           " %) beyond the number range.");
    }
    return f;
}

double DifferentialResistance(const TCellParameters& parameters, double V, double I)
{
    return ResistanceAt(Prepare(parameters), V, I);
}

namespace {

TCurrentSensitivity SensitivityAt(const TModel& m, const TCellParameters& parameters, double V, double I)
{
    RequireFiniteVoltage(V);
    RequireFinite("I", I);
    const TResidual r = Evaluate(m, V, I);
    if (r.Overflow)
        throw EOverflow();
    // F(I; θ) = I − model(V, I; θ) = 0 gives dI/dθ = (∂model/∂θ)/(1 + Rs·G).
    const double D = r.Slope;
    const double diodeRise = m.Is.Hi * r.Exp;  // d(diode current)/da
    return TCurrentSensitivity{
        parameters.S * r.Expm1 / D,
        -parameters.S / D,
        -I * r.G / D,
        -r.Vd / parameters.Rsh / parameters.Rsh / D,
        -diodeRise * r.a / parameters.n / D,
    };
}

}  // namespace

TCurrentSensitivity CurrentSensitivity(const TCellParameters& parameters, double V, double I)
{
    return SensitivityAt(Prepare(parameters), parameters, V, I);
}

void CurrentSensitivities(const TCellParameters& parameters, std::span<const double> V, std::span<const double> I,
                          std::span<TCurrentSensitivity> sensitivities)
{
    RequireSameSize("CurrentSensitivities", V.size(), I.size(), "currents");
    RequireSameSize("CurrentSensitivities", V.size(), sensitivities.size(), "sensitivities");
    const TModel m = Prepare(parameters);
    for (std::size_t k = 0; k < V.size(); ++k)
        sensitivities[k] = SensitivityAt(m, parameters, V[k], I[k]);
}

namespace {

// The same for a diode: −0 for IL or Rs is 0.
TDiodeParameters CheckedDiode(const TDiodeParameters& given)
{
    const TDiodeParameters p = CheckDiodeDomain(given);

    // As for a cell: no subnormal quantity, whose precision is lost.
    if (!(p.I0 >= DBL_MIN))
        Outside("I0", "I0 (" + Show(p.I0) + " A) is too small to compute; increase it.");
    if (p.IL != 0 && !(p.IL >= DBL_MIN))
        Outside("IL", "IL (" + Show(p.IL) + " A) is too small to compute; use 0 or a larger IL.");
    if (p.IL != 0 && std::log(p.IL) - std::log(p.I0) >= 700)
        Outside("IL", "IL/I0 is too large (over e^700): the open-circuit voltage lies beyond the exponential's range.");
    if (!(p.a >= DBL_MIN) || !std::isfinite(1.0 / p.a))
        Outside("a", "a (" + Show(p.a) + " V) is too small to compute; increase it.");
    if (!(1.0 / p.a >= DBL_MIN))
        Outside("a", "a (" + Show(p.a) + " V) exceeds the number range; decrease it.");
    if (!std::isfinite(p.I0 / p.a))
        Outside("I0", "I0/a (the diode's conductance at 0 V) exceeds the number range; decrease I0.");
    if (!std::isfinite(1.0 / p.Rsh))
        Outside("Rsh", "Rsh is too small to compute (it is " + Show(p.Rsh) + "); increase it.");
    if (!std::isfinite(p.Rs / p.Rsh))
        Outside("Rs", "Rs/Rsh exceeds the number range; decrease Rs or increase Rsh.");
    RequireVerifiedRange(TVerifiedQuantities{p.IL, p.I0, p.a, p.Rs, p.Rsh},
                         TDomainNames{"IL", "I0", "a", "IL", "I0", "a"});
    RequireNonNegative("D2MuTau", p.D2MuTau);
    if (p.D2MuTau > 0) {
        RequirePositive("NsVbi", p.NsVbi);
        if (!(p.D2MuTau < p.NsVbi))
            Outside("D2MuTau", "D2MuTau (" + Show(p.D2MuTau) + " V) must lie below NsVbi (" + Show(p.NsVbi) +
                                   " V): at or above it the recombination takes the whole photocurrent at short "
                                   "circuit.");
    }
    return p;
}

// A lit device with a recombination loss goes to its own solver; in the
// dark the loss, IL·D2MuTau/(NsVbi − Vd), is zero.
bool HasRecombination(const TDiodeParameters& p) { return p.D2MuTau > 0 && p.IL > 0; }

}  // namespace

void CheckModelDomain(const TDiodeParameters& p) { CheckedDiode(p); }

namespace {

double DiodeCurrentAt(const TModel& m, double V)
{
    RequireFiniteVoltage(V);
    if (AtDarkOrigin(m, V))
        return 0;
    // 0.0 −: no −0 at the origin
    return 0.0 - (m.Rs == 0 ? ExplicitCurrent(m, V) : SolveCold(m, V).I);
}

}  // namespace

double ExactCurrent(const TDiodeParameters& parameters, double V)
{
    if (HasRecombination(parameters)) {
        CheckModelDomain(parameters);
        return RecombinationCurrent(parameters, V);
    }
    return DiodeCurrentAt(Prepare(parameters), V);
}

void ExactCurrents(const TDiodeParameters& parameters, std::span<const double> V, std::span<double> I)
{
    RequireSameSize("ExactCurrents", V.size(), I.size(), "currents");
    if (HasRecombination(parameters)) {
        CheckModelDomain(parameters);
        for (std::size_t k = 0; k < V.size(); ++k)
            I[k] = RecombinationCurrent(parameters, V[k]);
        return;
    }
    SolveAnchored(Prepare(parameters), V, I);
    for (double& current : I)
        current = 0.0 - current;  // 0.0 −: no −0 at the origin
}

void ExactCurve(const TDiodeParameters& parameters, std::span<const double> V, std::span<double> I)
{
    RequireSameSize(V, I);
    if (HasRecombination(parameters)) {
        CheckModelDomain(parameters);
        RecombinationCurve(parameters, V, I);
        return;
    }
    SolveCurve(Prepare(parameters), V, I);
    for (double& current : I)
        current = 0.0 - current;
}

TDiodeFigures ExactFigures(const TDiodeParameters& parameters)
{
    if (HasRecombination(parameters)) {
        CheckModelDomain(parameters);
        return RecombinationFigures(parameters);
    }
    const TCellFigures f = FiguresOf(Prepare(parameters), TNames{"IL", "I0", "a"});
    TDiodeFigures d{};
    d.Isc = f.Isc;
    d.Voc = f.Voc.value_or(0);
    d.Pmax = f.Pmax;
    d.Imp = f.Imax;
    d.Vmp = f.Vmax;
    d.FF = f.FF.value_or(0);
    d.Rsc = f.Rsc;
    d.Roc = f.Roc.value_or(f.Rsc);
    return d;
}

std::optional<TFigureWarning> EfficiencyWarning(const TCellParameters& p, const TCellFigures& f)
{
    if (!(f.Efficiency > 100))
        return std::nullopt;
    char efficiency[32];
    std::snprintf(efficiency, sizeof efficiency, "%.4g", f.Efficiency);
    std::string message = "Efficiency " + std::string(efficiency) + " % is impossible: the cell would deliver more than the " +
                          Show(IncidentPowerDensity) + " W/cm² of light falling on it (S does not matter: power and light both grow with it). ";
    // 1 V·Jph above the incident power density: no cell voltage helps.
    if (p.Jph * 1.0 > IncidentPowerDensity)
        return TFigureWarning{"Jph", message + "The photocurrent density Jph (" + Show(p.Jph) +
                                         " A/cm²) is more than the light can give."};
    return TFigureWarning{"Jo", message + "The open-circuit voltage (" + Show(f.Voc.value_or(0)) +
                                    " V) is too high for it: Jo (" + Show(p.Jo) + " A/cm²) is too small."};
}
