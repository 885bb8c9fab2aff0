// The fast current search: the member of the trial sequence at which the
// plain scan would stop, found with a few model evaluations, bit for bit.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/cell_model.h"
#include "core/checked_math.h"
#include "core/fast_search.h"
#include "core/model_arithmetic.h"
#include "core/trial_steps.h"

namespace {

TModelTerms ComputeTerms(const TCellParameters& p, double SaturationCurrent, double V, double I)
{
    return ComputeModelTerms<PlainArithmetic>(p, SaturationCurrent, V, I);
}

// Bound on every intermediate of a probe that the fast search trusts. With
// all of them this far inside the double range, no evaluation between two
// such probes can overflow either, even allowing for the last-bit error of
// the exponential.
constexpr double ProbeMargin = DBL_MAX / 16;

// A reach longer than any run of members (about 1.06e7 from the start current
// to the ceiling), yet small enough that adding it to a member index cannot
// wrap around 64 bits; a prediction at or above MaxReachAsDouble is clamped
// to it before the conversion, which would be undefined beyond 2^64.
constexpr std::uint64_t MaxReach = std::uint64_t{1} << 62;
constexpr double MaxReachAsDouble = 1e18;  // below 2^62 ≈ 4.6e18
constexpr double RemainingMargin = 1.01;
constexpr double RemainingSlack = 16;

bool WithinMargin(const TModelTerms& t)
{
    return t.a < ExpOverflowArgument && std::fabs(t.Vd) <= ProbeMargin && std::fabs(t.a) <= ProbeMargin &&
           std::fabs(t.diode) <= ProbeMargin && std::fabs(t.shunt) <= ProbeMargin &&
           std::fabs(t.sum) <= ProbeMargin && std::fabs(t.model) <= ProbeMargin;
}

}  // namespace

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
    const double d0 = checked::Sub(T0, Model);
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
        return RunToCeiling(V, T0, 0, Model, lastMember());

    // Bracket the first member with d > −tolerance: lo is known false, hi
    // true. Each probe aims at the crossing predicted from the slope of d,
    // and the reach at least doubles after a miss, so a far crossing costs
    // only logarithmically many probes.
    std::uint64_t lo = 0, hi = 0;
    double dLo = d0, dHi = 0, modelHi = 0;
    // d grows by at least about one step per member (the trial current grows
    // by the step and the model current never rises), so the step is a safe
    // first slope: the crossing it predicts is never nearer than the real
    // one, and the first probe usually brackets it.
    double slope = GrowthPerMember > 0 ? GrowthPerMember : SearchStep;
    std::uint64_t reach = 1;
    for (;;) {
        const double predicted = (-SearchTolerance - dLo) / slope;
        std::uint64_t step = reach;
        if (predicted + 1 > static_cast<double>(step))
            step = predicted + 1 < MaxReachAsDouble ? static_cast<std::uint64_t>(predicted + 1) : MaxReach;
        // Members up to the ceiling are fewer than the distance over the step
        // plus a margin: each rounded addition adds the step to within half a
        // spacing of the trial current (a relative 1e-9 at the ceiling), so 1 %
        // and a few members more cover every rounding. A reach beyond that
        // stops at the last member.
        const double remaining =
            (SearchCeiling - AdvanceTrial(T0, SearchStep, lo)) / SearchStep * RemainingMargin + RemainingSlack;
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
        GrowthPerMember = dHi - dLo;

    if (dHi < SearchTolerance) {
        Trial = AdvanceTrial(T0, SearchStep, hi);
        Model = modelHi;
        return Model;
    }
    // One step carried d across the whole window: the scan never stops.
    return RunToCeiling(V, T0, hi, modelHi, lastMember());
}

// Member `from` has d ≥ tolerance, so no later member stops the scan either:
// it runs to the last member at or below the ceiling and returns that
// member's current, provided nothing on the way can fail.
double TCurrentSearch::RunToCeiling(double V, double T0, std::uint64_t from, double modelAtFrom, std::uint64_t last)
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
    const auto termsAt = [&](std::uint64_t k) {
        ++EvaluationCount;
        return ComputeTerms(Parameters, Saturation, V, AdvanceTrial(T0, SearchStep, k));
    };
    const auto infiniteWithFiniteShunt = [](const TModelTerms& t) {
        return std::fabs(t.Vd) <= ProbeMargin && std::fabs(t.shunt) <= ProbeMargin && std::fabs(t.sum) == INFINITY;
    };
    const TModelTerms first = termsAt(0);
    const TModelTerms end = termsAt(last);
    if (!(Saturation > 0) || !infiniteWithFiniteShunt(first)) {
        Trial = T0 + SearchStep;
        return Scan(V);
    }
    if (end.a >= ExpOverflowArgument) {
        // Every member up to the ceiling has an infinite current.
        if (!infiniteWithFiniteShunt(end)) {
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
        const TModelTerms t = termsAt(k);
        if (t.a >= ExpOverflowArgument) {
            lo = k;
            atLo = t;
        } else {
            hi = k;
        }
    }
    if (!infiniteWithFiniteShunt(atLo)) {
        Trial = T0 + SearchStep;
        return Scan(V);
    }
    Trial = AdvanceTrial(T0, SearchStep, hi);
    return FastFind(V);
}
