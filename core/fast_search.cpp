// The fast current search: the member of the trial sequence at which the
// plain scan would stop or fail, found with few model evaluations, bit for
// bit. Two searches share the work:
//
// - The monotone search, for parameter sets whose every evaluation in the
//   sweep is certified failure-free and whose trial − model never falls from
//   one member to the next (CertifiesMonotoneSweep). It predicts the stopping
//   member from the last voltages and confirms it and its predecessor.
// - The range search, for every other set (any signs, zeros, subnormals,
//   values near the double limits). It skips runs of members that provably
//   neither stop nor fail (RangeIsClear) and scans plainly only single
//   members, so the first stopping or failing member is found exactly.
#include "core/fast_search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>

#include "core/cell_model.h"
#include "core/checked_math.h"
#include "core/lane_pairs.h"
#include "core/model_arithmetic.h"
#include "core/trial_steps.h"

namespace {

TModelTerms ComputeTerms(const TCellParameters& p, double SaturationCurrent, double V, double I)
{
    return ComputeModelTerms<PlainArithmetic>(p, SaturationCurrent, V, I);
}

bool Finite(double x) { return std::fabs(x) <= DBL_MAX; }  // false for ±inf and NaN

// Rounding error bounds. A rounded operation is within half a unit in the
// last place of its result, a relative 2^-53; RoundOff is twice that, which
// also absorbs the error of forming the bounds themselves. Products and
// quotients that land among the subnormals are off by up to half the
// smallest subnormal instead; Tiny covers that (sums and differences of
// doubles are exact there).
constexpr double RoundOff = 0x1p-52;
constexpr double Tiny = 4 * DBL_TRUE_MIN;

// The C library's exp is the one operation of the model that is not
// monotone by construction. What the searches rest on instead is its error
// bound: below 0.99 units in the last place of e^a (glibc documents about
// 0.51). So for a ≤ c, the computed exp(a) lies above the double just below
// e^a minus one more unit, and e^a ≤ e^c; ExpSlackUnits doubles down from
// the lowest computed exponential at the ends of a range, and as many up
// from the highest, enclose every computed exponential inside (two units
// for each end's error, doubled where a power of two halves the spacing).
// And for |a| ≤ SmallestExpArgument, e^a is within 2^-59 of 1 while the
// doubles next to 1 are 0.99 units or more away from it: the computed
// exponential is exactly 1.
constexpr std::uint64_t ExpSlackUnits = 6;
constexpr double SmallestExpArgument = 0x1p-60;

// Bounds of the computed exponential over a range whose exponent arguments
// run from aLow to aHigh (both below the overflow limit), given the lowest
// and highest computed exponential at its ends (non-negative, finite).
void BoundExponential(double aLow, double aHigh, double& eLow, double& eHigh)
{
    if (aLow == aHigh)
        return;  // one argument throughout, so one exponential: exactly the ends'
    if (-SmallestExpArgument <= aLow && aHigh <= SmallestExpArgument) {
        eLow = eHigh = 1;
        return;
    }
    // Non-negative doubles are ordered as their bit patterns.
    const auto low = std::bit_cast<std::uint64_t>(eLow), high = std::bit_cast<std::uint64_t>(eHigh);
    eLow = std::bit_cast<double>(low > ExpSlackUnits ? low - ExpSlackUnits : 0);
    eHigh = std::bit_cast<double>(high + ExpSlackUnits);
}

// Exponentials few enough to try one by one (see RangeIsClear).
constexpr std::uint64_t FewExponentials = 40;

// A reach longer than any run of members (about 1.06e7 from the start current
// to the ceiling), yet small enough that adding it to a member index cannot
// wrap around 64 bits; a prediction at or above MaxReachAsDouble is clamped
// to it before the conversion, which would be undefined beyond 2^64.
constexpr std::uint64_t MaxReach = std::uint64_t{1} << 62;
constexpr double MaxReachAsDouble = 1e18;  // below 2^62 ≈ 4.6e18
// Members up to the ceiling are fewer than the distance over the step plus a
// margin: each rounded addition adds the step to within half a spacing of the
// trial current (a relative 1e-9 at the ceiling), so 1 % and a few members
// more cover every rounding.
constexpr double RemainingMargin = 1.01;
constexpr double RemainingSlack = 16;
// A lower bound of the growth of the trial current from one member to the
// next: the step less half the spacing of doubles at the ceiling (the
// spacing is 1.4e-17 A at 0.1 A), with room to spare.
constexpr double MinTrialGrowth = SearchStep - 1e-16;
// About 1/SearchStep, for estimates only (a product is cheaper than a quotient).
constexpr double MembersPerAmpere = 1e8;

// The spacing of doubles at x (normal, positive): its unit in the last place.
constexpr double SpacingAt(double x)
{
    double power = 1;  // the power of two at or below x
    while (power > x)
        power /= 2;
    while (power * 2 <= x)
        power *= 2;
    return power * DBL_EPSILON;
}
// The trial currents' widest spacing is at the ceiling (the start lies
// closer to 0).
constexpr double WidestTrialSpacing = SpacingAt(SearchCeiling);
static_assert(-SearchStartCurrent <= SearchCeiling);
static_assert(MinTrialGrowth > 0 && SearchStep - MinTrialGrowth >= WidestTrialSpacing / 2,
              "every rounded addition of the step grows the trial current by at least MinTrialGrowth");
static_assert(WidestTrialSpacing / 2 <= (RemainingMargin - 1) * SearchStep,
              "RemainingMargin covers the rounding of every addition");
// The most members one voltage can have, from the start to the ceiling.
constexpr double MostMembersOfAVoltage = (SearchCeiling - SearchStartCurrent) / MinTrialGrowth + 1;
static_assert(MostMembersOfAVoltage * RemainingMargin + RemainingSlack < MaxReachAsDouble &&
                  MaxReachAsDouble < static_cast<double>(MaxReach),
              "MaxReach is longer than any run of members, and clamping to it stays exact");
static_assert(MembersPerAmpere * SearchStep > 0.999 && MembersPerAmpere * SearchStep < 1.001);

// The scan's model current for a member from its unchecked terms, exactly
// as ModelCurrent decides it: when n·k·T, the exponent argument and the
// model current are finite nothing failed on the way and the unchecked value
// stands; otherwise the checked evaluation repeats the arithmetic and throws
// at the failing operation or returns a legitimate infinity.
double ScanModel(const TCellParameters& p, double saturation, double V, const TSearchMember& m,
                 std::uint64_t& evaluations)
{
    const TModelTerms& t = m.terms;
    if (Finite(t.nkT) & Finite(t.a) & Finite(t.model)) [[likely]]
        return t.model;
    ++evaluations;
    return ModelCurrent(p, saturation, V, m.T);
}

// Relative margin of the predecessor's exponential bound (see
// PredecessorDifferenceBound): covers two exponentials' errors of a relative
// 2^-52 each and the four roundings of forming the bound, with room to spare.
constexpr double PredecessorExpMargin = 0x1p-48;
// Below this an exponential may be subnormal, where its error is not relative.
constexpr double SmallestRelativeExp = 0x1p-1000;

// An upper bound of the computed d = trial − model of the member before
// `at`, whose trial current is beforeT (A), without its exponential; for a
// certified set (Rs ≥ 0, Rsh > 0, Jo·S ≥ 0, no failures) at a sweep voltage V.
// The predecessor's exponent argument a' is formed exactly as the model
// forms it; a lower trial current makes it at least a, and
// e^a' = e^a·e^(a'−a) ≥ e^a·(1 + (a' − a)). Both computed exponentials lie
// within 0.99 units in the last place of the exact ones, a relative 2^-52
// while normal, so e·(1 + Δ) shrunk by PredecessorExpMargin is at most the
// predecessor's computed exponential. Every rounded step after the
// exponential rises with its operands, and the predecessor's shunt term is at
// least `at`'s, so the same steps from these bounds give at most its model
// current, and beforeT minus that at least its d. For one voltage (Value
// double) or a pair (Value TPair), lane by lane the same arithmetic.
template <class Value>
Value PredecessorDifferenceBound(const TCellParameters& p, double saturation, double photo, Value V, Value beforeT,
                                 const TModelTermsOf<Value>& at)
{
    TModelTermsOf<Value> before;
    ComputeExponentArgument<PlainArithmetic>(p, V, beforeT, before);
    const Value growth = (before.a - at.a) * (1 - RoundOff);
    // Where the exponential may be subnormal, 0 bounds it: it is never negative.
    const Value eLow = Select(at.e >= SmallestRelativeExp, at.e * (1.0 + growth) * (1 - PredecessorExpMargin), Value{});
    const Value modelLow = ((eLow - 1.0) * saturation + at.shunt) - photo;
    return beforeT - modelLow;
}

}  // namespace

// Every intermediate of the model is a composition of rounded operations
// with one operand fixed per sweep, each monotone in the other operand, and
// the exponential, monotone to within ExpSlackUnits. With Rs ≥ 0, Rsh > 0,
// n·k·T > 0 and Jo·S ≥ 0 all of them rise with the voltage and fall with the
// trial current, so over the whole grid (voltages from its start to its end,
// trial currents from the start to the ceiling) they lie
// between their values at two corners. When those are finite, no evaluation
// can overflow, divide by zero or be invalid (the exponential stays finite,
// so no 0·inf either).
// From one member to the next, the model current can then rise only by the
// exponential's wobble carried through the rounded operations after it:
// Jo·S·e·2^-50 plus a few roundings of the largest diode term, sum and model
// current. When that is below the growth of the trial current (the step,
// within a relative 1e-9), the exact trial − model rises strictly, and its
// rounding, being monotone, never falls: the scan passes every member before
// the first one with d > −tolerance, and stops there or never.
bool CertifiesMonotoneSweep(const TCellParameters& p, double saturation, const TVoltageGrid& grid, double& wobble)
{
    const double photo = p.Jph * p.S;
    if (!(p.Rs >= 0 && p.Rsh > 0 && saturation >= 0 && Finite(saturation) && Finite(photo)))
        return false;
    const TModelTerms low = ComputeTerms(p, saturation, grid.Start, SearchCeiling);
    const TModelTerms high = ComputeTerms(p, saturation, grid.End, SearchStartCurrent);
    if (!(Finite(low.nkT) && low.nkT > 0 && Finite(low.Vd) && Finite(high.Vd) && Finite(low.a) && Finite(high.a) &&
          high.a < ExpOverflowArgument && Finite(low.shunt) && Finite(high.shunt)))
        return false;
    double eLow = low.e, eHigh = high.e;
    BoundExponential(low.a, high.a, eLow, eHigh);
    const double diodeLow = (eLow - 1) * saturation, diodeHigh = (eHigh - 1) * saturation;
    const double sumLow = diodeLow + low.shunt, sumHigh = diodeHigh + high.shunt;
    const double modelLow = sumLow - photo, modelHigh = sumHigh - photo;
    if (!(Finite(diodeLow) && Finite(diodeHigh) && Finite(sumLow) && Finite(sumHigh) && Finite(modelLow) &&
          Finite(modelHigh)))
        return false;
    const auto largest = [](double x, double y) { return std::max(std::fabs(x), std::fabs(y)); };
    wobble =
        0x1p-48 * (saturation * eHigh + saturation * largest(eLow - 1, eHigh - 1) + largest(diodeLow, diodeHigh) +
                   largest(sumLow, sumHigh) + largest(modelLow, modelHigh)) +
        Tiny;
    return wobble < SearchStep / 4;
}

namespace {

// The rest of RangeIsClear, for diode terms between diodeLow and diodeHigh
// (finite or not: an infinite bound is never clear).
bool DiodeRangeIsClear(const TCellParameters& p, double photo, const TSearchMember& from, const TSearchMember& to,
                       double diodeLow, double diodeHigh)
{
    const TModelTerms &x = from.terms, &y = to.terms;
    const double shuntLow = std::min(x.shunt, y.shunt), shuntHigh = std::max(x.shunt, y.shunt);
    const double sumLow = diodeLow + shuntLow, sumHigh = diodeHigh + shuntHigh;
    const double modelLow = sumLow - photo, modelHigh = sumHigh - photo;
    if (!(Finite(diodeLow) && Finite(diodeHigh) && Finite(sumLow) && Finite(sumHigh) && Finite(modelLow) &&
          Finite(modelHigh)))
        return false;
    const double dLow = from.T - modelHigh, dHigh = to.T - modelLow;
    if (dHigh <= -SearchTolerance || dLow >= SearchTolerance)
        return true;

    const auto largest = [](double u, double v) { return std::max(std::fabs(u), std::fabs(v)); };
    // Error of the computed shunt term against (V − Rs·I)/Rsh: the roundings
    // of Rs·I and of V − Rs·I, carried through the division, and its own.
    const double shuntError = RoundOff * largest(shuntLow, shuntHigh) + Tiny +
                              (RoundOff * (largest(x.Vd, y.Vd) + largest(x.RsI, y.RsI)) + Tiny) / std::fabs(p.Rsh);
    // G at the ends, formed from the computed shunt terms.
    const double gFrom = (from.T - x.shunt) + photo, gTo = (to.T - y.shunt) + photo;
    const double gLow = std::min(gFrom, gTo), gHigh = std::max(gFrom, gTo);
    const double largestG = largest(gLow, gHigh), largestDiode = largest(diodeLow, diodeHigh);
    const double errorInside = shuntError + RoundOff * (largest(sumLow, sumHigh) + largest(modelLow, modelHigh) +
                                                        largest(dLow, dHigh));
    const double errorOfG = shuntError + RoundOff * (largest(from.T, to.T) + largest(shuntLow, shuntHigh) + largestG);
    const double slack = 2 * (errorInside + errorOfG + RoundOff * (largestG + largestDiode) + Tiny);
    if (!Finite(slack))
        return false;
    return (gLow - diodeHigh) - slack >= SearchTolerance || (gHigh - diodeLow) + slack <= -SearchTolerance;
}

}  // namespace


// A range of members of one voltage, from `from` to `to`, is clear when the
// scan would pass all of them: no evaluation fails and no d = trial − model
// lies in (−tolerance, tolerance).
//
// Failures. Rsh, n·k·T and Jph·S are fixed per sweep; a zero divisor or an
// overflowing constant fails every member, so such ranges are never clear.
// Otherwise every intermediate is monotone in the trial current (see
// CertifiesMonotoneSweep; here any signs), so it lies between its values at
// the two ends, and an overflow, which rounds to ±inf, would show at an end.
// For the diode term, the sum and the model current, whose operands may move
// in opposite directions, the bounds are formed with the same rounded
// operations from the operands' bounds: rounding is monotone, so these are
// bounds of every computed value inside, the overflows included. Invalid
// operations need an infinite or NaN operand (inf − inf, 0·inf, 0/0): only
// the exponential can be infinite, and a range whose exponentials are all
// infinite is clear exactly when Jo·S ≠ 0 (then the diode term, the sum and
// the model current are ±inf and d = ∓inf for every member). Signs of zero
// matter only in a division by zero, which is excluded, and in the returned
// current, which is always evaluated, never bounded.
//
// Values of d. The plain bound is trial at one end minus the model's bound
// at the other. It is tight when the model current falls as the trial
// current rises, but loses everything when they rise together: with
// Rs = −Rsh the shunt term rises exactly as fast as the trial current. So d
// is also bounded in the rearranged form
//     d = G(I) − diode(I) + error,   G(I) = I + Jph·S − (V − Rs·I)/Rsh,
// where G is linear in I, hence between its values at the ends, and the
// error gathers the roundings of the shunt term, the sum, the model current
// and d: each at most RoundOff times the largest magnitude of its result in
// the range, plus Tiny for the products and quotients that may be subnormal
// (the absolute error there is below half the smallest subnormal, which a
// relative margin could not cover).
bool RangeIsClear(const TCellParameters& p, double saturation, double photo, const TSearchMember& from,
                  const TSearchMember& to)
{
    const TModelTerms &x = from.terms, &y = to.terms;
    if (!(Finite(x.nkT) && x.nkT != 0 && p.Rsh != 0 && Finite(photo) && Finite(saturation)))
        return false;
    if (!(Finite(x.Vd) && Finite(y.Vd) && Finite(x.a) && Finite(y.a) && Finite(x.shunt) && Finite(y.shunt)))
        return false;
    const double aLow = std::min(x.a, y.a), aHigh = std::max(x.a, y.a);
    if (aLow >= ExpOverflowArgument)
        return saturation != 0;
    if (aHigh >= ExpOverflowArgument)
        return false;

    double eLow = std::min(x.e, y.e), eHigh = std::max(x.e, y.e);
    BoundExponential(aLow, aHigh, eLow, eHigh);
    // When the exponentials can take only a few values (a huge Jo·S times
    // the last bit of an exponential near 1 moves d by far more than the
    // tolerance), each value is tried on its own: the diode term is then
    // exact, where the interval of all of them would straddle the window.
    const auto eLowBits = std::bit_cast<std::uint64_t>(eLow), eHighBits = std::bit_cast<std::uint64_t>(eHigh);
    if (eHighBits - eLowBits < FewExponentials) {
        for (std::uint64_t bits = eLowBits; bits <= eHighBits; ++bits) {
            const double diode = (std::bit_cast<double>(bits) - 1) * saturation;
            if (!DiodeRangeIsClear(p, photo, from, to, diode, diode))
                return false;
        }
        return true;
    }
    const double diode1 = (eLow - 1) * saturation, diode2 = (eHigh - 1) * saturation;
    return DiodeRangeIsClear(p, photo, from, to, std::min(diode1, diode2), std::max(diode1, diode2));
}

TFastSearch::TFastSearch(const TCellParameters& p, double saturation, const TVoltageGrid& grid)
    : Parameters(p), Grid(grid), Saturation(saturation)
{
    FiniteInputs = Finite(p.S) && Finite(p.Jo) && Finite(p.Jph) && Finite(p.Rs) && Finite(p.Rsh) && Finite(p.n) &&
                   Finite(p.T);
    Photo = p.Jph * p.S;
    Monotone = FiniteInputs && CertifiesMonotoneSweep(Parameters, Saturation, Grid, MemberWobble);
}

double TFastSearch::Scan(double V)
{
    TScanPosition at = Position();
    ScanCurrent(Parameters, Saturation, V, at);
    Trial = at.Trial;
    Model = at.Model;
    EvaluationCount = at.Evaluations;
    return Model;
}

double TFastSearch::Find(double V)
{
    if (!(Trial <= SearchCeiling))
        return Model;
    // Infinite or NaN inputs, which no input text produces, keep the plain scan.
    if (!FiniteInputs)
        return Scan(V);
    if (Monotone && V >= Grid.Start && V <= Grid.End)
        return MonotoneFind(V);
    return RangeFind(V);
}

TSearchMember TFastSearch::Member(double V, double T0, std::uint64_t k)
{
    ++EvaluationCount;
    const double T = AdvanceTrial(T0, SearchStep, k);
    return {k, T, ComputeTerms(Parameters, Saturation, V, T)};
}

namespace {

// Member k of the sequence from T0: a few additions, as the scan makes
// them, or the exact jump.
double TrialAt(double T0, std::uint64_t k)
{
    if (k > 8)
        return AdvanceTrial(T0, SearchStep, k);
    for (; k > 0; --k)
        T0 = T0 + SearchStep;
    return T0;
}

// Where the stopping point of a coming voltage is expected: the crossings of
// the last voltages extrapolated by a polynomial through them, quartic once
// five are known. The crossing follows the diode's exponential near the
// open circuit, where a quadratic lags by members; a quartic stays within a
// fraction of one even a few voltages ahead (a few misses per sweep at the
// start values).
constexpr int CrossingsKept = TCrossingHistory::Kept;

// The monotone search guesses the stopping members of this many voltages at
// once, each from the crossings known before the first of them.
constexpr int GroupSize = 4;

// Lagrange weights of the crossings at voltages 0, −1, …, 1 − count for the
// value `ahead` voltages after the newest.
constexpr std::array<double, CrossingsKept> ExtrapolationWeights(int count, int ahead)
{
    std::array<double, CrossingsKept> w{};
    for (int k = 0; k < count; ++k) {
        double weight = 1;
        for (int j = 0; j < count; ++j)
            if (j != k)
                weight = weight * (ahead + j) / (j - k);
        w[static_cast<std::size_t>(k)] = weight;
    }
    return w;
}

// The weights for 1 to CrossingsKept crossings known and 1 to GroupSize
// voltages ahead.
using TWeightTable = std::array<std::array<std::array<double, CrossingsKept>, GroupSize + 1>, CrossingsKept + 1>;
constexpr TWeightTable WeightTable()
{
    TWeightTable table{};
    for (int count = 1; count <= CrossingsKept; ++count)
        for (int ahead = 1; ahead <= GroupSize; ++ahead)
            table[static_cast<std::size_t>(count)][static_cast<std::size_t>(ahead)] = ExtrapolationWeights(count, ahead);
    return table;
}
constexpr TWeightTable Weights = WeightTable();

// The weights for `count` crossings known (count ≥ 1), by voltages ahead.
const std::array<std::array<double, CrossingsKept>, GroupSize + 1>& WeightsFor(int count)
{
    return Weights[static_cast<std::size_t>(std::min(count, CrossingsKept))];
}

// The crossing expected after the newest of the crossings (newest first),
// with the weights for the distance ahead and the number known.
inline double PredictedCrossing(const double* crossings, const std::array<double, CrossingsKept>& w)
{
    return w[0] * crossings[0] + w[1] * crossings[1] + w[2] * crossings[2] + w[3] * crossings[3] +
           w[4] * crossings[4];
}

// The least whole number at or above x, for member distances: exact below
// 2^52, where every double is whole; a NaN stays NaN.
double Ceiling(double x)
{
    if (!(std::fabs(x) < 0x1p52))
        return x;
    const auto whole = static_cast<double>(static_cast<std::int64_t>(x));
    return whole < x ? whole + 1 : whole;
}

// Member indices from one voltage's first trial current T0 on, with the last
// member up to the ceiling found only when an index comes near it.
class TMemberIndex {
public:
    explicit TMemberIndex(double first)
        : T0(first)
    {
        // Bounds on the number of members up to the ceiling, from either side.
        const double members = (SearchCeiling - T0) * MembersPerAmpere;
        FewestMembers = members * (1 / RemainingMargin) - RemainingSlack;  // the slack absorbs the constant's rounding
        MostMembers = members * RemainingMargin + RemainingSlack;
    }

    std::uint64_t Last()
    {
        if (LastMember == UINT64_MAX)
            LastMember = TrialsUpTo(T0, SearchStep, SearchCeiling) - 1;
        return LastMember;
    }
    bool LastKnown() const { return LastMember != UINT64_MAX; }

    // Member index for a distance of `ahead` members, kept at or below the last member.
    std::uint64_t At(double ahead)
    {
        if (!(ahead > 0))
            return 0;
        if (!(ahead < MostMembers))
            return Last();
        const auto k = static_cast<std::uint64_t>(ahead);
        if (ahead >= FewestMembers && AdvanceTrial(T0, SearchStep, k) > SearchCeiling)
            return Last();
        return k;
    }

private:
    double T0;
    double FewestMembers, MostMembers;
    std::uint64_t LastMember = UINT64_MAX;
};

}  // namespace

// Member k of the sequence from T0 (a member itself): a jump within the
// remembered run where it reaches, as it mostly does from one voltage to
// the next. Otherwise the run from T0 is remembered when it reaches the
// member (T0 only grows along a sweep, so it serves the next voltages too),
// or else the run the member lands in.
double TFastSearch::MemberTrial(double T0, std::uint64_t k)
{
    double T;
    if (JumpWithinRun(Run, T0, k, T))
        return T;
    const TRegularRun fromT0 = RegularRunFrom(T0, SearchStep);
    if (JumpWithinRun(fromT0, T0, k, T)) {
        Run = fromT0;
        return T;
    }
    T = TrialAt(T0, k);
    Run = RegularRunFrom(T, SearchStep);
    return T;
}

// The scan's outcome at one member: fails (throws) as the scan would, and
// stops (true, with Trial and Model at the member) when |d| < tolerance.
bool TFastSearch::Settle(double V, const TSearchMember& member)
{
    Model = ScanModel(Parameters, Saturation, V, member, EvaluationCount);
    const double d = checked::Sub(member.T, Model);
    if (std::fabs(d) < SearchTolerance) {
        Trial = member.T;
        Crossings.Record(member.T);
        return true;
    }
    return false;
}

// Members after `from` up to `to`, `from` known to pass: true when one of
// them stops the scan (it is then settled), false when all pass; throws the
// first failure. A range that is not provably clear is halved, so only
// single members are ever settled one by one, and in order.
bool TFastSearch::Resolve(double V, double T0, const TSearchMember& from, const TSearchMember& to)
{
    if (to.k - from.k == 1)
        return Settle(V, to);
    if (RangeIsClear(Parameters, Saturation, Photo, from, to))
        return false;
    const TSearchMember middle = Member(V, T0, from.k + (to.k - from.k) / 2);
    return Resolve(V, T0, from, middle) || Resolve(V, T0, middle, to);
}

// The range search: member 0 as the scan evaluates it, then ranges of
// members that double in length, first up to just before the predicted
// stopping member, each resolved as above.
double TFastSearch::RangeFind(double V)
{
    const double T0 = Trial;
    const std::uint64_t last = TrialsUpTo(T0, SearchStep, SearchCeiling) - 1;
    TSearchMember from = Member(V, T0, 0);
    if (Settle(V, from))
        return Model;
    std::uint64_t length = 1;
    if (Crossings.Seen > 0) {
        const double ahead = (PredictedCrossing(Crossings.Latest(), WeightsFor(Crossings.Seen)[1]) - T0) * MembersPerAmpere;
        if (ahead >= 2)
            length = ahead < MaxReachAsDouble ? static_cast<std::uint64_t>(ahead) - 1 : MaxReach;
    }
    bool predicted = length > 1;
    while (from.k < last) {
        const TSearchMember to = Member(V, T0, from.k + std::min(length, last - from.k));
        if (Resolve(V, T0, from, to))
            return Model;
        from = to;
        // After the predicted run, the predicted member itself comes next.
        length = predicted ? 1 : std::min(2 * length, MaxReach);
        predicted = false;
    }
    // Every member up to the ceiling passes: the scan ends with the last one's current.
    Model = ScanModel(Parameters, Saturation, V, from, EvaluationCount);
    Trial = from.T + SearchStep;
    Crossings.Seen = 0;
    return Model;
}

// The monotone search (CertifiesMonotoneSweep holds and V is a sweep
// voltage): d never falls along the members and no evaluation fails, so the
// scan stops at the first member with d > −tolerance if its d is also below
// the tolerance, and otherwise runs to the ceiling.
//
// The monotone search solves the sweep's voltages a block at a time, in
// groups of GroupSize voltages: the stopping members of a whole group are
// guessed from the crossings known before it and evaluated together, and
// then its voltages are settled in order. The group's evaluations do not
// wait for each other, so the processor runs their exponentials side by
// side, and the loop's state is set aside once per group for the calls of
// the exponential instead of once per voltage. In the common case (all
// guesses on one run, all standing) a group is handled in SSE2 register
// pairs with one test of all its conditions (QuickGroup). A guess stands
// when its d lies inside the window and it is its voltage's first member or
// its predecessor passes; otherwise the sequential search finds the member.
// Every evaluation is counted when it is made, so the count runs ahead of
// the voltages served by up to a block.
double TFastSearch::MonotoneFind(double V)
{
    SolveBlock(V);  // (FindCurrent serves the voltages already solved)
    Trial = Block.T[BlockNext];
    Model = Block.Model[BlockNext++];
    return Model;
}

namespace {

// The guessed stopping members of one group of sweep voltages.
struct TGuessGroup {
    int Count = 0;             // voltages in the group
    double V[GroupSize];       // the voltages, added as the sweep adds them
    bool Made[GroupSize];      // a guess was made and evaluated
    bool First[GroupSize];     // the guess is the group's first trial current (the predicted crossing lay below it)
    double BeforeT[GroupSize]; // A, the guess's predecessor on the run
    TModelTerms At[GroupSize]; // the model's terms at the guess (trial current in Trial)
    double Trial[GroupSize];   // A, the guessed trial current
};

// The model's terms at the made guesses from their exponent arguments on,
// out of line: the caller's state is set aside once for the group's calls of
// the exponential, and these do not depend on each other.
[[gnu::noinline]] void FinishGroup(TGuessGroup& g, const TCellParameters& p, double saturation)
{
    for (int k = 0; k < g.Count; ++k)
        if (g.Made[k]) {
            TModelTerms& t = g.At[k];
            t.e = ModelExp(t.a);
            FinishModelTerms<PlainArithmetic>(p, saturation, t);
        }
}

// The runs a guess may pass over from the last one used: near the open
// circuit the current crosses the small binades around zero, a few per
// voltage.
constexpr int MaxRunHops = 8;

// Moves `run` on to the following runs of the sequence, at most MaxRunHops
// of them, until one holds the first member at or above `predicted`; j is
// then that member's index on it (0 for its first member, whose predecessor
// is left in beforeFirst). Leaves j above run.Steps when none within reach
// does, or the runs reach the ceiling.
void HopRuns(double predicted, TRegularRun& run, double& reciprocalIncrement, double& beforeFirst, double& j)
{
    if (!(run.First <= run.Last))
        return;  // no run yet
    for (int hop = 0; hop < MaxRunHops && run.Last < SearchCeiling; ++hop) {
        const double next = run.Last + SearchStep;
        if (!(next > run.Last))
            return;  // the sequence stands still
        beforeFirst = run.Last;
        run = RegularRunFrom(next, SearchStep);
        reciprocalIncrement = 1 / run.Increment;
        if (run.Steps == 0)
            j = predicted <= run.First ? 0 : INFINITY;  // a run of one member
        else
            j = Ceiling((predicted - run.First) * reciprocalIncrement);
        if (j <= static_cast<double>(run.Steps))
            return;
    }
}

// --- The common case of a group, two voltages to an SSE2 register pair.
// The operations are the scalar ones applied lane by lane (no contraction,
// the same order), so every value is bit for bit the one the general path
// forms.

// Ceiling lane by lane, for the guesses' member distances: exact within
// ±2^51, and off by a little beyond (a NaN stays NaN). Any whole number of
// steps on the run gives a member and its predecessor exactly, so a distance
// only makes the guess better or worse, never its confirmation wrong.
TPair CeilingPair(TPair x)
{
    const TPair rounded = (x + 0x1.8p52) - 0x1.8p52;  // to the nearest whole number
    return rounded + Select(rounded < x, Pair(1), Pair(0));
}

// The prediction weights for a group, each crossing's weights for the
// voltages 1 to GroupSize ahead side by side.
using TGroupWeights = std::array<std::array<double, GroupSize>, CrossingsKept>;
constexpr std::array<TGroupWeights, CrossingsKept + 1> GroupWeightTable()
{
    std::array<TGroupWeights, CrossingsKept + 1> table{};
    for (std::size_t count = 1; count <= CrossingsKept; ++count)
        for (std::size_t ahead = 1; ahead <= GroupSize; ++ahead)
            for (std::size_t i = 0; i < CrossingsKept; ++i)
                table[count][i][ahead - 1] = Weights[count][ahead][i];
    return table;
}
constexpr std::array<TGroupWeights, CrossingsKept + 1> GroupWeights = GroupWeightTable();

// Exponentials of a group's arguments, out of line: the caller's state is
// set aside once for the four calls, which do not depend on each other.
[[gnu::noinline]] void GroupExponentials(const double* a, double* e)
{
#pragma GCC unroll GroupSize
    for (int k = 0; k < GroupSize; ++k)
        e[k] = ModelExp(a[k]);
}

enum class TQuickOutcome {
    Declined,   // a guess would leave the run or not lie above T0: nothing was evaluated
    Evaluated,  // the guesses were evaluated, but not every one stands
    Settled,    // every guess stands
};

// A group's guesses and their model terms, by voltage. The voltages, the
// guesses and their model currents go straight to where the block of solved
// voltages keeps them.
struct TQuickGroup {
    double *V, *T, *model;
    double BeforeT[GroupSize], a[GroupSize], e[GroupSize], shunt[GroupSize];
    double Crossing[GroupSize];  // A, where d crossed −tolerance, when settled
    double Growth;               // A, growth of d to the last voltage's guess, when settled
};

// The common case of a group of GroupSize voltages from V on: every guess
// (the first member of the run at or above its predicted crossing) lies on
// the run above T0, and then every one stands: inside the window, above the
// voltage before's stopping member, its predecessor passing by the bound
// (PredecessorDifferenceBound on pairs). The conditions are gathered
// and tested once per group, not per voltage.
TQuickOutcome QuickGroup(const TCellParameters& p, double saturation, double photo, const TVoltageGrid& grid,
                         const TCrossingHistory& crossings, const TRegularRun& run, double reciprocalIncrement, double T0, double V, TQuickGroup& q)
{
    static_assert(GroupSize == 4, "two pairs");
    q.V[0] = V;
    for (int k = 1; k < GroupSize; ++k)
        q.V[k] = q.V[k - 1] + grid.Step;  // as the caller adds them
    const TPair V01 = Load(q.V), V23 = Load(q.V + 2);

    const TGroupWeights& w = GroupWeights[static_cast<std::size_t>(std::min(crossings.Seen, CrossingsKept))];
    const double* c = crossings.Latest();
    // Summed as a tree, so the group waits for the last crossing only as
    // long as it has to.
    static_assert(CrossingsKept == 5);
    const auto term = [&](std::size_t i, std::size_t lane) { return Load(w[i].data() + lane) * Pair(c[i]); };
    const TPair predicted01 = ((term(1, 0) + term(2, 0)) + (term(3, 0) + term(4, 0))) + term(0, 0);
    const TPair predicted23 = ((term(1, 2) + term(2, 2)) + (term(3, 2) + term(4, 2))) + term(0, 2);
    const TPair j01 = CeilingPair((predicted01 - run.First) * reciprocalIncrement);
    const TPair j23 = CeilingPair((predicted23 - run.First) * reciprocalIncrement);
    const TPair T01 = run.First + j01 * run.Increment, T23 = run.First + j23 * run.Increment;  // exact on the run
    const TPair B01 = T01 - run.Increment, B23 = T23 - run.Increment;
    const TPair steps = Pair(static_cast<double>(run.Steps));
    const TPairMask plain = (V01 <= Pair(grid.End)) & (V23 <= Pair(grid.End)) &
                            (predicted01 > Pair(T0)) & (predicted23 > Pair(T0)) & (j01 >= Pair(1)) &
                            (j23 >= Pair(1)) & (j01 <= steps) & (j23 <= steps) & (T01 <= Pair(SearchCeiling)) &
                            (T23 <= Pair(SearchCeiling));
    if (!Both(plain))
        return TQuickOutcome::Declined;

    // The model at the guesses and their predecessors' bounds, from the
    // templates every scalar evaluation uses.
    TModelTermsOf<TPair> at01, at23;
    ComputeExponentArgument<PlainArithmetic>(p, V01, T01, at01);
    ComputeExponentArgument<PlainArithmetic>(p, V23, T23, at23);
    Store(q.a, at01.a);
    Store(q.a + 2, at23.a);
    GroupExponentials(q.a, q.e);
    at01.e = Load(q.e);
    at23.e = Load(q.e + 2);
    FinishModelTerms<PlainArithmetic>(p, saturation, at01);
    FinishModelTerms<PlainArithmetic>(p, saturation, at23);
    const TPair d01 = T01 - at01.model, d23 = T23 - at23.model;
    const TPair dBefore01 = PredecessorDifferenceBound(p, saturation, photo, V01, B01, at01);
    const TPair dBefore23 = PredecessorDifferenceBound(p, saturation, photo, V23, B23, at23);

    Store(q.T, T01);
    Store(q.T + 2, T23);
    Store(q.model, at01.model);
    Store(q.model + 2, at23.model);
    const TPair previous01 = {T0, T01[0]}, previous23 = {T01[1], T23[0]};
    const TPair tolerance = Pair(SearchTolerance);
    const TPairMask settled = (d01 > -tolerance) & (d23 > -tolerance) & (d01 < tolerance) & (d23 < tolerance) &
                              (T01 > previous01) & (T23 > previous23) & (dBefore01 <= -tolerance) &
                              (dBefore23 <= -tolerance);
    if (!Both(settled)) {
        Store(q.BeforeT, B01);
        Store(q.BeforeT + 2, B23);
        Store(q.shunt, at01.shunt);
        Store(q.shunt + 2, at23.shunt);
        return TQuickOutcome::Evaluated;
    }
    const TPair growth01 = d01 - dBefore01, growth23 = d23 - dBefore23;
    Store(q.Crossing, B01 + (T01 - B01) * ((-tolerance - dBefore01) / growth01));
    Store(q.Crossing + 2, B23 + (T23 - B23) * ((-tolerance - dBefore23) / growth23));
    q.Growth = growth23[1];
    return TQuickOutcome::Settled;
}

}  // namespace

std::span<const double> TFastSearch::FindCurrents(double V)
{
    if (!(BlockNext < BlockCount && Block.V[BlockNext] == V)) {
        BlockCount = BlockNext = 0;  // what was solved ahead is not for V
        FindCurrent(V);
        if (BlockCount == 0)
            return {&Model, 1};
        BlockNext = 0;  // a block from V on was solved, and V served from it
    }
    const std::span<const double> solved(Block.Model + BlockNext, Block.Model + BlockCount);
    Trial = Block.T[BlockCount - 1];
    Model = Block.Model[BlockCount - 1];
    BlockNext = BlockCount;
    return solved;
}

// Solves up to BlockSize sweep voltages from V on (V is a sweep voltage)
// into Block, leaving the crossings and the evaluation count at the end of
// the block and Trial at V's first trial current.
void TFastSearch::SolveBlock(double V)
{
    BlockCount = BlockNext = 0;
    const double first = Trial;
    // The loop's state, in locals.
    double T0 = Trial;
    TCrossingHistory crossings = Crossings;
    double growth = GrowthPerMember;
    std::uint64_t evaluations = EvaluationCount;
    TRegularRun run = Run;
    double reciprocalIncrement = 1 / run.Increment;
    double beforeFirst = NAN;  // A, the member before run.First where known
    TGuessGroup group;
    TQuickGroup quick;
    const auto append = [&](double v, double T, double model) {
        Block.V[BlockCount] = v;
        Block.T[BlockCount] = T;
        Block.Model[BlockCount++] = model;
    };

    bool ended = false;
    while (!ended && BlockCount < BlockSize && V <= Grid.End) {
        // Without a crossing to go by, a group of one.
        const int size = crossings.Seen < 1 ? 1 : GroupSize;
        const int room = std::min(size, BlockSize - BlockCount);
        const auto& weights = WeightsFor(crossings.Seen);
        // The common case first, a whole group at once (QuickGroup), its
        // voltages and results written straight into the block.
        TQuickOutcome outcome = TQuickOutcome::Declined;
        quick.V = Block.V + BlockCount;
        quick.T = Block.T + BlockCount;
        quick.model = Block.Model + BlockCount;
        if (room == GroupSize) {
            outcome = QuickGroup(Parameters, Saturation, Photo, Grid, crossings, run, reciprocalIncrement, T0, V, quick);
            if (outcome != TQuickOutcome::Declined)
                evaluations += GroupSize;
        }
        if (outcome == TQuickOutcome::Settled) {
            crossings.Record<GroupSize>(quick.Crossing);
            BlockCount += GroupSize;
            growth = quick.Growth;
            T0 = quick.T[GroupSize - 1];
            V = quick.V[GroupSize - 1] + Grid.Step;
            continue;
        }
        // Otherwise the guesses are taken over, or made one by one: for each
        // voltage the first member of the run (or of a run after it, see
        // HopRuns) at or above the predicted crossing, or T0 when that lies
        // below it. None is made where it would pass the ceiling, which the
        // scan never evaluates beyond, or lie out of reach; that voltage is
        // left to the sequential search.
        const bool evaluated = outcome == TQuickOutcome::Evaluated;
        group.Count = 0;
        for (int k = 0; evaluated && k < GroupSize; ++k) {
            group.V[k] = quick.V[k];
            group.Made[k] = true;
            group.First[k] = false;
            group.Trial[k] = quick.T[k];
            group.BeforeT[k] = quick.BeforeT[k];
            group.At[k].a = quick.a[k];
            group.At[k].e = quick.e[k];
            group.At[k].shunt = quick.shunt[k];
            group.At[k].model = quick.model[k];
            group.Count = k + 1;
        }
        for (double v = V; !evaluated && group.Count < room && v <= Grid.End; v = v + Grid.Step) {
            const int k = group.Count++;
            group.V[k] = v;
            group.Made[k] = false;
            if (crossings.Seen < 1)
                continue;
            const double predicted = PredictedCrossing(crossings.Latest(), weights[static_cast<std::size_t>(k + 1)]);
            double j = Ceiling((predicted - run.First) * reciprocalIncrement);
            if (!(j <= static_cast<double>(run.Steps))) [[unlikely]]
                HopRuns(predicted, run, reciprocalIncrement, beforeFirst, j);
            // The member and its predecessor, exact on the run; the first
            // member's predecessor ends the run before.
            double T = T0;
            bool made = true;
            group.First[k] = !(predicted > T0);
            if (!group.First[k]) {
                if (j >= 1) [[likely]] {
                    T = run.First + j * run.Increment;
                    group.BeforeT[k] = T - run.Increment;
                } else {
                    T = run.First;
                    group.BeforeT[k] = beforeFirst;
                    made = j == 0 && beforeFirst == beforeFirst;  // (a NaN where unknown)
                }
                made = made && j <= static_cast<double>(run.Steps);
            }
            group.Trial[k] = T;
            if (made && T <= SearchCeiling) {
                group.Made[k] = true;
                ComputeExponentArgument<PlainArithmetic>(Parameters, v, T, group.At[k]);
                ++evaluations;
            }
        }
        if (!evaluated)
            FinishGroup(group, Parameters, Saturation);

        // The group's voltages in order, each from its guess where that holds.
        for (int k = 0; k < group.Count; ++k) {
            V = group.V[k];
            const double T = group.Trial[k];
            const TModelTerms& at = group.At[k];
            bool settled = false;
            if (group.Made[k]) {
                const double d = T - at.model;
                if (d > -SearchTolerance && d < SearchTolerance) {
                    if (T == T0) {
                        const double slope = growth > 0 ? growth : SearchStep;
                        crossings.Record(T0 - (d + SearchTolerance) / slope * SearchStep);
                        settled = true;
                    } else if (T > T0 && !group.First[k]) {
                        // The predecessor lies at or after T0, both being members of one sequence.
                        const double beforeT = group.BeforeT[k];
                        double dBefore = PredecessorDifferenceBound(Parameters, Saturation, Photo, V, beforeT, at);
                        if (dBefore > -SearchTolerance) {
                            ++evaluations;
                            dBefore = beforeT - ComputeTerms(Parameters, Saturation, V, beforeT).model;
                        }
                        if (dBefore <= -SearchTolerance) {
                            growth = d - dBefore;
                            crossings.Record(beforeT + (T - beforeT) * ((-SearchTolerance - dBefore) / growth));
                            settled = true;
                        }
                    }
                }
            }
            if (settled) {
                append(V, T, at.model);
                T0 = T;
            } else {
                Trial = T0;
                Crossings = crossings;
                GrowthPerMember = growth;
                EvaluationCount = evaluations;
                Run = run;
                MonotoneSearch(V);
                append(V, Trial, Model);
                T0 = Trial;
                crossings = Crossings;
                growth = GrowthPerMember;
                evaluations = EvaluationCount;
                if (Run.First != run.First)
                    beforeFirst = NAN;
                run = Run;
                reciprocalIncrement = 1 / run.Increment;
            }
            if (!(T0 <= SearchCeiling)) {
                ended = true;  // the scan ran to the ceiling: nothing is searched any more
                break;
            }
        }
        V = V + Grid.Step;
    }
    Trial = first;
    Crossings = crossings;
    GrowthPerMember = growth;
    EvaluationCount = evaluations;
    Run = run;
}

// Records where d crossed −tolerance when the scan stopped at its first
// member T with d > −tolerance there: somewhere below T, placed by the last
// growth of d per member, so that the crossings stay smooth while the
// stopping member stands still.
void TFastSearch::RecordCrossingBelow(double T, double d)
{
    const double growth = GrowthPerMember > 0 ? GrowthPerMember : SearchStep;
    Crossings.Record(T - (d + SearchTolerance) / growth * SearchStep);
}

// The sequential search for one voltage. The guess comes from the last
// voltages' crossings; when it holds, the guessed member and its predecessor
// are all that is evaluated.
double TFastSearch::MonotoneSearch(double V)
{
    const double T0 = Trial;
    TMemberIndex index(T0);
    const auto lastMember = [&] { return index.Last(); };
    const auto memberAt = [&](double ahead) { return index.At(ahead); };
    struct TProbe {
        std::uint64_t k;
        double T, d, model;
    };
    const auto probeAt = [&](std::uint64_t k, double T) {
        ++EvaluationCount;
        const double model = ComputeTerms(Parameters, Saturation, V, T).model;
        return TProbe{k, T, T - model, model};
    };
    const auto probe = [&](std::uint64_t k) { return probeAt(k, MemberTrial(T0, k)); };
    const auto passes = [](const TProbe& p) { return p.d <= -SearchTolerance; };

    // Bracket the first member with d > −tolerance: lo passes, hi does not.
    bool haveLo = false, haveHi = false, inferredLo = false;
    TProbe lo{}, hi{};
    double slope = GrowthPerMember > 0 ? GrowthPerMember : SearchStep;
    const std::uint64_t guess =
        Crossings.Seen > 0 ? memberAt(Ceiling((PredictedCrossing(Crossings.Latest(), WeightsFor(Crossings.Seen)[1]) - T0) * MembersPerAmpere))
                          : 0;
    if (guess == 0) {
        const TProbe p = probe(0);
        (passes(p) ? lo : hi) = p;
        (passes(p) ? haveLo : haveHi) = true;
    } else {
        const double beforeT = MemberTrial(T0, guess - 1);
        const TProbe at = probeAt(guess, beforeT + SearchStep);  // the next member, by definition
        if (passes(at)) {
            lo = at;
            haveLo = true;
        } else if (at.d - MinTrialGrowth + MemberWobble + RoundOff * (2 * std::fabs(at.d) + SearchStep) <=
                   -SearchTolerance) {
            // From the predecessor to this member the exact trial − model grew
            // by at least the trial current's growth less the wobble, so the
            // predecessor's d, rounded, lies at or below −tolerance: it
            // passes without an evaluation.
            hi = at;
            lo = TProbe{guess - 1, beforeT, -SearchTolerance, 0};
            haveLo = haveHi = inferredLo = true;
        } else {
            const TProbe before = probeAt(guess - 1, beforeT);
            if (at.d > before.d)
                slope = at.d - before.d;
            if (passes(before)) {
                lo = before;
                haveLo = true;
            }
            hi = passes(before) ? at : before;
            haveHi = true;
        }
    }

    // Only a member that does not pass is known: walk down, aiming at the
    // crossing the slope predicts, at least doubling the reach after a miss.
    for (std::uint64_t reach = 1; !haveLo && hi.k > 0; reach *= 2) {
        const double predicted = (hi.d + SearchTolerance) / slope + 1;
        std::uint64_t step = reach;
        if (predicted > static_cast<double>(step))
            step = predicted < MaxReachAsDouble ? static_cast<std::uint64_t>(predicted) : MaxReach;
        const TProbe p = probe(hi.k > step ? hi.k - step : 0);
        if (p.d < hi.d)
            slope = (hi.d - p.d) / static_cast<double>(hi.k - p.k);
        if (passes(p)) {
            lo = p;
            haveLo = true;
        } else {
            hi = p;
        }
    }
    // Only a passing member is known: walk up the same way; if the last
    // member passes too, the scan runs to the ceiling.
    for (std::uint64_t reach = 1; !haveHi; reach *= 2) {
        if (index.LastKnown() && lo.k == lastMember()) {  // (last is known once a probe has been clamped to it)
            Model = lo.model;
            Trial = lo.T + SearchStep;
            Crossings.Seen = 0;
            return Model;
        }
        const double predicted = (-SearchTolerance - lo.d) / slope + 1;
        std::uint64_t step = reach;
        if (predicted > static_cast<double>(step))
            step = predicted < MaxReachAsDouble ? static_cast<std::uint64_t>(predicted) : MaxReach;
        const TProbe p = probe(memberAt(static_cast<double>(lo.k) + static_cast<double>(step)));
        if (p.d > lo.d)
            slope = (p.d - lo.d) / static_cast<double>(p.k - lo.k);
        if (passes(p)) {
            lo = p;
        } else {
            hi = p;
            haveHi = true;
        }
    }

    // Narrow the bracket to neighbours: interpolate where d crosses
    // −tolerance, and bisect whenever an interpolation did not halve it.
    bool bisectNext = false;
    while (haveLo && hi.k - lo.k > 1) {
        std::uint64_t k;
        if (bisectNext) {
            k = lo.k + (hi.k - lo.k) / 2;
        } else {
            const double fraction = (-SearchTolerance - lo.d) / (hi.d - lo.d);
            const double offset = std::ceil(fraction * static_cast<double>(hi.k - lo.k));
            k = lo.k + static_cast<std::uint64_t>(std::clamp(offset, 1.0, static_cast<double>(hi.k - lo.k - 1)));
        }
        const std::uint64_t width = hi.k - lo.k;
        const TProbe p = probe(k);
        (passes(p) ? lo : hi) = p;
        bisectNext = 2 * (hi.k - lo.k) > width;
    }
    if (inferredLo) {
        Crossings.Record(hi.T - (hi.d + SearchTolerance) / slope * SearchStep);
    } else if (haveLo) {
        if (hi.d > lo.d)
            GrowthPerMember = hi.d - lo.d;
        Crossings.Record(lo.T + (hi.T - lo.T) * ((-SearchTolerance - lo.d) / (hi.d - lo.d)));
    } else {
        RecordCrossingBelow(hi.T, hi.d);
    }

    if (hi.d < SearchTolerance) {
        Trial = hi.T;
        Model = hi.model;
        return Model;
    }
    // One step carried d across the whole window: the scan never stops.
    const TProbe end = hi.k == lastMember() ? hi : probe(lastMember());
    Model = end.model;
    Trial = end.T + SearchStep;
    Crossings.Seen = 0;
    return Model;
}
