// How a cell with breakdown (breakdown_cell.h) is solved for its diode
// voltage at a current: the residual and its derivatives written once as a
// template for one cell (double) and for LaneCount cells side by side
// (TLanes), the bracketed Halley iteration of one cell, and the lane
// iteration that follows it for as long as every lane stays on its path.
#pragma once

#include <cfloat>
#include <cmath>
#include <limits>

#include "core/breakdown_cell.h"
#include "core/lane_math.h"

// A cell's parameters as the solver uses them.
struct TCellModel {
    double IL, I0, Rs, a;
    double Gsh;  // 1/Rsh, S; 0 without a shunt
    double b;    // breakdown fraction; 0 when there is no breakdown term
    double Vbr, m;
    // A thin-film cell's recombination loss ILd/(NsVbi − Vd): ILd = IL·D2MuTau
    // (A·V), 0 without it, NsVbi then +infinity. ILfloor bounds the current
    // at Vd = 0, IL − ILd/NsVbi, from below (a few units of IL's last place
    // under it, for its rounding): IL without the loss.
    double ILd, NsVbi, ILfloor;
    // Reciprocals worked out once: a cell is solved millions of times, and
    // a division costs several multiplications.
    double InvA, I0overA, InvVbr;
};

// exp and log for one cell, the C library's, and for lanes.
inline double Exp(double x) { return std::exp(x); }
inline double Log(double x) { return std::log(x); }
[[gnu::always_inline]] inline TLanes Exp(TLanes x) { return LaneExp(x); }
[[gnu::always_inline]] inline TLanes Log(TLanes x) { return LaneLog(x); }

// The residual f(Vd) = current(Vd) − I, falling in Vd, with its first three
// derivatives (the second and third only to judge when an iteration has
// converged and to guess the next solution). One cell (T = double, C =
// TCellModel) or four side by side (T = TLanes, C = TCellLanes): the same
// operations in the same order, up to the exp and log, which round
// differently in the last bit. The recombination loss is added where
// recombines says so; a cell without it is computed as if the term did not
// exist, to the bit.
template <class T>
struct TCellTermsOf {
    T f, df, d2f, d3f;
};
using TCellTerms = TCellTermsOf<double>;

template <class T, class C>
[[gnu::always_inline]] inline TCellTermsOf<T> CellTerms(const C& c, T Vd, T I, bool shunted, bool recombines)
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
    if (recombines) {
        // ILd/(NsVbi − Vd) and its derivatives ILd·k!/(NsVbi − Vd)^(k+1):
        // all falling and concave, so the residual keeps its shape. Vd
        // stays below NsVbi (the solvers' brackets); a lane without the
        // loss has ILd 0 and NsVbi +infinity, and takes nothing off.
        const T gap = 1.0 / (c.NsVbi - Vd);  // 1/V
        const T loss = c.ILd * gap;          // A
        const T slope = loss * gap;          // A/V
        t.f -= loss;
        t.df -= slope;
        t.d2f -= 2.0 * slope * gap;
        t.d3f -= 6.0 * slope * gap * gap;
    }
    return t;
}

inline TCellTerms CellTerms(const TCellModel& c, double Vd, double I)
{
    return CellTerms(c, Vd, I, c.Gsh > 0, c.ILd > 0);
}

// The few operations the templates need, for one value and for four lanes.
using ::Abs;
inline double Abs(double x) { return std::abs(x); }
inline double Pick(bool m, double yes, double no) { return m ? yes : no; }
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
    s.Tolerance = DBL_EPSILON * Larger(Abs(x), 1e-3 * a);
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

using TCellSolution = TCellSolutionOf<double>;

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
    TLanes ILd, NsVbi, ILfloor;  // the recombination loss (ILd 0, NsVbi +infinity, ILfloor IL without)
    bool Recombines;            // some lane has the loss
    double b, m, InvVbr, Vbr;   // the same for every cell
};

struct TCellLaneSolution {
    TCellSolutionOf<TLanes> Solution;
    TLaneMask Fallback;
};

[[gnu::always_inline]] inline TCellLaneSolution SolveCellLanes(const TCellLanes& c, TLanes I, TLanes guess, TLaneMask fallback)
{
    constexpr int MaxSteps = 6;
    const TLanes zero = Lanes(0.0), infinity = Lanes(std::numeric_limits<double>::infinity());
    // The bracket as SolveCell starts it; forward bias's upper bound stays
    // unknown (+infinity) on this path, as long as no step needs it.
    // The residual at Vd = 0 as CellTerms computes it, which says on which
    // side the root lies (IL − I without the loss).
    const TLanes atZero = (c.IL - I) - c.ILd * (1.0 / c.NsVbi);
    const TLaneMask forward = atZero > 0.0;
    fallback |= (c.Gsh == 0.0) | (atZero == 0.0);
    TLanes reverseLo = (c.ILfloor - I) / c.Gsh;
    if (c.b > 0)
        reverseLo = Select(reverseLo > c.Vbr, reverseLo, Lanes(c.Vbr));
    TLanes lo = Select(forward, zero, reverseLo);
    // Forward Vd stays below NsVbi (+infinity without the loss).
    TLanes hi = Select(forward, c.NsVbi, zero);
    fallback |= ~((guess > lo) & (guess < hi));
    TLanes x = guess, dxOld = infinity;
    TCellSolutionOf<TLanes> solution{};
    TLaneMask open = ~fallback;  // lanes still iterating
    for (int k = 0; k < MaxSteps && Any(open); ++k) {
        const TCellTermsOf<TLanes> t = CellTerms(c, x, I, true, c.Recombines);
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

// The residual at Vd = 0, to the bit as CellTerms computes it: positive
// where the cell is in forward bias at current I.
inline double ResidualAtZero(const TCellModel& c, double I) { return (c.IL - I) - c.ILd * (1.0 / c.NsVbi); }

// The cell's parameters with its array's breakdown term.
TCellModel CellModel(const TDiodeParameters& p, const TBreakdown& breakdown);

// The diode voltage Vd at current I with its first three derivatives over
// I, from a bracketed Halley iteration started at guess (NaN for none).
// −infinity (derivatives 0) where a cell without a shunt cannot carry I.
TCellSolution SolveCell(const TCellModel& c, double I, double guess);

// Where a cell solved for the first time starts: from the diode-alone
// voltage in forward bias, the bound Newton falls onto the root from (the
// residual is concave there); in reverse bias inside the bracket, towards
// the breakdown side. NaN for a cell without a shunt, whose solution is
// explicit.
double ColdStart(const TCellModel& c, double I);

// Where the last solve of a cell inside a string ended: the next solve at a
// nearby current starts from the tangent there.
struct TWarmCell {
    static constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    double I = NaN, Vd = NaN, dVddI = NaN, d2VddI2 = NaN;
};

// The guess at current I from the last solution's Taylor polynomial, to
// second order; NaN where the cell has not been solved yet.
inline double WarmGuess(const TWarmCell& warm, double I)
{
    if (!std::isfinite(warm.Vd) || !std::isfinite(warm.dVddI))
        return TWarmCell::NaN;
    const double dI = I - warm.I;
    return warm.Vd + dI * (warm.dVddI + dI * warm.d2VddI2 / 2);
}
