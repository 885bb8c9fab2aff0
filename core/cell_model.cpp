#include "core/cell_model.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/checked_math.h"
#include "core/trial_steps.h"

using checked::Add;
using checked::Div;
using checked::Mul;
using checked::Sub;

double ModelExp(double a)
{
    if (a >= ExpOverflowArgument)
        return INFINITY;
    if (a <= ExpUnderflowArgument)
        return 0.0;
    return std::exp(a);
}

namespace {

// The model with every operation checked: throws at the operation that
// fails, exactly where the hardware would signal.
[[gnu::noinline]] double CheckedModelCurrent(const TCellParameters& p, double SaturationCurrent, double V, double I)
{
    // Every step in its own statement, so the first failing operation is the
    // one that throws whatever the compiler's argument order.
    const double RsI = Mul(p.Rs, I);
    const double Vd = Sub(V, RsI);
    const double qVd = Mul(ElementaryCharge, Vd);
    const double nk = Mul(p.n, BoltzmannConstant);  // n·k first, then times T
    const double nkT = Mul(nk, p.T);
    const double a = Div(qVd, nkT);
    const double e = ModelExp(a);
    const double diode = Mul(Sub(e, 1.0), SaturationCurrent);
    const double shunt = Div(Vd, p.Rsh);
    const double sum = Add(diode, shunt);
    const double photo = Mul(p.Jph, p.S);
    return Sub(sum, photo);
}

bool Finite(double x) { return std::fabs(x) <= DBL_MAX; }  // false for ±inf and NaN

// The model's intermediate quantities, computed without checks in exactly
// the order and rounding of the checked evaluation.
struct TModelTerms {
    double Vd, nkT, a, diode, shunt, sum, model;
};

inline TModelTerms ComputeTerms(const TCellParameters& p, double SaturationCurrent, double V, double I)
{
    TModelTerms t;
    t.Vd = V - p.Rs * I;
    t.nkT = (p.n * BoltzmannConstant) * p.T;
    t.a = (ElementaryCharge * t.Vd) / t.nkT;
    t.diode = (ModelExp(t.a) - 1.0) * SaturationCurrent;
    t.shunt = t.Vd / p.Rsh;
    t.sum = t.diode + t.shunt;
    t.model = t.sum - p.Jph * p.S;
    return t;
}

// Bound on every intermediate of a probe that the fast search trusts. With
// all of them this far inside the double range, no evaluation between two
// such probes can overflow either, even allowing for the last-bit error of
// the exponential.
constexpr double ProbeMargin = DBL_MAX / 16;

bool WithinMargin(const TModelTerms& t)
{
    return t.a < ExpOverflowArgument && std::fabs(t.Vd) <= ProbeMargin && std::fabs(t.a) <= ProbeMargin &&
           std::fabs(t.diode) <= ProbeMargin && std::fabs(t.shunt) <= ProbeMargin &&
           std::fabs(t.sum) <= ProbeMargin && std::fabs(t.model) <= ProbeMargin;
}

// The fast search relies on every intermediate of the model being a monotone
// function of the trial current (the model current never rises with it), so
// that trial − model only grows along the scan and the intermediates between
// two probes are bounded by the probes' own. That holds when the series
// resistance is not negative, the shunt resistance and n·k·T are positive,
// the saturation current is not negative and every input is finite.
// Every rounded operation is monotone; the C library's exp is taken to be
// monotone too at the scale that matters: the search's decisions compare d
// with ±tolerance where the model current is below 0.1 A, so an error in the
// last bit of exp (about 1e-19 A there) cannot reorder members 1e-8 A apart.
bool AdmitsFastSearch(const TCellParameters& p, double saturation)
{
    const double nkT = (p.n * BoltzmannConstant) * p.T;
    return std::isfinite(p.S) && std::isfinite(p.Jo) && std::isfinite(p.Jph) && std::isfinite(p.n) &&
           std::isfinite(p.T) && std::isfinite(p.Rs) && std::isfinite(p.Rsh) && p.Rs >= 0 && p.Rsh > 0 &&
           std::isfinite(saturation) && saturation >= 0 && std::isfinite(nkT) && nkT >= DBL_MIN &&
           std::isfinite(p.Jph * p.S);
}

}  // namespace

double ModelCurrent(const TCellParameters& p, double SaturationCurrent, double V, double I)
{
    // The same operations first without checks. Addition, subtraction and
    // multiplication never turn an infinity or a NaN back into a finite
    // number; only the division by n·k·T and the exponential's limits can
    // absorb one (x/inf = 0, exp(-inf) = 0). So any fault on the way leaves a
    // non-finite n·k·T, exponent argument or model current: when all three
    // are finite, nothing failed and the result stands. Otherwise the checked
    // evaluation repeats the identical arithmetic and either throws at the
    // failing operation or returns a legitimate infinity.
    const TModelTerms t = ComputeTerms(p, SaturationCurrent, V, I);
    if (Finite(t.nkT) & Finite(t.a) & Finite(t.model)) [[likely]]
        return t.model;
    return CheckedModelCurrent(p, SaturationCurrent, V, I);
}

TCurrentSearch::TCurrentSearch(const TCellParameters& parameters, TSearchMethod method)
    : Parameters(parameters), Method(method), Saturation(Mul(parameters.Jo, parameters.S))
{
    FastDomain = Method == TSearchMethod::Fast && AdmitsFastSearch(Parameters, Saturation);
}

double TCurrentSearch::Evaluate(double V, double I)
{
    ++EvaluationCount;
    return ModelCurrent(Parameters, Saturation, V, I);
}

// One evaluation that never throws: true with the model current when every
// intermediate stayed well inside the double range, false when the fast
// search must not rely on this point.
bool TCurrentSearch::Probe(double V, double I, double& model)
{
    ++EvaluationCount;
    const TModelTerms t = ComputeTerms(Parameters, Saturation, V, I);
    model = t.model;
    return WithinMargin(t);
}

double TCurrentSearch::FindCurrent(double V)
{
    if (FastDomain)
        return FastFind(V);
    return Scan(V);
}

double TCurrentSearch::Scan(double V)
{
    // Once the trial current has passed the ceiling the loop does not run
    // and the last evaluation's current is returned again.
    while (Trial <= SearchCeiling) {
        Model = Evaluate(V, Trial);
        const double d = Sub(Trial, Model);
        if (std::fabs(d) < SearchTolerance)
            break;
        // Accumulated by repeated addition, never recomputed from a count:
        // the rounding of each addition is part of the result.
        Trial = Trial + SearchStep;
    }
    return Model;
}

// The fast search finds the member of the trial sequence at which the plain
// scan would stop, evaluating the model only at a few members.
//
// Member k is the trial current after k additions of the step (AdvanceTrial,
// exact). Within the fast domain d_k = trial − model never falls as k grows,
// so "d_k > −tolerance" is false up to some member and true from there on:
// the scan stops at the first true member if its d is also below the
// tolerance, and otherwise never stops and runs to the ceiling. Member 0 is
// evaluated exactly as the scan does (it may fail the same way). Every later
// probe must stay well inside the double range; between two such probes no
// evaluation can fail, so the bracket between them can be searched freely.
// A probe that does not qualify hands the rest of the voltage to the plain
// scan, from the member after the last good probe: failures, infinite
// currents and their evaluation order then come out exactly as the scan's.
double TCurrentSearch::FastFind(double V)
{
    if (!(Trial <= SearchCeiling))
        return Model;
    const double T0 = Trial;
    ++EvaluationCount;
    const TModelTerms first = ComputeTerms(Parameters, Saturation, V, T0);
    const bool firstGood = WithinMargin(first);
    Model = firstGood ? first.model : ModelCurrent(Parameters, Saturation, V, T0);
    const double d0 = Sub(T0, Model);
    if (std::fabs(d0) < SearchTolerance)
        return Model;
    // The last member at or below the ceiling, found only when a probe would
    // reach past the ceiling or the scan is known to run out.
    std::uint64_t last = UINT64_MAX;
    const auto lastMember = [&] {
        if (last == UINT64_MAX)
            last = TrialsUpTo(T0, SearchStep, SearchCeiling) - 1;
        return last;
    };
    if (!firstGood) {
        if (Model == INFINITY && first.a >= ExpOverflowArgument)
            return SkipInfinitePrefix(V, T0, lastMember());
        Trial = T0 + SearchStep;
        return Scan(V);
    }
    if (d0 > -SearchTolerance)
        return RunOut(V, T0, 0, Model, lastMember());

    // Bracket the first member with d > −tolerance: lo is known false, hi
    // true. Each probe aims at the crossing predicted from the slope of d,
    // and the reach at least doubles after a miss, so a far crossing costs
    // only logarithmically many probes.
    std::uint64_t lo = 0, hi = 0;
    double dLo = d0, dHi = 0, modelHi = 0;
    double slope = Slope > 0 ? Slope : SearchStep;
    std::uint64_t reach = 1;
    for (;;) {
        const double predicted = (-SearchTolerance - dLo) / slope;
        std::uint64_t step = reach;
        if (predicted + 1 > static_cast<double>(step))
            step = predicted + 1 < 1e18 ? static_cast<std::uint64_t>(predicted + 1) : std::uint64_t{1} << 62;
        // Members up to the ceiling are fewer than the distance over the step
        // (plus a little for rounding); a reach beyond that stops at the last.
        const double remaining = (SearchCeiling - AdvanceTrial(T0, SearchStep, lo)) / SearchStep * 1.01 + 16;
        hi = static_cast<double>(step) < remaining ? lo + step : lastMember();
        double T = AdvanceTrial(T0, SearchStep, hi);
        if (T > SearchCeiling) {
            hi = lastMember();
            T = AdvanceTrial(T0, SearchStep, hi);
        }
        double model;
        if (!Probe(V, T, model)) {
            Trial = AdvanceTrial(T0, SearchStep, lo + 1);
            return Scan(V);
        }
        const double d = T - model;
        if (d > dLo)
            slope = (d - dLo) / static_cast<double>(hi - lo);
        if (d > -SearchTolerance) {
            dHi = d;
            modelHi = model;
            break;
        }
        if (hi == last) {  // (last is known once a probe has reached it)
            // No member up to the ceiling reaches the window: the scan
            // evaluates them all and ends with this one's current.
            Model = model;
            Trial = T + SearchStep;
            return Model;
        }
        reach = 2 * (hi - lo);
        lo = hi;
        dLo = d;
    }

    // Narrow the bracket to neighbours: interpolate where d crosses
    // −tolerance, and bisect whenever an interpolation did not halve it.
    bool bisectNext = false;
    while (hi - lo > 1) {
        std::uint64_t k;
        if (bisectNext) {
            k = lo + (hi - lo) / 2;
        } else {
            const double fraction = (-SearchTolerance - dLo) / (dHi - dLo);
            const double offset = std::ceil(fraction * static_cast<double>(hi - lo));
            k = lo + static_cast<std::uint64_t>(std::clamp(offset, 1.0, static_cast<double>(hi - lo - 1)));
        }
        const std::uint64_t width = hi - lo;
        const double T = AdvanceTrial(T0, SearchStep, k);
        double model;
        Probe(V, T, model);  // inside a good bracket: always good
        const double d = T - model;
        if (d > -SearchTolerance) {
            hi = k;
            dHi = d;
            modelHi = model;
        } else {
            lo = k;
            dLo = d;
        }
        bisectNext = 2 * (hi - lo) > width;
    }
    if (dHi > dLo)
        Slope = (dHi - dLo);

    if (dHi < SearchTolerance) {
        Trial = AdvanceTrial(T0, SearchStep, hi);
        Model = modelHi;
        return Model;
    }
    // One step carried d across the whole window: the scan never stops.
    return RunOut(V, T0, hi, modelHi, lastMember());
}

// Member `from` has d ≥ tolerance, so no later member stops the scan either:
// it runs to the last member at or below the ceiling and returns that
// member's current, provided nothing on the way can fail.
double TCurrentSearch::RunOut(double V, double T0, std::uint64_t from, double modelAtFrom, std::uint64_t last)
{
    const double TLast = AdvanceTrial(T0, SearchStep, last);
    double model = modelAtFrom;
    if (from != last && !Probe(V, TLast, model)) {
        Trial = AdvanceTrial(T0, SearchStep, from + 1);
        return Scan(V);
    }
    Model = model;
    Trial = TLast + SearchStep;
    return Model;
}

// Member 0's exponent argument is at or above the exponential's limit, so its
// model current is +infinity and d is −infinity. The argument falls along the
// scan, so such members form a prefix; the scan passes them without stopping
// and, as long as the shunt term stays finite, without failing. Skip to the
// first member with a finite exponential and search on from there.
double TCurrentSearch::SkipInfinitePrefix(double V, double T0, std::uint64_t last)
{
    const auto argument = [&](std::uint64_t k) {
        ++EvaluationCount;
        return ComputeTerms(Parameters, Saturation, V, AdvanceTrial(T0, SearchStep, k));
    };
    const auto shuntSafe = [](const TModelTerms& t) {
        return std::fabs(t.Vd) <= ProbeMargin && std::fabs(t.shunt) <= ProbeMargin && std::fabs(t.sum) == INFINITY;
    };
    const TModelTerms first = argument(0);
    const TModelTerms end = argument(last);
    if (!(Saturation > 0) || !shuntSafe(first)) {
        Trial = T0 + SearchStep;
        return Scan(V);
    }
    if (end.a >= ExpOverflowArgument) {
        // Every member up to the ceiling has an infinite current.
        if (!shuntSafe(end)) {
            Trial = T0 + SearchStep;
            return Scan(V);
        }
        Model = end.model;
        Trial = AdvanceTrial(T0, SearchStep, last) + SearchStep;
        return Model;
    }
    // Member lo has an infinite exponential, member hi a finite one.
    std::uint64_t lo = 0, hi = last;
    TModelTerms atLo = first;
    while (hi - lo > 1) {
        const std::uint64_t k = lo + (hi - lo) / 2;
        const TModelTerms t = argument(k);
        if (t.a >= ExpOverflowArgument) {
            lo = k;
            atLo = t;
        } else {
            hi = k;
        }
    }
    if (!shuntSafe(atLo)) {
        Trial = T0 + SearchStep;
        return Scan(V);
    }
    Trial = AdvanceTrial(T0, SearchStep, hi);
    return FastFind(V);
}
