#include "core/array_string.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Epsilon = std::numeric_limits<double>::epsilon();

// Makes the point at array voltage V (current I, dI/dV, d²V/dI² and
// d³V/dI³, NaN where unknown) the start of the string's next solve.
void Follow(TLastSolve& last, double V, double I, double dIdV, double curvature, double third)
{
    last.I = I;
    last.V = V;
    last.dIdV = dIdV;
    // d²I/dV² = −(d²V/dI²)·(dI/dV)³, d³I/dV³ = −V'''·I'⁴ + 3·V''²·I'⁵
    last.d2IdV2 = -curvature * dIdV * dIdV * dIdV;
    last.d3IdV3 = (-third + 3 * curvature * curvature * dIdV) * dIdV * dIdV * dIdV * dIdV;
}

}  // namespace

TValueSlope TStringPhysics::StringVoltage(TStringModel& string, double I) const
{
    double V = 0, slope = 0, curvature = 0, third = 0;
    for (const TStringSub& entry : string.Subs) {
        const TValueSlope v =
            Substrings.SubstringAt(Subs[static_cast<std::size_t>(entry.Sub)], EntriesOf(string, entry), I, false, string.Scale).V;
        V += entry.Count * v.Value;
        slope += entry.Count * v.Slope;
        curvature += entry.Count * v.Curvature;
        third += entry.Count * v.Third;
    }
    return {V, slope, curvature, third};
}

void TStringPhysics::PrepareString(TString& whole) const
{
    TStringModel& string = whole.Model;
    if (string.Ready)
        return;
    for (const TStringSub& entry : string.Subs) {
        Substrings.PrepareKnee(Subs[static_cast<std::size_t>(entry.Sub)], EntriesOf(string, entry), string.Scale);
    }
    const TValueSlope open = StringVoltage(string, 0.0);
    string.Voc = open.Value;
    // The open circuit is a point of the curve whose current is known,
    // where the search for the array's open circuit starts from.
    if (open.Slope < 0)
        Remember(whole, open.Value, {0.0, open.Slope, open.Curvature, open.Third});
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
        if (Bypass == TBypassKind::Clamp && knee.Slope < 0)
            Remember(whole, knee.Value, {I, knee.Slope, knee.Curvature, knee.Third});
    }
    string.Ready = true;
}

TStringPoint TStringPhysics::StringCurrent(TString& string, double V) const
{
    if (const auto found = string.Solved.Points.find(V); found != string.Solved.Points.end())
        return found->second;
    const TStringSolution solution = SolveString(string.Model, string.Solved, V);
    return Remember(string, V, solution);
}

TStringSolution TStringPhysics::SolveString(TStringModel& string, const TSolvedPoints& solved, double V) const
{
    const std::map<double, TStringPoint>& points = solved.Points;
    double guess = string.Scale / 2;
    const auto above = points.upper_bound(V);
    if (const auto seeded = solved.Seed.find(V); seeded != solved.Seed.end()) {
        // The string this one replaced, at this voltage, moved by as
        // much as the last point solved has moved from it.
        guess = seeded->second.I;
        if (const auto last = solved.Seed.find(string.Last.V); last != solved.Seed.end() && std::isfinite(string.Last.I))
            guess += string.Last.I - last->second.I;
    } else if (above != points.end() && above != points.begin() &&
        !(string.Last.V >= std::prev(above)->first && string.Last.V <= above->first)) {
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
    } else if (std::isfinite(string.Last.I) && std::isfinite(string.Last.dIdV)) {
        // The last point's Taylor polynomial, to second order where the
        // string's bend is known, to third while that term is still
        // well below the second (far off, it would do more harm).
        const double dV = V - string.Last.V;
        guess = string.Last.I + dV * string.Last.dIdV;
        const double second = dV * dV * string.Last.d2IdV2 / 2, third = dV * dV * dV * string.Last.d3IdV3 / 6;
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
        if (Bypass != TBypassKind::Clamp)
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
    // root, carried to the root along the bend while that changes it
    // little; evaluated again where a kink lies between them, the slope is
    // not known, or the bend would change it much (next to a cell that
    // blocks, the slope changes by itself within a step).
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
    // currents (a cell that blocks, a clamp's knee), no current in double
    // precision reaches V: the string stays at the edge for a range of
    // voltages, flat, and the leap's secant is its slope. The slope at one
    // end of the leap says nothing of that.
    const double width = bracket.Hi - bracket.Lo;
    if (width <= 16 * Epsilon * std::max({std::abs(bracket.Lo), std::abs(bracket.Hi), string.Scale})) {
        const double secant = (bracket.ValueHi - bracket.ValueLo) / width;
        if (secant < 0 && !(2 * std::abs(slope) >= std::abs(secant))) {
            slope = secant;
            curvature = third = NaN;
        }
    }
    Follow(string.Last, V, I, 1 / slope, curvature, third);
    return {I, slope, curvature, third};
}

TStringPoint TStringPhysics::Remember(TString& string, double V, const TStringSolution& solution)
{
    const double dIdV = 1 / solution.Slope;
    // d²I/dV² = −(d²V/dI²)·(dI/dV)³
    const TStringPoint point{solution.I, dIdV, -solution.Curvature * dIdV * dIdV * dIdV};
    string.Solved.Points.emplace(V, point);
    Follow(string.Model.Last, V, solution.I, point.dIdV, solution.Curvature, solution.Third);
    return point;
}

