#include "core/array.h"

#include "core/lane_math.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace {

constexpr double Epsilon = DBL_EPSILON;
constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// --- One cell ---------------------------------------------------------------

struct TCellModel {
    double IL, I0, Rs, a;
    double Gsh;  // 1/Rsh, S; 0 without a shunt
    double b;    // breakdown fraction; 0 when there is no breakdown term
    double Vbr, m;
    // Reciprocals worked out once: a cell is solved millions of times, and
    // a division costs several multiplications.
    double InvA, I0overA, InvVbr;
};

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
    return c;
}

// exp and log for one cell, the C library's, and for lanes.
double Exp(double x) { return std::exp(x); }
double Log(double x) { return std::log(x); }
[[gnu::always_inline]] inline TLanes Exp(TLanes x) { return LaneExp(x); }
[[gnu::always_inline]] inline TLanes Log(TLanes x) { return LaneLog(x); }

// The residual f(Vd) = current(Vd) − I, falling in Vd, with its first three
// derivatives (the second and third only to judge when an iteration has
// converged and to guess the next solution). One cell (T = double, C =
// TCellModel) or four side by side (T = TLanes, C = TCellLanes): the same
// operations in the same order, up to the exp and log, which round
// differently in the last bit.
template <class T>
struct TCellTermsOf {
    T f, df, d2f, d3f;
};
using TCellTerms = TCellTermsOf<double>;

template <class T, class C>
[[gnu::always_inline]] inline TCellTermsOf<T> CellTerms(const C& c, T Vd, T I, bool shunted)
{
    const T x = Vd / c.a;
    // One exponential for the value and its derivatives. exp(x) − 1 differs
    // from expm1(x) by an ulp of 1 near x = 0, I0·1e-16 A of current, far
    // below the last bit of the photocurrent; exp costs half as much.
    const T growth = Exp(x);
    const T excess = growth - 1.0;
    TCellTermsOf<T> t;
    t.f = c.IL - c.I0 * excess - I;
    t.df = -c.I0overA * growth;
    t.d2f = t.df * c.InvA;
    t.d3f = t.d2f * c.InvA;
    if (shunted) {
        const T shunt = Vd * c.Gsh;
        t.f -= shunt;
        t.df -= c.Gsh;
        if (c.b > 0) {
            // (1 − Vd/Vbr) > 0 inside the domain; its power overflows to
            // +infinity next to the asymptote, which the solver reads as
            // "far above the root".
            const T u = 1.0 - Vd * c.InvVbr;
            // u^−m as exp(−m·ln u): u stays within a few tenths of 1 where
            // cells are solved most (forward bias), where this costs less
            // than pow and loses nothing that shows at the term's 1e-4 size.
            const T B = c.b * Exp(-c.m * Log(u));
            const T invU = 1.0 / u;
            const T r = invU * c.InvVbr;  // 1/(Vbr·u), 1/V
            const T w = c.m * r;          // d ln(u^−m)/dVd, 1/V
            const T lever = w * Vd;
            t.f -= shunt * B;
            t.df -= c.Gsh * B * (1.0 + lever);
            t.d2f -= c.Gsh * B * w * (1.0 + invU + lever);
            const T v = Vd * r;
            t.d3f -= c.Gsh * B * w * (c.m + 1) * r * (3.0 + (c.m + 2) * v);
        }
    }
    return t;
}

TCellTerms CellTerms(const TCellModel& c, double Vd, double I) { return CellTerms(c, Vd, I, c.Gsh > 0); }

// The few operations the templates need, for one value and for four lanes.
using ::Abs;
double Abs(double x) { return std::abs(x); }
double Pick(bool m, double yes, double no) { return m ? yes : no; }
[[gnu::always_inline]] inline TLanes Pick(TLaneMask m, TLanes yes, TLanes no) { return Select(m, yes, no); }
template <class T>
[[gnu::always_inline]] inline T Larger(T a, T b) { return Pick(a < b, b, a); }

// One step of the cell's iteration from Vd = x: Halley's (Newton's
// corrected for the residual's bend) where the bend is moderate, else
// Newton's; the tolerance at x and an estimate of the error left after it.
template <class T>
struct TCellStepOf {
    T Step, Tolerance, Left;
};

template <class T>
[[gnu::always_inline]] inline TCellStepOf<T> CellStep(const TCellTermsOf<T>& t, T x, T a)
{
    const T invDf = 1.0 / t.df;
    const T newton = -t.f * invDf;
    const T curvature = 0.5 * t.d2f * invDf;
    const T bend = newton * curvature;
    const auto halley = Abs(bend) < 0.5;
    TCellStepOf<T> s;
    s.Step = Pick(halley, newton / (1.0 + bend), newton);
    s.Tolerance = Epsilon * Larger(Abs(x), 1e-3 * a);
    // The error left after Halley's step is about K·|dx|³ with
    // K = c² − f'''/(6f'), c = f''/(2f'); after Newton's about c·dx².
    const T K = curvature * curvature + Abs(t.d3f * invDf) / 6.0;
    s.Left = Pick(halley, 2.0 * K * Abs(s.Step) * s.Step * s.Step, Abs(curvature) * s.Step * s.Step);
    return s;
}

// Vd' = 1/f', Vd'' = −f''/f'³, Vd''' = (3f''² − f'·f''')/f'⁵ at the
// solution, the derivatives carried over the last step dx from the terms t.
template <class T>
struct TCellSolutionOf {
    T Vd, dVddI, d2VddI2, d3VddI3;
};

template <class T>
[[gnu::always_inline]] inline TCellSolutionOf<T> FinishCell(const TCellTermsOf<T>& t, T x, T dx)
{
    const T df = t.df + dx * (t.d2f + dx * t.d3f / 2.0);
    const T d2f = t.d2f + dx * t.d3f;
    const T d = 1.0 / df;
    return {x, d, -d2f * d * d * d, (3.0 * d2f * d2f - df * t.d3f) * d * d * d * d * d};
}

// The diode voltage Vd at current I with dVd/dI and d²Vd/dI², from a
// bracketed Halley iteration; guess (NaN for none) is where it starts.
using TCellSolution = TCellSolutionOf<double>;

// In reverse bias (I > IL) Vd lies above the shunt alone's voltage, and
// above the breakdown voltage itself where the breakdown term is on; the
// second is the asymptote the current grows without bound towards.
struct TReverseFloor {
    double Vd;
    bool Asymptote;
};

TReverseFloor ReverseFloor(const TCellModel& c, double I)
{
    const double shunt = (c.IL - I) / c.Gsh;
    if (c.b > 0 && !(shunt > c.Vbr))
        return {c.Vbr, true};
    return {shunt, false};
}

TCellSolution SolveCell(const TCellModel& c, double I, double guess)
{
    if (c.Gsh == 0) {
        // No shunt, so no breakdown term either: the diode alone, explicit.
        const double excess = c.IL - I;
        const double ratio = excess / c.I0;
        if (!(ratio > -1))
            return {-Infinity, 0.0, 0.0, 0.0};
        const double slope = -c.a / (c.I0 + excess);
        return {c.a * std::log1p(ratio), slope, -slope * slope / c.a, 2 * slope * slope * slope / (c.a * c.a)};
    }
    if (I == c.IL) {
        const TCellTerms t = CellTerms(c, 0.0, I);
        const double d = 1 / t.df;
        return {0.0, d, -t.d2f * d * d * d, (3 * t.d2f * t.d2f - t.df * t.d3f) * d * d * d * d * d};
    }
    double lo, hi;
    bool asymptote = false;  // lo is the breakdown voltage itself
    // In forward bias the diode alone bounds Vd from above; that bound costs
    // a logarithm, so it is worked out only when a guess is missing or an
    // iteration needs it.
    bool upperKnown = true;
    if (I < c.IL) {
        lo = 0;
        hi = Infinity;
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
        x = I < c.IL ? hi : lo + (hi - lo) * (asymptote ? 0.5 : 0.999);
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

// Where a cell solved for the first time starts: from the diode-alone
// voltage in forward bias, the bound Newton falls onto the root from (the
// residual is concave there); in reverse bias inside the bracket, towards
// the breakdown side. NaN for a cell without a shunt, whose solution is
// explicit.
double ColdStart(const TCellModel& c, double I)
{
    if (c.Gsh == 0)
        return NaN;
    if (I < c.IL)
        return c.a * std::log1p((c.IL - I) / c.I0);
    const TReverseFloor floor = ReverseFloor(c, I);
    return floor.Vd - floor.Vd * (floor.Asymptote ? 0.5 : 0.999);
}

// Up to four cells at current I, a lane each, from their guesses: the
// Halley iteration of SolveCell for as long as SolveCell would stay on it,
// with the same steps and the same test of convergence. A lane that would
// leave that path (no shunt, the photocurrent itself, a guess outside the
// bracket, a bound to work out, a bisection, more than a few steps) is
// marked in Fallback and left to SolveCell. Whether a lane falls back
// depends on its own cell, current and guess alone, so a result depends
// neither on a cell's neighbours in its block nor on the width of the
// registers.
struct TCellLanes {
    TLanes IL, I0, a, Gsh, InvA, I0overA;
    double b, m, InvVbr, Vbr;  // the same for every cell
};

struct TCellLaneSolution {
    TCellSolutionOf<TLanes> Solution;
    TLaneMask Fallback;
};

[[gnu::always_inline]] inline TCellLaneSolution SolveCellLanes(const TCellLanes& c, TLanes I, TLanes guess, TLaneMask fallback)
{
    constexpr int MaxSteps = 6;
    const TLanes zero = Lanes(0.0), infinity = Lanes(Infinity);
    // The bracket as SolveCell starts it; forward bias's upper bound stays
    // unknown (+infinity) on this path, as long as no step needs it.
    const TLaneMask forward = I < c.IL;
    fallback |= (c.Gsh == 0.0) | (I == c.IL);
    TLanes reverseLo = (c.IL - I) / c.Gsh;
    if (c.b > 0)
        reverseLo = Select(reverseLo > c.Vbr, reverseLo, Lanes(c.Vbr));
    TLanes lo = Select(forward, zero, reverseLo);
    TLanes hi = Select(forward, infinity, zero);
    fallback |= ~((guess > lo) & (guess < hi));
    TLanes x = guess, dxOld = infinity;
    TCellSolutionOf<TLanes> solution{};
    TLaneMask open = ~fallback;  // lanes still iterating
    for (int k = 0; k < MaxSteps && Any(open); ++k) {
        const TCellTermsOf<TLanes> t = CellTerms(c, x, I, true);
        const TLaneMask root = t.f == 0.0;
        const TLaneMask above = t.f < 0.0;
        lo = Select(above, lo, x);
        hi = Select(above, x, hi);
        const TCellStepOf<TLanes> s = CellStep(t, x, c.a);
        const TLanes next = x + s.Step;
        const TLaneMask atRoot = Abs(s.Step) <= s.Tolerance;
        // s.Step − s.Step is 0 exactly where the step is finite.
        const TLaneMask inside = (s.Step - s.Step == 0.0) & (next > lo) & (next < hi) & (Abs(s.Step) < 0.75 * dxOld);
        const TLaneMask converged = inside & (s.Left <= 0.25 * s.Tolerance);
        // Where SolveCell stops now: the root hit exactly, a step below the
        // tolerance, or one that leaves less than it.
        const TLaneMask done = open & (root | atRoot | converged);
        if (Any(done)) {
            const TCellSolutionOf<TLanes> finished = FinishCell(t, Select(root, x, next), Select(root, zero, s.Step));
            solution.Vd = Select(done, finished.Vd, solution.Vd);
            solution.dVddI = Select(done, finished.dVddI, solution.dVddI);
            solution.d2VddI2 = Select(done, finished.d2VddI2, solution.d2VddI2);
            solution.d3VddI3 = Select(done, finished.d3VddI3, solution.d3VddI3);
        }
        // A step that leaves the bracket, or needs the bound SolveCell
        // would work out, is SolveCell's to take.
        const TLaneMask going = open & ~done;
        fallback |= going & ~inside;
        open = going & inside;
        dxOld = Select(open, Abs(s.Step), dxOld);
        x = Select(open, next, x);
    }
    fallback |= open;
    return {solution, fallback};
}

// --- A root of a falling function -------------------------------------------

struct TValueSlope {
    double Value, Slope;
    double Curvature = NaN;  // the second derivative where known
    double Third = NaN;      // the third derivative where known
};

// Returns x with fn(x).Value = target, for fn falling in x. lo and hi bound
// the root (either may be infinite), x is the first guess and scale the size
// of x (tolerances and first steps). Newton inside the bracket, bisection
// when it leaves it or stalls; converged when the step left over, judged by
// the curvature seen between the last two slopes, is below an ulp. smooth(x,
// y) says that fn has no kink between x and y: the curvature seen on one side
// of a kink says nothing about the other.
//
// A start outside the bracket (or NaN) is replaced by one inside it. A
// value that is NaN ends the search with NaN, for the caller to refuse:
// iterating on it would only repeat it. bracket, where given, receives the
// last points seen either side of the root with their values.
struct TRootBracket {
    double Lo = -Infinity, Hi = Infinity;
    double ValueLo = NaN, ValueHi = NaN;
};

template <class Fn, class Smooth>
double SolveFalling(Fn&& fn, double target, double lo, double hi, double x, double scale, Smooth&& smooth,
                    TRootBracket* bracket = nullptr)
{
    double previousX = NaN, previousSlope = NaN;
    double dxOld = Infinity;
    double step = scale;
    TRootBracket seen{lo, hi};
    if (!(x >= lo && x <= hi) || !std::isfinite(x)) {
        if (std::isfinite(lo) && std::isfinite(hi))
            x = lo + (hi - lo) / 2;
        else if (std::isfinite(lo))
            x = lo + scale;
        else if (std::isfinite(hi))
            x = hi - scale;
        else
            x = 0;
    }
    struct TReport {
        TRootBracket& Seen;
        TRootBracket* Out;
        ~TReport()
        {
            if (Out)
                *Out = Seen;
        }
    } report{seen, bracket};
    for (int k = 0; k < 400; ++k) {
        const TValueSlope s = fn(x);
        const double r = s.Value - target;
        if (std::isnan(r))
            return NaN;
        if (r == 0)
            return x;
        if (r > 0) {
            lo = x;
            seen.Lo = x;
            seen.ValueLo = s.Value;
        } else {
            hi = x;
            seen.Hi = x;
            seen.ValueHi = s.Value;
        }
        double dx = -r / s.Slope;
        // Halley's step where the function knows its bend and the step is
        // a small one: one evaluation then often suffices.
        bool halley = false;
        if (std::isfinite(s.Curvature) && std::isfinite(s.Third) && smooth(x, x + dx)) {
            const double bend = dx * s.Curvature / (2 * s.Slope);
            if (std::abs(bend) < 0.1) {
                dx /= 1 + bend;
                halley = true;
            }
        }
        const double next = x + dx;
        const double tolerance = Epsilon * std::max(std::abs(x), scale);
        // At the root already: a step below an ulp may not move x, so it is
        // not judged by the bracket.
        if (std::abs(dx) <= 2 * tolerance && std::isfinite(x))
            return next;
        if (std::isfinite(dx) && next > lo && next < hi && std::abs(dx) < 0.75 * dxOld) {
            // The error left after the step is about (f''/2f')·dx²: f'' as
            // the function gives it, else as seen between the last two slopes.
            if (halley && smooth(x, next)) {
                // The error left after Halley's step is about K·|dx|³ with
                // K = c² − f'''/(6f'), c = f''/(2f').
                const double c = s.Curvature / (2 * s.Slope);
                const double K = c * c + std::abs(s.Third / (6 * s.Slope));
                if (2 * K * std::abs(dx) * dx * dx <= 0.25 * tolerance)
                    return next;
            } else if (smooth(x, next)) {
                double curvature = NaN;
                if (std::isfinite(s.Curvature))
                    curvature = std::abs(s.Curvature / s.Slope) / 2;
                else if (std::isfinite(previousX) && previousX != x && smooth(previousX, next))
                    curvature = std::abs((s.Slope - previousSlope) / ((x - previousX) * s.Slope)) / 2;
                if (curvature * dx * dx <= 0.25 * tolerance)
                    return next;
            }
            previousX = x;
            previousSlope = s.Slope;
            dxOld = std::abs(dx);
            x = next;
            continue;
        }
        previousX = x;
        previousSlope = s.Slope;
        dxOld = Infinity;
        if (std::isfinite(lo) && std::isfinite(hi)) {
            if (hi - lo <= 4 * Epsilon * std::max({std::abs(lo), std::abs(hi), scale}))
                return lo + (hi - lo) / 2;
            x = lo + (hi - lo) / 2;
        } else {
            step = std::max(step * 2, 2 * std::abs(dx) < Infinity ? 2 * std::abs(dx) : step);
            x = std::isfinite(lo) ? lo + step : hi - step;
        }
    }
    return x;
}

template <class Fn>
double SolveFalling(Fn&& fn, double target, double lo, double hi, double x, double scale)
{
    return SolveFalling(fn, target, lo, hi, x, scale, [](double, double) { return true; });
}

// Returns the root of fn in [a, b] where fn(a) and fn(b) differ in sign
// (Brent's method: inverse quadratic interpolation, secant, bisection),
// to a bracket of tolerance.
template <class Fn>
double BrentRoot(Fn&& fn, double a, double b, double fa, double fb, double tolerance)
{
    double c = a, fc = fa, d = b - a, e = d;
    for (int k = 0; k < 200; ++k) {
        if ((fb > 0) == (fc > 0)) {
            c = a;
            fc = fa;
            d = e = b - a;
        }
        if (std::abs(fc) < std::abs(fb)) {
            a = b;
            b = c;
            c = a;
            fa = fb;
            fb = fc;
            fc = fa;
        }
        const double tol = 2 * Epsilon * std::abs(b) + tolerance / 2;
        const double mid = (c - b) / 2;
        if (std::abs(mid) <= tol || fb == 0)
            return b;
        if (std::abs(e) >= tol && std::abs(fa) > std::abs(fb)) {
            double p, q, r;
            const double s = fb / fa;
            if (a == c) {
                p = 2 * mid * s;
                q = 1 - s;
            } else {
                q = fa / fc;
                r = fb / fc;
                p = s * (2 * mid * q * (q - r) - (b - a) * (r - 1));
                q = (q - 1) * (r - 1) * (s - 1);
            }
            if (p > 0)
                q = -q;
            else
                p = -p;
            if (2 * p < std::min(3 * mid * q - std::abs(tol * q), std::abs(e * q))) {
                e = d;
                d = p / q;
            } else {
                d = mid;
                e = d;
            }
        } else {
            d = mid;
            e = d;
        }
        a = b;
        fa = fb;
        b += std::abs(d) > tol ? d : (mid > 0 ? tol : -tol);
        fb = fn(b);
    }
    return b;
}

// --- Substrings and strings -------------------------------------------------

// Where the last solve of a cell inside a string ended: the next solve at a
// nearby current starts from the tangent there.
struct TWarmCell {
    double I = NaN, Vd = NaN, dVddI = NaN, d2VddI2 = NaN;
};

// The guess at current I from the last solution's Taylor polynomial, to
// second order; NaN where the cell has not been solved yet.
double WarmGuess(const TWarmCell& warm, double I)
{
    if (!std::isfinite(warm.Vd) || !std::isfinite(warm.dVddI))
        return NaN;
    const double dI = I - warm.I;
    return warm.Vd + dI * (warm.dVddI + dI * warm.d2VddI2 / 2);
}

using TComposition = std::vector<std::pair<int, int>>;  // (id, how many), ids ascending

struct TSubstringModel {
    TComposition Cells;
    bool KneeReady = false;
    double Knee = Infinity;         // string current beyond which the bypass conducts, A
    double ShortCircuit = NaN;      // the cells' current at zero voltage, A (diode bypass)
};

struct TStringPoint {
    double I, dIdV;  // A, A/V
    double d2IdV2;   // A/V², NaN where the string's bend is not known
};

struct TStringEntry {
    int Cell, Count;
    TWarmCell Warm;
};

// The cells of a substring in series at current I: their voltage sum and
// its slope; −infinity where a cell blocks. The cells go through
// SolveCellLanes LaneCount at a time. GCC builds it twice, for processors
// with AVX2, where four lanes fill one register, and for any other; both
// give the same bits, as every lane operation is the scalar one and nothing
// is contracted. (Clang, which builds the fuzz targets, refuses the clone's
// calls across the two ABIs and builds the second alone.)
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
TValueSlope
CellsVoltageOf(const std::vector<TCellModel>& models, double breakdownFraction, std::span<TStringEntry> entries,
               double I)
{
    double V = 0, slope = 0, curvature = 0, third = 0;
    const TCellModel& any = models[static_cast<std::size_t>(entries.front().Cell)];
    TCellLanes lanes{};
    lanes.b = breakdownFraction;
    lanes.m = any.m;
    lanes.InvVbr = any.InvVbr;
    lanes.Vbr = any.Vbr;
    const TCellModel* cells[LaneCount];
    double guesses[LaneCount];
    for (std::size_t first = 0; first < entries.size(); first += LaneCount) {
        const std::size_t count = std::min<std::size_t>(LaneCount, entries.size() - first);
        for (std::size_t j = 0; j < LaneCount; ++j) {
            // A block's spare lanes repeat its first cell and are not read.
            const TStringEntry& e = entries[first + (j < count ? j : 0)];
            cells[j] = &models[static_cast<std::size_t>(e.Cell)];
            const double guess = WarmGuess(e.Warm, I);
            guesses[j] = std::isnan(guess) ? ColdStart(*cells[j], I) : guess;
        }
        // Lanes built from registers: values stored one by one and read
        // back as a whole would stall on every block.
        lanes.IL = Gather(cells, &TCellModel::IL);
        lanes.I0 = Gather(cells, &TCellModel::I0);
        lanes.a = Gather(cells, &TCellModel::a);
        lanes.Gsh = Gather(cells, &TCellModel::Gsh);
        lanes.InvA = Gather(cells, &TCellModel::InvA);
        lanes.I0overA = Gather(cells, &TCellModel::I0overA);
        const TLaneMask spare = Lanes(static_cast<double>(count)) <= LaneIndices();
        const TCellLaneSolution solved = SolveCellLanes(lanes, Lanes(I), Gather(guesses), spare);
        for (std::size_t j = 0; j < count; ++j) {
            TStringEntry& e = entries[first + j];
            const TCellModel& c = *cells[j];
            const TCellSolution s = solved.Fallback[j]
                                        ? SolveCell(c, I, guesses[j])
                                        : TCellSolution{solved.Solution.Vd[j], solved.Solution.dVddI[j],
                                                        solved.Solution.d2VddI2[j], solved.Solution.d3VddI3[j]};
            if (std::isinf(s.Vd))
                return {-Infinity, 0.0, 0.0, 0.0};
            e.Warm = {I, s.Vd, s.dVddI, std::isfinite(s.d2VddI2) ? s.d2VddI2 : 0.0};
            V += e.Count * (s.Vd - I * c.Rs);
            slope += e.Count * (s.dVddI - c.Rs);
            curvature += e.Count * s.d2VddI2;
            third += e.Count * s.d3VddI3;
        }
    }
    return {V, slope, curvature, third};
}

struct TStringSub {
    int Sub, Count;
    std::size_t First, Size;  // the substring's cells among the string's entries
};

struct TStringModel {
    std::vector<TStringSub> Subs;
    std::vector<TStringEntry> Entries;
    double Scale = 1;  // the largest photocurrent of its cells, A: tolerances and steps
    bool Ready = false;
    double Voc = NaN;
    std::vector<std::pair<double, double>> Knees;  // (current A, string voltage V), one per conducting threshold
    std::map<double, TStringPoint> Points;  // solved currents by array voltage
    std::map<double, TStringPoint> Seed;    // the points of the string it replaced, for first guesses
    double LastI = NaN, LastV = NaN, LastdIdV = NaN, Lastd2IdV2 = NaN, Lastd3IdV3 = NaN;  // the last solved point, the next one's start
};

struct TCellKey {
    std::uint64_t Bits[5];
    bool operator==(const TCellKey&) const = default;
};

struct TCellKeyHash {
    std::size_t operator()(const TCellKey& k) const
    {
        std::uint64_t h = 1469598103934665603ull;
        for (std::uint64_t b : k.Bits)
            h = (h ^ b) * 1099511628211ull + (h >> 29);
        return static_cast<std::size_t>(h);
    }
};

TCellKey CellKey(const TDiodeParameters& p)
{
    TCellKey k;
    const double values[5] = {p.IL, p.I0, p.Rs, p.Rsh, p.a};
    for (int i = 0; i < 5; ++i) {
        // +0 and −0 are the same cell.
        const double v = values[i] == 0 ? 0.0 : values[i];
        std::memcpy(&k.Bits[i], &v, sizeof v);
    }
    return k;
}

void CheckFinite(const std::string& field, double value)
{
    if (!std::isfinite(value))
        throw EArrayError(field, "must be a finite number");
}

void CheckCell(const TDiodeParameters& p, std::size_t index)
{
    const std::string at = "cells[" + std::to_string(index) + "].";
    CheckFinite(at + "IL", p.IL);
    if (p.IL < 0)
        throw EArrayError(at + "IL", "the photocurrent must not be negative");
    CheckFinite(at + "I0", p.I0);
    if (!(p.I0 > 0))
        throw EArrayError(at + "I0", "the saturation current must be positive");
    CheckFinite(at + "Rs", p.Rs);
    if (p.Rs < 0)
        throw EArrayError(at + "Rs", "the series resistance must not be negative");
    if (!(p.Rsh > 0))
        throw EArrayError(at + "Rsh", "the shunt resistance must be positive (or infinite: no shunt)");
    CheckFinite(at + "a", p.a);
    if (!(p.a > 0))
        throw EArrayError(at + "a", "the modified ideality must be positive");
}

}  // namespace

void CheckArrayDescription(const TArrayDescription& d)
{
    const TArrayLayout& layout = d.Layout;
    if (layout.Substrings.empty())
        throw EArrayError("layout.substrings", "a module needs at least one substring");
    double cellsPerModule = 0;
    for (std::size_t i = 0; i < layout.Substrings.size(); ++i) {
        if (layout.Substrings[i] < 1)
            throw EArrayError("layout.substrings[" + std::to_string(i) + "]",
                              "a substring needs at least one cell, not " + std::to_string(layout.Substrings[i]));
        cellsPerModule += layout.Substrings[i];
    }
    if (layout.ModulesPerString < 1)
        throw EArrayError("layout.modules_per_string",
                          "a string needs at least one module, not " + std::to_string(layout.ModulesPerString));
    if (layout.Strings < 1)
        throw EArrayError("layout.strings", "an array needs at least one string, not " + std::to_string(layout.Strings));
    const double total = cellsPerModule * layout.ModulesPerString * layout.Strings;
    if (total > 1e7)
        throw EArrayError("layout", "more than ten million cells");
    if (static_cast<double>(d.Cells.size()) != total)
        throw EArrayError("cells", "the layout holds " + std::to_string(static_cast<long long>(total)) +
                                       " cells, the description gives " + std::to_string(d.Cells.size()));
    const TBreakdown& b = d.Breakdown;
    CheckFinite("breakdown.a", b.a);
    if (b.a < 0)
        throw EArrayError("breakdown.a", "must not be negative (0 switches breakdown off)");
    CheckFinite("breakdown.Vbr", b.Vbr);
    if (!(b.Vbr < 0))
        throw EArrayError("breakdown.Vbr", "the breakdown voltage must be negative");
    CheckFinite("breakdown.m", b.m);
    if (!(b.m > 0))
        throw EArrayError("breakdown.m", "the breakdown exponent must be positive");
    // The shunt conductance with breakdown, d(Vd·(1 + a·u^−m))/dVd, stays
    // positive for every forward Vd exactly when a·((m−1)/(m+1))^(m+1) < 1.
    if (b.m > 1 && !(b.a * std::pow((b.m - 1) / (b.m + 1), b.m + 1) < 1))
        throw EArrayError("breakdown.a", "so large a fraction makes the current rise with the voltage in forward bias");
    const TBypassDiode& bypass = d.Bypass;
    if (bypass.Kind == TBypassKind::Clamp) {
        CheckFinite("bypass.forward_voltage", bypass.ForwardVoltage);
        if (!(bypass.ForwardVoltage < 0))
            throw EArrayError("bypass.forward_voltage", "the clamp voltage must be negative");
    } else {
        CheckFinite("bypass.I0", bypass.I0);
        if (!(bypass.I0 > 0))
            throw EArrayError("bypass.I0", "the bypass diode's saturation current must be positive");
        CheckFinite("bypass.a", bypass.a);
        if (!(bypass.a > 0))
            throw EArrayError("bypass.a", "the bypass diode's n·k·T/q must be positive");
    }
    for (std::size_t i = 0; i < d.Cells.size(); ++i)
        CheckCell(d.Cells[i], i);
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

// --- Threads ----------------------------------------------------------------

// Helper threads kept for a solver's parallel steps: started once and woken
// for each step, since starting a thread costs about as much as a string's
// solve at a voltage, and a solve takes a few dozen steps.
class TTaskPool {
public:
    explicit TTaskPool(unsigned helpers)
    {
        for (unsigned t = 0; t < helpers; ++t)
            Threads.emplace_back([this] { Serve(); });
    }

    ~TTaskPool()
    {
        {
            const std::lock_guard lock(Lock);
            Stopping = true;
        }
        Wake.notify_all();
        Threads.clear();  // joins
    }

    TTaskPool(const TTaskPool&) = delete;
    TTaskPool& operator=(const TTaskPool&) = delete;

    // Calls work(0) … work(count − 1) on the helpers and the calling
    // thread; returns once every call has returned, throwing the first
    // exception any of them threw.
    void Run(std::size_t count, const std::function<void(std::size_t)>& work)
    {
        {
            const std::lock_guard lock(Lock);
            Work = &work;
            Count = count;
            Next = 0;
            Error = nullptr;
            Busy = Threads.size();
            ++Step;
        }
        Wake.notify_all();
        Take();
        std::unique_lock lock(Lock);
        Done.wait(lock, [this] { return Busy == 0; });
        Work = nullptr;
        if (Error)
            std::rethrow_exception(std::exchange(Error, nullptr));
    }

private:
    void Serve()
    {
        std::uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock lock(Lock);
                Wake.wait(lock, [&] { return Stopping || Step != seen; });
                if (Stopping)
                    return;
                seen = Step;
            }
            Take();
            {
                const std::lock_guard lock(Lock);
                --Busy;
            }
            Done.notify_one();
        }
    }

    // Takes calls of the present step until none is left.
    void Take()
    {
        for (std::size_t k; (k = Next.fetch_add(1)) < Count;) {
            try {
                (*Work)(k);
            } catch (...) {
                const std::lock_guard lock(Lock);
                if (!Error)
                    Error = std::current_exception();
            }
        }
    }

    std::mutex Lock;
    std::condition_variable Wake, Done;
    const std::function<void(std::size_t)>* Work = nullptr;
    std::size_t Count = 0;
    std::atomic<std::size_t> Next{0};
    std::size_t Busy = 0;       // helpers still on the present step
    std::uint64_t Step = 0;     // counts the steps, so a helper wakes once for each
    bool Stopping = false;
    std::exception_ptr Error;
    std::vector<std::jthread> Threads;  // last: joined before the rest goes
};

// --- The solver -------------------------------------------------------------

struct TArraySolver::TState {
    TArrayDescription D;
    std::size_t CellsPerModule = 0;
    std::size_t SubsPerModule = 0;
    std::vector<std::size_t> SubFirst;  // first cell of each substring within a module

    std::unordered_map<TCellKey, int, TCellKeyHash> CellIds;
    std::vector<TCellModel> Cells;
    std::map<TComposition, int> SubIds;
    std::vector<TSubstringModel> Subs;
    std::map<TComposition, int> StringIds;
    std::vector<std::unique_ptr<TStringModel>> Strings;

    std::vector<int> CellIdOf;    // per cell
    std::vector<int> SubIdOf;     // per substring of the array
    std::vector<int> StringIdOf;  // per string
    std::vector<char> Dirty;      // per string: its cells changed since it was interned

    explicit TState(TArrayDescription description) : D(std::move(description))
    {
        for (int n : D.Layout.Substrings) {
            SubFirst.push_back(CellsPerModule);
            CellsPerModule += static_cast<std::size_t>(n);
        }
        SubsPerModule = D.Layout.Substrings.size();
        const auto strings = static_cast<std::size_t>(D.Layout.Strings);
        const auto modules = static_cast<std::size_t>(D.Layout.ModulesPerString);
        CellIdOf.assign(D.Cells.size(), -1);
        SubIdOf.assign(strings * modules * SubsPerModule, -1);
        StringIdOf.assign(strings, -1);
        Dirty.assign(strings, 1);
        for (std::size_t i = 0; i < D.Cells.size(); ++i)
            CellIdOf[i] = InternCell(D.Cells[i]);
    }

    int InternCell(const TDiodeParameters& p)
    {
        const auto [it, added] = CellIds.try_emplace(CellKey(p), static_cast<int>(Cells.size()));
        if (added)
            Cells.push_back(CellModel(p, D.Breakdown));
        return it->second;
    }

    static TComposition Compose(std::vector<int>& ids)
    {
        std::sort(ids.begin(), ids.end());
        TComposition c;
        for (int id : ids) {
            if (!c.empty() && c.back().first == id)
                ++c.back().second;
            else
                c.emplace_back(id, 1);
        }
        return c;
    }

    std::size_t ModulesPerString() const { return static_cast<std::size_t>(D.Layout.ModulesPerString); }

    void InternString(std::size_t s)
    {
        std::vector<int> subIds;
        std::vector<int> cellIds;
        const std::size_t modules = ModulesPerString();
        for (std::size_t m = 0; m < modules; ++m) {
            const std::size_t moduleFirst = (s * modules + m) * CellsPerModule;
            for (std::size_t k = 0; k < SubsPerModule; ++k) {
                cellIds.clear();
                const std::size_t first = moduleFirst + SubFirst[k];
                for (int j = 0; j < D.Layout.Substrings[k]; ++j)
                    cellIds.push_back(CellIdOf[first + static_cast<std::size_t>(j)]);
                TComposition composition = Compose(cellIds);
                const auto [it, added] = SubIds.try_emplace(composition, static_cast<int>(Subs.size()));
                if (added) {
                    TSubstringModel model;
                    model.Cells = std::move(composition);
                    Subs.push_back(std::move(model));
                }
                SubIdOf[(s * modules + m) * SubsPerModule + k] = it->second;
                subIds.push_back(it->second);
            }
        }
        TComposition composition = Compose(subIds);
        // A string's model: its substrings' cells in order, scaled by the largest photocurrent.
        const auto makeModel = [&] {
            auto model = std::make_unique<TStringModel>();
            // The scale of the string's currents: at most the weakest
            // cell's photocurrent of its brightest substring while the
            // string's voltage is positive (beyond it every substring is in
            // reverse). Not the brightest cell's: one cell in a thousand
            // suns among others in one would make tolerances a thousand
            // times too coarse.
            double scale = 0;
            for (const auto& [sub, count] : composition) {
                TStringSub entry{sub, count, model->Entries.size(), Subs[static_cast<std::size_t>(sub)].Cells.size()};
                double weakest = Infinity;
                for (const auto& [cell, cellCount] : Subs[static_cast<std::size_t>(sub)].Cells) {
                    model->Entries.push_back({cell, cellCount, {}});
                    weakest = std::min(weakest, Cells[static_cast<std::size_t>(cell)].IL);
                }
                scale = std::max(scale, weakest);
                model->Subs.push_back(entry);
            }
            model->Scale = scale > 0 ? scale : 1e-12;
            return model;
        };
        const auto [it, added] = StringIds.try_emplace(composition, static_cast<int>(Strings.size()));
        TStringModel* made = nullptr;
        if (added) {
            Strings.push_back(makeModel());
            made = Strings.back().get();
        } else if (!Strings[static_cast<std::size_t>(it->second)]) {
            Strings[static_cast<std::size_t>(it->second)] = makeModel();  // dropped as unused earlier and wanted again
            made = Strings[static_cast<std::size_t>(it->second)].get();
        }
        const int before = StringIdOf[s];
        if (made && before >= 0 && Strings[static_cast<std::size_t>(before)])
            Seed(*made, *Strings[static_cast<std::size_t>(before)]);
        StringIdOf[s] = it->second;
        Dirty[s] = 0;
    }

    // A string made anew after a change of its cells starts from what the
    // string was before: its cells that stayed keep their warm starts, and
    // its solved points are where the new ones are looked for first.
    static void Seed(TStringModel& made, const TStringModel& before)
    {
        std::unordered_map<int, const TWarmCell*> warm;
        for (const TStringEntry& e : before.Entries)
            if (std::isfinite(e.Warm.Vd))
                warm.try_emplace(e.Cell, &e.Warm);
        std::size_t kept = 0;
        for (TStringEntry& e : made.Entries)
            if (const auto found = warm.find(e.Cell); found != warm.end()) {
                e.Warm = *found->second;
                ++kept;
            }
        // Only a string that kept most of its cells has nearly the same
        // curve; another's points guess worse than the neighbours solved.
        if (10 * kept >= 9 * made.Entries.size())
            made.Seed = before.Points;
    }

    TValueSlope CellsVoltage(std::span<TStringEntry> entries, double I) const
    {
        return CellsVoltageOf(Cells, D.Breakdown.a, entries, I);
    }

    // The current at which the cells of a substring in series reach voltage V.
    double CellsCurrent(std::span<TStringEntry> entries, double V, double scale) const
    {
        // The search starts at the weakest cell's photocurrent: the knees
        // and short circuits it is asked for lie a little above it, and
        // there every cell but the weakest is still in forward bias, where
        // cells solve fastest.
        // A dark cell's current stays below its saturation current: the
        // search then starts there, and its steps and tolerance are of that
        // size (the string's would leave the blocking cell no digits).
        double start = Infinity, dark = Infinity;
        for (const TStringEntry& e : entries) {
            const TCellModel& c = Cells[static_cast<std::size_t>(e.Cell)];
            start = std::min(start, c.IL);
            dark = std::min(dark, c.IL + c.I0);
        }
        if (!(start > 0))
            start = dark > 0 && dark < scale ? dark : scale;
        return SolveFalling([&](double I) { return CellsVoltage(entries, I); }, V, -Infinity, Infinity, start,
                            std::min(start, scale), [](double, double) { return false; });
    }

    // A substring with a bypass diode at current I: the cells' current,
    // the voltage and its slope. Below the knee (the cells' current at 0 V)
    // the diode is in reverse and leaks at most its I0, so the cells carry
    // Ic in [I, min(I + I0, knee)] with Ic + I0·(exp(−V(Ic)/a) − 1) = I;
    // above it the diode conducts Ib in [0, I − knee] at the cells' voltage,
    // −a·ln(1 + Ib/I0). Each side is solved on its own bracket, where no
    // exponential can overflow and no logarithm leave its domain. The
    // voltage is read from whichever of the two branches is less steep at
    // the solution: where the cells block, their voltage would amplify the
    // last bits of their current, while the diode's is exact; where the
    // diode is off, the reverse.
    struct TDiodeSubstring {
        double Ic, V, dVdI;
    };
    TDiodeSubstring DiodeSubstring(std::span<TStringEntry> entries, const TSubstringModel& sub, double I) const
    {
        const double I0 = D.Bypass.I0, a = D.Bypass.a;
        const double knee = sub.ShortCircuit;
        const auto never = [](double, double) { return false; };
        double Ic, Ib;
        const bool reverse = !(I > knee);
        if (reverse) {
            const double hi = std::min(I + I0, knee);
            Ic = SolveFalling(
                [&](double x) {
                    const TValueSlope v = CellsVoltage(entries, x);
                    if (std::isinf(v.Value))
                        return TValueSlope{v.Value < 0 ? -Infinity : Infinity, -1.0};
                    const double leak = I0 / a * std::exp(-v.Value / a);
                    return TValueSlope{I - x - I0 * std::expm1(-v.Value / a), -(1 - leak * v.Slope)};
                },
                0.0, I, hi, hi, std::max({std::abs(I), std::abs(knee), DBL_MIN}), never);
            Ib = I - Ic;
        } else {
            // Solved for Ic, not Ib, so that a cell that blocks keeps the
            // digits of its small current.
            Ic = SolveFalling(
                [&](double x) {
                    const TValueSlope v = CellsVoltage(entries, x);
                    if (std::isinf(v.Value))
                        return TValueSlope{v.Value, -1.0};
                    return TValueSlope{v.Value + a * std::log1p((I - x) / I0), v.Slope - a / (I0 + (I - x))};
                },
                0.0, knee, I, knee + (I - knee) / 2, std::max(knee, DBL_MIN), never);
            Ib = I - Ic;
        }
        const TValueSlope cells = CellsVoltage(entries, Ic);
        // dV/dIb of the diode, −a/(Ib + I0). In reverse, Ib = I − Ic leaks
        // at most I0, and Ib + I0 is known only to the rounding of I and
        // Ic: where it is not well above that (the diode off, its leakage
        // saturated), the diode's voltage says nothing and its slope is
        // taken at the cells' voltage, I0·exp(−V/a).
        const double rounding = 8 * Epsilon * std::max(std::abs(I), std::abs(Ic));
        const bool diodeKnown = !reverse || Ib + I0 > rounding;
        const double bypassSlope = diodeKnown || !std::isfinite(cells.Value) ? -a / (Ib + I0)
                                                                            : -a / (I0 * std::exp(-cells.Value / a));
        const double diodeV = -a * std::log1p(Ib / I0);
        TDiodeSubstring state;
        state.Ic = Ic;
        const bool blocked = !std::isfinite(cells.Value) || !(cells.Slope < 0) || !std::isfinite(cells.Slope);
        if (blocked) {
            state.V = diodeV;
            state.dVdI = bypassSlope;
        } else {
            state.V = diodeKnown && std::abs(cells.Slope) > std::abs(bypassSlope) && std::isfinite(diodeV) ? diodeV
                                                                                                     : cells.Value;
            // Cells and diode in parallel: their conductances add.
            state.dVdI = 1 / (1 / cells.Slope + 1 / bypassSlope);
        }
        return state;
    }

    void PrepareKnee(TSubstringModel& sub, std::span<TStringEntry> entries, double scale)
    {
        if (sub.KneeReady)
            return;
        if (D.Bypass.Kind == TBypassKind::Clamp) {
            sub.Knee = CellsCurrent(entries, D.Bypass.ForwardVoltage, scale);
        } else {
            // The knee: the string current beyond which the substring goes
            // into reverse and its bypass diode is forward-biased, the cells'
            // current at 0 V (the diode carries nothing there). Where the
            // diode carries as much as the cells is no knee of the curve: it
            // lies near twice a shaded substring's current, after the bend.
            sub.ShortCircuit = CellsCurrent(entries, 0.0, scale);
            sub.Knee = std::max(sub.ShortCircuit, 0.0);
        }
        sub.KneeReady = true;
    }

    // The substring's voltage and slope at string current I; its knee is
    // prepared (PrepareString), so that strings are solved side by side
    // without writing anything they share.
    TValueSlope SubVoltage(TStringModel& string, const TStringSub& entry, double I) const
    {
        std::span<TStringEntry> entries(string.Entries.data() + entry.First, entry.Size);
        const TSubstringModel& sub = Subs[static_cast<std::size_t>(entry.Sub)];
        if (D.Bypass.Kind == TBypassKind::Clamp) {
            if (I > sub.Knee)
                return {D.Bypass.ForwardVoltage, 0.0, 0.0, 0.0};
            const TValueSlope v = CellsVoltage(entries, I);
            // At the knee itself the voltage is the clamp's and the slope the
            // cells', the one towards higher voltages, where the curve goes on.
            if (I == sub.Knee)
                return {D.Bypass.ForwardVoltage, v.Slope, v.Curvature, v.Third};
            if (!(v.Value > D.Bypass.ForwardVoltage))
                return {D.Bypass.ForwardVoltage, 0.0, 0.0, 0.0};
            return v;
        }
        const TDiodeSubstring state = DiodeSubstring(entries, sub, I);
        return {state.V, state.dVdI};
    }

    TValueSlope StringVoltage(TStringModel& string, double I) const
    {
        double V = 0, slope = 0, curvature = 0, third = 0;
        for (const TStringSub& entry : string.Subs) {
            const TValueSlope v = SubVoltage(string, entry, I);
            V += entry.Count * v.Value;
            slope += entry.Count * v.Slope;
            curvature += entry.Count * v.Curvature;
            third += entry.Count * v.Third;
        }
        return {V, slope, curvature, third};
    }

    void PrepareString(TStringModel& string)
    {
        if (string.Ready)
            return;
        for (const TStringSub& entry : string.Subs) {
            std::span<TStringEntry> entries(string.Entries.data() + entry.First, entry.Size);
            PrepareKnee(Subs[static_cast<std::size_t>(entry.Sub)], entries, string.Scale);
        }
        const TValueSlope open = StringVoltage(string, 0.0);
        string.Voc = open.Value;
        // The open circuit is a point of the curve whose current is known,
        // where the search for the array's open circuit starts from.
        if (open.Slope < 0)
            Remember(string, open.Value, {0.0, open.Slope, open.Curvature, open.Third});
        // The knees by rising current from open circuit, so that each cell
        // starts near where it ended.
        std::vector<double> kneeCurrents;
        for (const TStringSub& entry : string.Subs) {
            const double knee = Subs[static_cast<std::size_t>(entry.Sub)].Knee;
            if (std::isfinite(knee))
                kneeCurrents.push_back(knee);
        }
        std::sort(kneeCurrents.begin(), kneeCurrents.end());
        for (const double I : kneeCurrents) {
            const TValueSlope knee = StringVoltage(string, I);
            string.Knees.emplace_back(I, knee.Value);
            // The knee is a point of the curve whose current is known.
            if (D.Bypass.Kind == TBypassKind::Clamp && knee.Slope < 0)
                Remember(string, knee.Value, {I, knee.Slope, knee.Curvature, knee.Third});
        }
        string.Ready = true;
    }

    // Prepares every active string, strings side by side: first each
    // substring's knee not yet known, on the cells of the first string that
    // has it (each task writes its own substring and its own cells), then
    // each string's open circuit and knees on its own model.
    void PrepareStrings()
    {
        std::vector<std::pair<TStringModel*, const TStringSub*>> knees;
        std::vector<char> claimed(Subs.size(), 0);
        std::vector<TStringModel*> unready;
        for (auto& [string, count] : Active) {
            if (string->Ready)
                continue;
            unready.push_back(string);
            for (const TStringSub& entry : string->Subs) {
                const auto sub = static_cast<std::size_t>(entry.Sub);
                if (!Subs[sub].KneeReady && !claimed[sub]) {
                    claimed[sub] = 1;
                    knees.emplace_back(string, &entry);
                }
            }
        }
        RunTasks(knees.size(), [&](std::size_t k) {
            auto [string, entry] = knees[k];
            std::span<TStringEntry> entries(string->Entries.data() + entry->First, entry->Size);
            PrepareKnee(Subs[static_cast<std::size_t>(entry->Sub)], entries, string->Scale);
        });
        RunTasks(unready.size(), [&](std::size_t k) { PrepareString(*unready[k]); });
    }

    // The string's current at voltage V and its slope dI/dV.
    TStringPoint StringCurrent(TStringModel& string, double V)
    {
        if (const auto found = string.Points.find(V); found != string.Points.end())
            return found->second;
        const TStringSolution solution = SolveString(string, string, V);
        return Remember(string, V, solution);
    }

    // The string's current at array voltage V with dV/dI and d²V/dI² there.
    // The cells' warm starts and the last point in string are where it
    // starts and what it updates; original (the string itself, or the one
    // string is a worker copy of) has the solved points it starts between
    // and its seed, read only.
    struct TStringSolution {
        double I, Slope, Curvature;
        double Third = NaN;  // d³V/dI³ where known
    };
    TStringSolution SolveString(TStringModel& string, const TStringModel& original, double V) const
    {
        const std::map<double, TStringPoint>& points = original.Points;
        double guess = string.Scale / 2;
        const auto above = points.upper_bound(V);
        if (const auto seeded = original.Seed.find(V); seeded != original.Seed.end()) {
            // The string this one replaced, at this voltage, moved by as
            // much as the last point solved has moved from it.
            guess = seeded->second.I;
            if (const auto last = original.Seed.find(string.LastV); last != original.Seed.end() && std::isfinite(string.LastI))
                guess += string.LastI - last->second.I;
        } else if (above != points.end() && above != points.begin() &&
            !(string.LastV >= std::prev(above)->first && string.LastV <= above->first)) {
            // Between two solved points with the last solve elsewhere (a
            // voltage added after the sweep): the cubic through both with
            // their slopes.
            const auto below = std::prev(above);
            const double h = above->first - below->first, t = (V - below->first) / h;
            const TStringPoint& p = below->second;
            const TStringPoint& q = above->second;
            guess = (1 + 2 * t) * (1 - t) * (1 - t) * p.I + t * (1 - t) * (1 - t) * h * p.dIdV +
                    t * t * (3 - 2 * t) * q.I - t * t * (1 - t) * h * q.dIdV;
            if (!std::isfinite(guess))
                guess = p.I + (V - below->first) * p.dIdV;
        } else if (std::isfinite(string.LastI) && std::isfinite(string.LastdIdV)) {
            // The last point's Taylor polynomial, to second order where the
            // string's bend is known, to third while that term is still
            // well below the second (far off, it would do more harm).
            const double dV = V - string.LastV;
            guess = string.LastI + dV * string.LastdIdV;
            const double second = dV * dV * string.Lastd2IdV2 / 2, third = dV * dV * dV * string.Lastd3IdV3 / 6;
            double bent = guess + second;
            if (std::abs(third) < 0.5 * std::abs(second))
                bent += third;
            if (std::isfinite(bent))
                guess = bent;
        }
        double slope = NaN, curvature = NaN, third = NaN, evaluatedAt = NaN;
        TRootBracket bracket;
        auto smooth = [&](double x, double y) {
            // A clamp's knee is a kink of the string's voltage.
            if (D.Bypass.Kind != TBypassKind::Clamp)
                return true;
            for (const auto& knee : string.Knees)
                if ((x < knee.first) != (y < knee.first))
                    return false;
            return true;
        };
        const double I = SolveFalling(
            [&](double x) {
                const TValueSlope v = StringVoltage(string, x);
                slope = v.Slope;
                curvature = v.Curvature;
                third = v.Third;
                evaluatedAt = x;
                return v;
            },
            V, -Infinity, Infinity, guess, string.Scale, smooth, &bracket);
        // The slope of the last evaluation, a Newton step or less from the
        // root, carried to the root along the bend; evaluated again where a
        // kink lies between them or the slope is not known.
        // The bend carries the slope only while it changes it little: next
        // to a cell that blocks, the slope changes by itself within a step.
        const double change = curvature * (I - evaluatedAt);
        if ((evaluatedAt != I && !smooth(evaluatedAt, I)) || !(slope < 0 && std::isfinite(slope)) ||
            !(std::abs(change) <= 1e-3 * std::abs(slope) || std::isnan(change))) {
            const TValueSlope v = StringVoltage(string, I);
            slope = v.Slope;
            curvature = v.Curvature;
            third = v.Third;
        } else if (std::isfinite(curvature)) {
            slope += change;
        }
        // Where the string's voltage leaps past V between two neighbouring
        // currents (a cell that blocks, a clamp's knee), no current in
        // double precision reaches V: the string stays at the edge for a
        // range of voltages, flat, and the leap's secant is its slope. The
        // slope at one end of it says nothing of that.
        const double width = bracket.Hi - bracket.Lo;
        if (width <= 16 * Epsilon * std::max({std::abs(bracket.Lo), std::abs(bracket.Hi), string.Scale})) {
            const double secant = (bracket.ValueHi - bracket.ValueLo) / width;
            if (secant < 0 && !(2 * std::abs(slope) >= std::abs(secant))) {
                slope = secant;
                curvature = third = NaN;
            }
        }
        Follow(string, V, I, 1 / slope, curvature, third);
        return {I, slope, curvature, third};
    }

    // Makes the point at array voltage V (current I, dI/dV, d²V/dI² and
    // d³V/dI³, NaN where unknown) the start of the string's next solve.
    static void Follow(TStringModel& string, double V, double I, double dIdV, double curvature, double third)
    {
        string.LastI = I;
        string.LastV = V;
        string.LastdIdV = dIdV;
        // d²I/dV² = −(d²V/dI²)·(dI/dV)³, d³I/dV³ = −V'''·I'⁴ + 3·V''²·I'⁵
        string.Lastd2IdV2 = -curvature * dIdV * dIdV * dIdV;
        string.Lastd3IdV3 = (-third + 3 * curvature * curvature * dIdV) * dIdV * dIdV * dIdV * dIdV;
    }

    // Keeps the string's solved point at array voltage V; it also starts
    // the next solve.
    static TStringPoint Remember(TStringModel& string, double V, const TStringSolution& solution)
    {
        const double dIdV = 1 / solution.Slope;
        // d²I/dV² = −(d²V/dI²)·(dI/dV)³
        const TStringPoint point{solution.I, dIdV, -solution.Curvature * dIdV * dIdV * dIdV};
        string.Points.emplace(V, point);
        Follow(string, V, solution.I, point.dIdV, solution.Curvature, solution.Third);
        return point;
    }

    // A copy of the string's model to solve points on beside the string
    // itself: the same cells with their own warm starts, no solved points.
    static TStringModel Worker(const TStringModel& string)
    {
        TStringModel work;
        work.Subs = string.Subs;
        work.Entries = string.Entries;
        work.Scale = string.Scale;
        work.Ready = string.Ready;
        work.Voc = string.Voc;
        work.Knees = string.Knees;
        work.LastI = string.LastI;
        work.LastV = string.LastV;
        work.LastdIdV = string.LastdIdV;
        work.Lastd2IdV2 = string.Lastd2IdV2;
        work.Lastd3IdV3 = string.Lastd3IdV3;
        return work;
    }

    // --- The array ---

    std::vector<std::pair<TStringModel*, int>> Active;  // distinct strings and how many

    void Activate()
    {
        for (std::size_t s = 0; s < StringIdOf.size(); ++s)
            if (Dirty[s])
                InternString(s);
        std::map<int, int> counts;
        for (int id : StringIdOf)
            ++counts[id];
        Active.clear();
        std::vector<char> used(Strings.size(), 0);
        for (const auto& [id, count] : counts) {
            used[static_cast<std::size_t>(id)] = 1;
            Active.emplace_back(Strings[static_cast<std::size_t>(id)].get(), count);
        }
        // What no string uses any more is dropped with its solved points.
        for (std::size_t id = 0; id < Strings.size(); ++id)
            if (!used[id])
                Strings[id].reset();
    }

    unsigned Threads = DefaultThreads();
    double LastVoc = NaN;  // the last solve's open-circuit voltage, V

    static unsigned DefaultThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

    std::unique_ptr<TTaskPool> Pool;  // Threads − 1 helpers, started at the first parallel step

    // Calls work(0) … work(count − 1), on up to Threads threads; the first
    // exception is thrown here once every call has returned.
    template <class Work>
    void RunTasks(std::size_t count, Work&& work)
    {
        if (Threads <= 1 || count <= 1) {
            for (std::size_t k = 0; k < count; ++k)
                work(k);
            return;
        }
        if (!Pool)
            Pool = std::make_unique<TTaskPool>(Threads - 1);
        Pool->Run(count, std::function<void(std::size_t)>(work));
    }

    // Solves every active string at each of the voltages (ascending) it has
    // no point for yet. A string's voltages go in runs of a fixed length,
    // each run solved on a worker copy of the string from where the string
    // stood, so the runs are independent of each other and of how many
    // threads take them: the same bits on one thread as on several.
    void SolveStrings(std::span<const double> voltages)
    {
        constexpr std::size_t Run = 48;
        struct TTask {
            TStringModel* String;
            std::vector<double> V;
            bool Alone;  // the string's only run: solved on the string itself
            std::vector<TStringSolution> Solved;
            TStringModel Work;
        };
        std::vector<TTask> tasks;
        for (auto& [string, count] : Active) {
            std::vector<double> missing;
            for (double V : voltages)
                if (!string->Points.contains(V))
                    missing.push_back(V);
            for (std::size_t k = 0; k < missing.size(); k += Run)
                tasks.push_back({string,
                                 {missing.begin() + static_cast<std::ptrdiff_t>(k),
                                  missing.begin() + static_cast<std::ptrdiff_t>(std::min(k + Run, missing.size()))},
                                 missing.size() <= Run,
                                 {},
                                 {}});
        }
        RunTasks(tasks.size(), [&](std::size_t k) {
            TTask& task = tasks[k];
            // A string's points are kept only once every run has ended, so a
            // run reads the points that were there before any began.
            if (!task.Alone)
                task.Work = Worker(*task.String);
            TStringModel& work = task.Alone ? *task.String : task.Work;
            task.Solved.reserve(task.V.size());
            for (double V : task.V)
                task.Solved.push_back(SolveString(work, *task.String, V));
        });
        for (TTask& task : tasks)
            for (std::size_t j = 0; j < task.V.size(); ++j)
                Remember(*task.String, task.V[j], task.Solved[j]);
    }

    // The array's current (A) at voltage V and dI/dV (A/V).
    TValueSlope ArrayCurrent(double V)
    {
        SolveStrings(std::span<const double>(&V, 1));
        double I = 0, slope = 0, curvature = 0;
        for (auto& [string, count] : Active) {
            const TStringPoint p = StringCurrent(*string, V);
            I += count * p.I;
            slope += count * p.dIdV;
            curvature += count * p.d2IdV2;
        }
        return {I, slope, curvature};
    }

    // The voltage between a and b where dP/dV = I + V·dI/dV falls through
    // 0 (positive at a, negative at b), to within tolerance: Newton's steps
    // with d²P/dV² = 2·dI/dV + V·d²I/dV², kept inside the bracket by
    // bisection; Brent's method where the bend is not known.
    double PowerPeak(double a, double b, double ga, double gb, double tolerance)
    {
        const auto powerSlope = [&](double V) {
            const TValueSlope c = ArrayCurrent(V);
            return c.Value + V * c.Slope;
        };
        double x = a + (b - a) * (ga / (ga - gb));  // the secant's start
        double dxOld = Infinity;
        for (int k = 0; k < 200; ++k) {
            const TValueSlope c = ArrayCurrent(x);
            const double g = c.Value + x * c.Slope, dg = 2 * c.Slope + x * c.Curvature;
            if (g == 0)
                return x;
            if (g > 0) {
                a = x;
                ga = g;
            } else {
                b = x;
                gb = g;
            }
            if (!std::isfinite(dg))
                return BrentRoot(powerSlope, a, b, ga, gb, tolerance);
            const double dx = -g / dg;
            // x itself, evaluated, is as close as the tolerance asks.
            if (std::abs(dx) <= tolerance)
                return x;
            if (b - a <= tolerance)
                return g > 0 ? b : a;
            double next = x + dx;
            if (!(next > a && next < b) || !(std::abs(dx) < 0.5 * dxOld)) {
                next = a + (b - a) / 2;
                dxOld = Infinity;
            } else {
                dxOld = std::abs(dx);
            }
            x = next;
        }
        return x;
    }

    // The largest power between a and b, where m inside delivers more than
    // both ends (current Im): a golden-section search on the power itself,
    // which needs no slope, to a millionth of the interval (the power, flat
    // at its top, then to about 1e-12 of itself).
    TPowerPoint PowerByValue(double a, double b, double m, double Im)
    {
        constexpr double Golden = 0.3819660112501051;  // (3 − √5)/2
        TPowerPoint best{m, Im, m * Im};
        const double width = 1e-6 * (b - a);
        for (int k = 0; k < 100 && b - a > width; ++k) {
            const double u = b - best.V > best.V - a ? best.V + Golden * (b - best.V) : best.V - Golden * (best.V - a);
            const double Iu = ArrayCurrent(u).Value;
            const TPowerPoint probe{u, Iu, u * Iu};
            if (probe.P > best.P) {
                (u > best.V ? a : b) = best.V;
                best = probe;
            } else {
                (u > best.V ? b : a) = u;
            }
        }
        return best;
    }

    TArrayResult Solve();
    std::vector<double> SubstringCells(std::span<const TStringEntry> entries, double Ic, double Vcells) const;
    void DescribeMaximum(TArrayResult& result);
};

TArrayResult TArraySolver::TState::Solve()
{
    Activate();
    TArrayResult result;
    double VocLow = Infinity, VocHigh = -Infinity;
    PrepareStrings();
    for (auto& [string, count] : Active) {
        VocLow = std::min(VocLow, string->Voc);
        VocHigh = std::max(VocHigh, string->Voc);
    }
    const TValueSlope shortCircuit = ArrayCurrent(0.0);
    result.Isc = shortCircuit.Value;
    if (!(result.Isc > 0)) {
        // A dark array delivers nothing: its curve is one point.
        result.Voc = 0;
        result.V = {0.0};
        result.I = {result.Isc};
        result.Maximum = {0, result.Isc, 0};
        DescribeMaximum(result);
        return result;
    }
    // Between the lowest and the highest string's open-circuit voltage the
    // array's current changes sign. The search starts from the last solve's
    // open circuit where that lies between them: after a change of a few
    // cells, it has moved little.
    const double start = LastVoc > VocLow && LastVoc < VocHigh ? LastVoc : VocHigh;
    result.Voc = VocLow == VocHigh ? VocLow
                                   : SolveFalling([&](double V) { return ArrayCurrent(V); }, 0.0, VocLow, VocHigh,
                                                  start, VocHigh);
    const double Voc = result.Voc;
    LastVoc = Voc;

    // The voltages: a regular grid whose step is a power of two (so that
    // it stays put when the array changes a little and solved points can be
    // reused), every knee, both ends.
    const double step = std::ldexp(1.0, static_cast<int>(std::floor(std::log2(Voc / 64))));
    std::vector<double> voltages;
    for (double V = 0; V < Voc; V += step)
        voltages.push_back(V);
    voltages.push_back(Voc);
    for (auto& [string, count] : Active)
        for (const auto& [I, V] : string->Knees)
            if (V > 0 && V < Voc) {
                voltages.push_back(V);
                result.Knees.push_back(V);
            }
    std::sort(voltages.begin(), voltages.end());
    voltages.erase(std::unique(voltages.begin(), voltages.end()), voltages.end());
    std::sort(result.Knees.begin(), result.Knees.end());
    result.Knees.erase(std::unique(result.Knees.begin(), result.Knees.end()), result.Knees.end());

    SolveStrings(voltages);
    for (auto& [string, count] : Active)
        string->Seed.clear();  // its points now stand in its place
    std::vector<double> currents(voltages.size()), powerSlopes(voltages.size());
    for (std::size_t k = 0; k < voltages.size(); ++k) {
        const TValueSlope a = ArrayCurrent(voltages[k]);
        currents[k] = a.Value;
        powerSlopes[k] = a.Value + voltages[k] * a.Slope;
    }

    // Every local maximum of P = V·I: where dP/dV turns from rising to
    // falling between neighbouring points, solved to the last bits.
    std::vector<std::pair<double, double>> extra;
    for (std::size_t k = 0; k + 1 < voltages.size(); ++k) {
        if (!(powerSlopes[k] > 0 && powerSlopes[k + 1] <= 0))
            continue;
        double Vmax;
        if (powerSlopes[k + 1] == 0) {
            Vmax = voltages[k + 1];
        } else {
            Vmax = PowerPeak(voltages[k], voltages[k + 1], powerSlopes[k], powerSlopes[k + 1], 4 * Epsilon * Voc);
        }
        const double Imax = ArrayCurrent(Vmax).Value;
        TPowerPoint peak{Vmax, Imax, Vmax * Imax};
        // Where a slope misled the search, a little to one side delivers
        // more: the power itself is then searched between the points.
        TPowerPoint best = peak;
        for (const double side : {-1e-6, 1e-6}) {
            const double V = std::clamp(Vmax + side * Voc, voltages[k], voltages[k + 1]);
            const double I = ArrayCurrent(V).Value;
            if (V * I > best.P + 1e-14 * peak.P)
                best = {V, I, V * I};
        }
        if (best.V != peak.V)
            peak = PowerByValue(voltages[k], voltages[k + 1], best.V, best.I);
        result.LocalMaxima.push_back(peak);
    }
    // Lest a slope mislead (or a maximum and a minimum fall between two
    // points), every point that delivers more than its neighbours has a
    // maximum beside it at least as high: where none was found, the power
    // itself is searched for one between the neighbours.
    const std::size_t turned = result.LocalMaxima.size();
    for (std::size_t k = 1; k + 1 < voltages.size(); ++k) {
        const double P = voltages[k] * currents[k];
        if (!(P > voltages[k - 1] * currents[k - 1] && P >= voltages[k + 1] * currents[k + 1]))
            continue;
        bool found = false;
        for (std::size_t i = 0; i < turned; ++i) {
            const TPowerPoint& p = result.LocalMaxima[i];
            found = found || (p.V >= voltages[k - 1] && p.V <= voltages[k + 1] && p.P >= P);
        }
        if (!found)
            result.LocalMaxima.push_back(PowerByValue(voltages[k - 1], voltages[k + 1], voltages[k], currents[k]));
    }
    std::sort(result.LocalMaxima.begin(), result.LocalMaxima.end(),
              [](const TPowerPoint& a, const TPowerPoint& b) { return a.V < b.V; });
    result.LocalMaxima.erase(std::unique(result.LocalMaxima.begin(), result.LocalMaxima.end(),
                                         [](const TPowerPoint& a, const TPowerPoint& b) { return a.V == b.V; }),
                             result.LocalMaxima.end());
    for (const TPowerPoint& p : result.LocalMaxima)
        extra.emplace_back(p.V, p.I);
    // A maximum counts where the curve rises to it and falls from it by
    // more than 1e-9 of the largest power on both sides: where a cell
    // blocks, the current is flat to the last bits, and the rounding of
    // such a plateau makes ripples that are no maxima.
    if (!result.LocalMaxima.empty()) {
        double largest = 0;
        for (const TPowerPoint& p : result.LocalMaxima)
            largest = std::max(largest, p.P);
        const double threshold = 1e-9 * largest;
        std::vector<TPowerPoint> kept;
        std::size_t k = 0;
        double leftLow = Infinity;
        for (std::size_t i = 0; i < result.LocalMaxima.size(); ++i) {
            const TPowerPoint& p = result.LocalMaxima[i];
            for (; k < voltages.size() && voltages[k] < p.V; ++k)
                leftLow = std::min(leftLow, voltages[k] * currents[k]);
            double rightLow = Infinity;
            std::size_t j = k;
            for (; j < voltages.size() && (i + 1 == result.LocalMaxima.size() || voltages[j] < result.LocalMaxima[i + 1].V); ++j)
                rightLow = std::min(rightLow, voltages[j] * currents[j]);
            if ((p.P - leftLow > threshold && p.P - rightLow > threshold) || p.P == largest) {
                kept.push_back(p);
                leftLow = Infinity;
            }
        }
        result.LocalMaxima = std::move(kept);
        extra.clear();
        for (const TPowerPoint& p : result.LocalMaxima)
            extra.emplace_back(p.V, p.I);
    }
    if (result.LocalMaxima.empty()) {
        // dP/dV never turned: the largest power is at a grid point.
        std::size_t best = 0;
        for (std::size_t k = 0; k < voltages.size(); ++k)
            if (voltages[k] * currents[k] > voltages[best] * currents[best])
                best = k;
        result.LocalMaxima.push_back({voltages[best], currents[best], voltages[best] * currents[best]});
    }
    result.Maximum = *std::max_element(result.LocalMaxima.begin(), result.LocalMaxima.end(),
                                       [](const TPowerPoint& a, const TPowerPoint& b) { return a.P < b.P; });

    // The curve: grid, knees and maxima merged by voltage.
    result.V.reserve(voltages.size() + extra.size());
    result.I.reserve(voltages.size() + extra.size());
    std::size_t e = 0;
    for (std::size_t k = 0; k < voltages.size(); ++k) {
        for (; e < extra.size() && extra[e].first <= voltages[k]; ++e)
            if (extra[e].first < voltages[k]) {
                result.V.push_back(extra[e].first);
                result.I.push_back(extra[e].second);
            }
        result.V.push_back(voltages[k]);
        result.I.push_back(currents[k]);
    }
    DescribeMaximum(result);
    return result;
}

// Each entry's cell voltage in a substring whose cells carry Ic at total
// voltage Vcells. Each cell is solved where its substring last solved it
// (at Ic itself where that was the last solve, else from that point). A cell
// that blocks (its voltage −infinity at Ic, or so steep there that the last
// bit of Ic is volts) cannot be solved at a current rounded to double: it
// takes what its neighbours leave of Vcells. Blocking cells without a shunt
// share it as their diode voltages do at one current, in proportion to
// their a; otherwise the difference goes to the cells by their slopes, the
// steepest taking nearly all.
std::vector<double> TArraySolver::TState::SubstringCells(std::span<const TStringEntry> entries, double Ic,
                                                         double Vcells) const
{
    std::vector<double> V(entries.size()), slope(entries.size());
    double sum = 0, slopes = 0, blockedA = 0, scale = std::abs(Vcells);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TStringEntry& e = entries[i];
        const TCellModel& c = Cells[static_cast<std::size_t>(e.Cell)];
        TCellSolution s;
        if (e.Warm.I == Ic && std::isfinite(e.Warm.Vd))
            s = {e.Warm.Vd, e.Warm.dVddI, NaN, NaN};
        else
            s = SolveCell(c, Ic, WarmGuess(e.Warm, Ic));
        V[i] = s.Vd - Ic * c.Rs;
        slope[i] = s.dVddI - c.Rs;
        if (std::isinf(V[i])) {
            blockedA += e.Count * c.a;
        } else {
            sum += e.Count * V[i];
            slopes += e.Count * slope[i];
            scale += e.Count * std::abs(V[i]);
        }
    }
    const double left = Vcells - sum;
    if (blockedA > 0) {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (std::isinf(V[i]))
                V[i] = left * Cells[static_cast<std::size_t>(entries[i].Cell)].a / blockedA;
    } else if (std::abs(left) > 64 * Epsilon * scale && slopes < 0) {
        for (std::size_t i = 0; i < entries.size(); ++i)
            V[i] += left * slope[i] / slopes;
    }
    return V;
}

// The bypass diodes and every cell at the global maximum.
void TArraySolver::TState::DescribeMaximum(TArrayResult& result)
{
    const double V = result.Maximum.V;
    const std::size_t strings = StringIdOf.size(), modules = ModulesPerString();
    result.Bypasses.clear();
    result.Cells.assign(D.Cells.size(), TCellState{});
    result.HotSpot = THotSpot{};

    // Per distinct string and substring: the cells' current, the bypass
    // current and whether it conducts.
    struct TSubState {
        double Ic, Ib, V;
        bool Conducting;
        std::span<const TStringEntry> Entries;  // its cells, with where they were last solved
        std::vector<double> CellV;  // each entry's cell voltage, V
    };
    std::map<std::pair<int, int>, TSubState> subStates;
    std::map<int, double> stringCurrents;
    for (std::size_t s = 0; s < strings; ++s) {
        const int stringId = StringIdOf[s];
        TStringModel& string = *Strings[static_cast<std::size_t>(stringId)];
        const auto [found, added] = stringCurrents.try_emplace(stringId, 0.0);
        if (added)
            found->second = StringCurrent(string, V).I;
        const double I = found->second;
        for (const TStringSub& entry : string.Subs) {
            if (subStates.count({stringId, entry.Sub}))
                continue;
            std::span<TStringEntry> entries(string.Entries.data() + entry.First, entry.Size);
            TSubstringModel& sub = Subs[static_cast<std::size_t>(entry.Sub)];
            PrepareKnee(sub, entries, string.Scale);
            TSubState state{};
            state.Conducting = I > sub.Knee;
            if (D.Bypass.Kind == TBypassKind::Clamp) {
                const TValueSlope cells = I >= sub.Knee ? TValueSlope{-Infinity, 0.0} : CellsVoltage(entries, I);
                if (cells.Value > D.Bypass.ForwardVoltage) {
                    state.Ic = I;
                    state.V = cells.Value;
                } else {
                    state.Ic = CellsCurrent(entries, D.Bypass.ForwardVoltage, string.Scale);
                    state.V = D.Bypass.ForwardVoltage;
                }
            } else {
                const TDiodeSubstring diode = DiodeSubstring(entries, sub, I);
                state.Ic = diode.Ic;
                state.V = diode.V;
            }
            state.Ib = I - state.Ic;
            state.Entries = entries;
            state.CellV = SubstringCells(entries, state.Ic, state.V);
            subStates.emplace(std::pair{stringId, entry.Sub}, state);
        }
    }
    for (std::size_t s = 0; s < strings; ++s) {
        const int stringId = StringIdOf[s];
        for (std::size_t m = 0; m < modules; ++m) {
            for (std::size_t k = 0; k < SubsPerModule; ++k) {
                const int subId = SubIdOf[(s * modules + m) * SubsPerModule + k];
                const TSubState& state = subStates.at({stringId, subId});
                result.Bypasses.push_back({static_cast<int>(s), static_cast<int>(m), static_cast<int>(k),
                                           state.Conducting, state.V, state.Ib});
                const std::size_t first = (s * modules + m) * CellsPerModule + SubFirst[k];
                for (std::size_t j = 0; j < static_cast<std::size_t>(D.Layout.Substrings[k]); ++j) {
                    const std::size_t index = first + j;
                    const int cellId = CellIdOf[index];
                    // The substring's entries are in ascending cell id.
                    const auto e = std::lower_bound(state.Entries.begin(), state.Entries.end(), cellId,
                                                    [](const TStringEntry& entry, int id) { return entry.Cell < id; });
                    const double Vc = state.CellV[static_cast<std::size_t>(e - state.Entries.begin())];
                    result.Cells[index] = {Vc, state.Ic, Vc * state.Ic};
                    const TCellState& cell = result.Cells[index];
                    if (cell.V < 0 && cell.P < 0 && (!result.HotSpot.Exists || -cell.P > result.HotSpot.Power)) {
                        result.HotSpot.Exists = true;
                        result.HotSpot.Cell = index;
                        result.HotSpot.String = static_cast<int>(s);
                        result.HotSpot.Module = static_cast<int>(m);
                        result.HotSpot.CellInModule = static_cast<int>(SubFirst[k] + j);
                        result.HotSpot.Power = -cell.P;
                    }
                }
            }
        }
    }
}

TArraySolver::TArraySolver(TArrayDescription description)
{
    CheckArrayDescription(description);
    State = std::make_unique<TState>(std::move(description));
}

TArraySolver::~TArraySolver() = default;
TArraySolver::TArraySolver(TArraySolver&&) noexcept = default;
TArraySolver& TArraySolver::operator=(TArraySolver&&) noexcept = default;

const TArrayDescription& TArraySolver::Description() const { return State->D; }

void TArraySolver::SetCell(std::size_t index, const TDiodeParameters& cell)
{
    if (index >= State->D.Cells.size())
        throw EArrayError("cells[" + std::to_string(index) + "]",
                          "there are only " + std::to_string(State->D.Cells.size()) + " cells");
    CheckCell(cell, index);
    State->D.Cells[index] = cell;
    State->CellIdOf[index] = State->InternCell(cell);
    State->Dirty[index / (State->CellsPerModule * State->ModulesPerString())] = 1;
}

void TArraySolver::SetCells(std::span<const TDiodeParameters> cells)
{
    if (cells.size() != State->D.Cells.size())
        throw EArrayError("cells", "the layout holds " + std::to_string(State->D.Cells.size()) +
                                       " cells, the description gives " + std::to_string(cells.size()));
    for (std::size_t i = 0; i < cells.size(); ++i)
        CheckCell(cells[i], i);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        State->D.Cells[i] = cells[i];
        State->CellIdOf[i] = State->InternCell(cells[i]);
    }
    std::fill(State->Dirty.begin(), State->Dirty.end(), 1);
}

TArrayResult TArraySolver::Solve() { return State->Solve(); }

void TArraySolver::SetThreads(unsigned count)
{
    State->Threads = count > 0 ? count : TState::DefaultThreads();
    State->Pool.reset();
}

TArrayResult SolveArray(const TArrayDescription& description) { return TArraySolver(description).Solve(); }

TModuleParameters CellOfModule(const TModuleParameters& module)
{
    TModuleParameters cell = module;
    cell.a_ref = module.a_ref / module.Ns;
    cell.Rs = module.Rs / module.Ns;
    cell.Rsh_ref = module.Rsh_ref / module.Ns;
    cell.Ns = 1;
    cell.Area = module.Area / module.Ns;
    return cell;
}
