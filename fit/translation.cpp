#include "fit/translation.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "fit/curve.h"
#include "fit/double_double.h"

namespace {

using DD = TDoubleDouble;

DD Exact(double x) { return DD{x}; }
DD Difference(double a, double b) { return TwoSum(a, -b); }

// The points' indices in order of voltage, the measured order kept among
// equal voltages.
std::vector<std::size_t> VoltageOrder(std::span<const TCurvePoint> points)
{
    std::vector<std::size_t> order(points.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return points[a].V < points[b].V; });
    return order;
}

// y at x on the straight line through (x0, y0) and (x1, y1), x0 ≠ x1, in
// double-double: y0 + (x − x0)·(y1 − y0)/(x1 − x0).
double LinearAt(double x, double x0, double y0, double x1, double y1)
{
    return Rounded(Exact(y0) + Difference(x, x0) * Difference(y1, y0) / Difference(x1, x0));
}

// ln(a/b) for a, b > 0: within an ulp of the logarithm (the quotient's
// rounding carried to first order; log1p near 1, where the difference is
// exact).
double LogRatio(double a, double b)
{
    const DD q = Exact(a) / Exact(b);
    if (q.Hi > 0.5 && q.Hi < 2) {
        const DD t = (Exact(a) - Exact(b)) / Exact(b);
        return std::log1p(t.Hi) + t.Lo / (1 + t.Hi);
    }
    return std::log(q.Hi) + q.Lo / q.Hi;
}

std::string Number(double x) { return MessageNumber(x); }

void CheckCondition(TOperatingCondition c, const char* which)
{
    if (!(std::isfinite(c.G) && c.G > 0))
        throw ETranslationError(TTranslationProblem::BadCondition, "G",
                                std::string("the irradiance G") + which + " must be a number above 0 W/m², not " +
                                    Number(c.G));
    if (!(std::isfinite(c.Tc) && c.Tc > -ZeroCelsius))
        throw ETranslationError(TTranslationProblem::BadCondition, "Tc",
                                std::string("the cell temperature Tc") + which +
                                    " must be a number above −273.15 °C, not " + Number(c.Tc));
}

struct TCoefficientField {
    std::string_view Name;
    double TTranslationCoefficients::*Field;
    std::string_view Unit;
};

}  // namespace

std::string_view ProcedureName(TTranslationProcedure procedure)
{
    switch (procedure) {
    case TTranslationProcedure::One: return "1";
    case TTranslationProcedure::Two2009: return "2";
    case TTranslationProcedure::Two2021: return "2021";
    case TTranslationProcedure::Four: return "4";
    }
    return "?";
}

namespace {

std::vector<TCoefficientField> NeededFields(TTranslationProcedure procedure)
{
    using C = TTranslationCoefficients;
    switch (procedure) {
    case TTranslationProcedure::One:
        return {{"alpha", &C::Alpha, "A/K"}, {"beta", &C::Beta, "V/K"}, {"Rs", &C::Rs, "Ω"}, {"kappa", &C::Kappa, "Ω/K"}};
    case TTranslationProcedure::Two2009:
        return {{"alpha", &C::AlphaRelative, "1/K"}, {"beta", &C::BetaRelative, "1/K"}, {"Rs", &C::Rs, "Ω"},
                {"kappa", &C::Kappa, "Ω/K"}, {"a", &C::A, ""}};
    case TTranslationProcedure::Two2021:
        return {{"alpha", &C::AlphaRelative, "1/K"}, {"beta", &C::BetaRelative, "1/K"}, {"Rs", &C::Rs, "Ω"},
                {"kappa", &C::Kappa, "Ω/K"}, {"B1", &C::B1, ""}, {"B2", &C::B2, ""}};
    case TTranslationProcedure::Four:
        return {{"alpha", &C::Alpha, "A/K"}, {"Rs", &C::Rs, "Ω"}, {"Ns", &C::Ns, ""}, {"epsilon", &C::Epsilon, "V"}};
    }
    return {};
}

bool Relative(TTranslationProcedure procedure)
{
    return procedure == TTranslationProcedure::Two2009 || procedure == TTranslationProcedure::Two2021;
}

}  // namespace

std::vector<std::string_view> NeededCoefficients(TTranslationProcedure procedure)
{
    std::vector<std::string_view> names;
    for (const auto& f : NeededFields(procedure))
        names.push_back(f.Name);
    return names;
}

void CheckCoefficients(TTranslationProcedure procedure, const TTranslationCoefficients& coefficients)
{
    const std::string which = "procedure " + std::string(ProcedureName(procedure));
    for (const auto& f : NeededFields(procedure)) {
        const double x = coefficients.*f.Field;
        const std::string name(f.Name);
        if (std::isnan(x)) {
            std::string message = which + " needs the coefficient " + name;
            if (!f.Unit.empty())
                message += " (" + std::string(f.Unit) + ")";
            if (f.Name == "alpha" || f.Name == "beta")
                message += Relative(procedure) ? ", relative, in %/K" : ", absolute";
            throw ETranslationError(TTranslationProblem::MissingCoefficient, name, message);
        }
        if (!std::isfinite(x))
            throw ETranslationError(TTranslationProblem::BadCoefficient, name,
                                    "the coefficient " + name + " must be a finite number, not " + Number(x));
        if (f.Name == "Ns" && !(x >= 1 && x == std::floor(x)))
            throw ETranslationError(TTranslationProblem::BadCoefficient, name,
                                    "Ns, the cells in series, must be a whole number of at least 1, not " + Number(x));
        if (f.Name == "epsilon" && !(x > 0))
            throw ETranslationError(TTranslationProblem::BadCoefficient, name,
                                    "epsilon must be above 0 V, not " + Number(x));
    }
}

double ShortCircuitCurrent(std::span<const TCurvePoint> points)
{
    const auto order = VoltageOrder(points);
    for (std::size_t k = 0; k < order.size(); ++k) {
        const TCurvePoint& p = points[order[k]];
        if (p.V == 0)
            return p.I;
        if (p.V > 0) {
            if (k == 0)
                break;
            const TCurvePoint& q = points[order[k - 1]];
            return LinearAt(0, q.V, q.I, p.V, p.I);
        }
    }
    const double nearest = points.empty() ? 0 : points[order.front()].V;
    throw ETranslationError(TTranslationProblem::NoShortCircuit, "",
                            points.empty() || nearest > 0
                                ? "the curve does not reach 0 V (its lowest voltage is " + Number(nearest) +
                                      " V): its short-circuit current would be a guess"
                                : "the curve does not reach 0 V (its highest voltage is " +
                                      Number(points[order.back()].V) + " V): its short-circuit current would be a guess");
}

double OpenCircuitVoltage(std::span<const TCurvePoint> points)
{
    const auto order = VoltageOrder(points);
    for (std::size_t k = 0; k < order.size(); ++k) {
        const TCurvePoint& p = points[order[k]];
        if (p.I == 0)
            return p.V;
        if (p.I < 0) {
            if (k == 0)
                break;
            const TCurvePoint& q = points[order[k - 1]];
            return LinearAt(0, q.I, q.V, p.I, p.V);
        }
    }
    throw ETranslationError(TTranslationProblem::NoOpenCircuit, "",
                            "the curve does not reach 0 A: its open-circuit voltage would be a guess");
}

void CheckConditionedCurve(const TConditionedCurve& curve)
{
    if (curve.Points.size() < 2)
        throw ETranslationError(TTranslationProblem::TooFewPoints, "",
                                "a curve needs at least 2 points, this one has " + std::to_string(curve.Points.size()));
    for (std::size_t k = 0; k < curve.Points.size(); ++k)
        if (!std::isfinite(curve.Points[k].V) || !std::isfinite(curve.Points[k].I))
            throw ETranslationError(TTranslationProblem::NotFinite, "",
                                    "point " + std::to_string(k + 1) + " is not a pair of finite numbers", k + 1);
    CheckCondition(curve.Condition, "");
}

TCurveEnds CurveEnds(TTranslationProcedure procedure, std::span<const TCurvePoint> points)
{
    TCurveEnds ends;
    if (procedure == TTranslationProcedure::One || procedure == TTranslationProcedure::Four)
        ends.Isc = ShortCircuitCurrent(points);
    else
        ends.Voc = OpenCircuitVoltage(points);
    return ends;
}

std::vector<TCurvePoint> TranslatePoints(std::span<const TCurvePoint> points, TOperatingCondition from,
                                         TOperatingCondition to, TTranslationProcedure procedure,
                                         const TTranslationCoefficients& c, TCurveEnds ends)
{
    CheckCondition(from, " of the measured curve");
    CheckCondition(to, " of the target");
    CheckCoefficients(procedure, c);
    const bool needsVoc = procedure == TTranslationProcedure::Two2009 || procedure == TTranslationProcedure::Two2021;
    if (!std::isfinite(needsVoc ? ends.Voc : ends.Isc))
        throw ETranslationError(needsVoc ? TTranslationProblem::NoOpenCircuit : TTranslationProblem::NoShortCircuit, "",
                                needsVoc ? "procedure 2 needs the curve's open-circuit voltage"
                                         : "the procedure needs the curve's short-circuit current");

    const DD dT = Difference(to.Tc, from.Tc);
    std::vector<TCurvePoint> out(points.size());
    switch (procedure) {
    case TTranslationProcedure::One: {
        // I2 − I1 is the same for every point.
        const DD dI = Exact(ends.Isc) * (Difference(to.G, from.G) / Exact(from.G)) + Exact(c.Alpha) * dT;
        const DD shift = Exact(c.Beta) * dT - Exact(c.Rs) * dI;
        const DD kappaDT = Exact(c.Kappa) * dT;
        for (std::size_t k = 0; k < points.size(); ++k) {
            const DD I2 = Exact(points[k].I) + dI;
            out[k] = {Rounded(Exact(points[k].V) + shift - kappaDT * I2), Rounded(I2)};
        }
        break;
    }
    case TTranslationProcedure::Two2009:
    case TTranslationProcedure::Two2021: {
        const DD factor = (Exact(1) + Exact(c.AlphaRelative) * dT) * (Exact(to.G) / Exact(from.G));
        const double L = LogRatio(to.G, from.G);
        DD irradianceTerm;
        if (procedure == TTranslationProcedure::Two2009) {
            irradianceTerm = Exact(c.A) * Exact(L);
        } else {
            const double L1 = LogRatio(ReferenceIrradiance, from.G);
            const double L2 = LogRatio(ReferenceIrradiance, to.G);
            const DD f1 = Exact(1) + Exact(c.B1) * Exact(L1) + Exact(c.B2) * Exact(L1) * Exact(L1);
            const DD f2 = Exact(1) + Exact(c.B1) * Exact(L2) + Exact(c.B2) * Exact(L2) * Exact(L2);
            if (!(f1.Hi > 0) || !(f2.Hi > 0))
                throw ETranslationError(
                    TTranslationProblem::BadCoefficient, "B1",
                    "B1 and B2 give no open-circuit voltage at " + Number(f1.Hi > 0 ? to.G : from.G) +
                        " W/m² (1 + B1·ln(1000/G) + B2·ln²(1000/G) is not above 0 there)");
            irradianceTerm = Exact(L) * (Exact(c.B1) + Exact(c.B2) * (TwoSum(L1, L2))) / f2;
        }
        const DD shift = Exact(ends.Voc) * (Exact(c.BetaRelative) * dT + irradianceTerm);
        const DD kappaDT = Exact(c.Kappa) * dT;
        for (std::size_t k = 0; k < points.size(); ++k) {
            const DD I1 = Exact(points[k].I);
            const DD I2 = I1 * factor;
            out[k] = {Rounded(Exact(points[k].V) + shift - Exact(c.Rs) * (I2 - I1) - kappaDT * I2), Rounded(I2)};
        }
        break;
    }
    case TTranslationProcedure::Four: {
        const DD dI = Exact(ends.Isc) * (Difference(to.G, from.G) / Exact(from.G));
        const DD Vshift = -(Exact(c.Rs) * dI);
        const DD Iadd = Exact(c.Alpha) * dT;
        const DD ratio = dT / TwoSum(from.Tc, ZeroCelsius);
        const DD bandgap = Exact(c.Epsilon) * Exact(c.Ns);
        for (std::size_t k = 0; k < points.size(); ++k) {
            const DD Vp = Exact(points[k].V) + Vshift;
            const DD Ip = Exact(points[k].I) + dI;
            out[k] = {Rounded(Vp + ratio * (Vp - bandgap)), Rounded(Ip + Iadd)};
        }
        break;
    }
    }
    return out;
}

TConditionedCurve TranslateCurve(const TConditionedCurve& curve, TOperatingCondition to,
                                 TTranslationProcedure procedure, const TTranslationCoefficients& coefficients)
{
    CheckConditionedCurve(curve);
    CheckCondition(to, " of the target");
    CheckCoefficients(procedure, coefficients);
    const TCurveEnds ends = CurveEnds(procedure, curve.Points);
    return {TranslatePoints(curve.Points, curve.Condition, to, procedure, coefficients, ends), to};
}

TInterpolatedCurve InterpolateCurves(const TConditionedCurve& curve1, const TConditionedCurve& curve2, double factor)
{
    CheckConditionedCurve(curve1);
    CheckConditionedCurve(curve2);
    if (!std::isfinite(factor))
        throw ETranslationError(TTranslationProblem::BadCoefficient, "factor",
                                "the interpolation factor must be a finite number, not " + Number(factor));
    const double Isc1 = ShortCircuitCurrent(curve1.Points);
    const double Isc2 = ShortCircuitCurrent(curve2.Points);
    const DD offset = Difference(Isc2, Isc1);
    const DD a = Exact(factor);

    // Curve 2 in order of voltage: its current falls along it; each current
    // is looked up on the first segment (from short circuit) that spans it.
    const auto order = VoltageOrder(curve2.Points);
    std::vector<TCurvePoint> c2(order.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        c2[k] = curve2.Points[order[k]];

    TInterpolatedCurve result;
    const TOperatingCondition& g1 = curve1.Condition;
    const TOperatingCondition& g2 = curve2.Condition;
    result.Curve.Condition = {Rounded(Exact(g1.G) + a * Difference(g2.G, g1.G)),
                              Rounded(Exact(g1.Tc) + a * Difference(g2.Tc, g1.Tc))};
    if (!(result.Curve.Condition.G > 0) || !(result.Curve.Condition.Tc > -ZeroCelsius))
        throw ETranslationError(TTranslationProblem::BadCoefficient, "factor",
                                "the factor " + Number(factor) + " extrapolates to " + Number(result.Curve.Condition.G) +
                                    " W/m² and " + Number(result.Curve.Condition.Tc) + " °C, not a condition");
    for (const TCurvePoint& p : curve1.Points) {
        const DD I2 = Exact(p.I) + offset;
        bool paired = false;
        DD V2;
        for (std::size_t k = 0; k + 1 < c2.size() && !paired; ++k) {
            const TCurvePoint& u = c2[k];
            const TCurvePoint& w = c2[k + 1];
            const DD du = I2 - Exact(u.I), dw = I2 - Exact(w.I);
            if (du.Hi == 0) {
                V2 = Exact(u.V);
                paired = true;
            } else if (dw.Hi == 0) {
                V2 = Exact(w.V);
                paired = true;
            } else if ((du.Hi > 0) != (dw.Hi > 0)) {
                V2 = Exact(u.V) + du * Difference(w.V, u.V) / Difference(w.I, u.I);
                paired = true;
            }
        }
        if (!paired) {
            ++result.Unpaired;
            continue;
        }
        const DD V1 = Exact(p.V);
        result.Curve.Points.push_back({Rounded(V1 + a * (V2 - V1)), Rounded(Exact(p.I) + a * offset)});
    }
    if (result.Curve.Points.empty())
        throw ETranslationError(TTranslationProblem::NoOverlap, "",
                                "the two curves do not overlap in current: no point of the first (Isc " +
                                    Number(Isc1) + " A) pairs with the second (Isc " + Number(Isc2) + " A)");
    return result;
}

TCurveFigures CurveFigures(std::span<const TCurvePoint> points)
{
    if (points.size() < 2)
        throw ETranslationError(TTranslationProblem::TooFewPoints, "",
                                "a curve needs at least 2 points, this one has " + std::to_string(points.size()));
    TCurveFigures f{NotGiven, NotGiven, NotGiven, NotGiven, NotGiven};
    try {
        f.Isc = ShortCircuitCurrent(points);
    } catch (const ETranslationError&) {
    }
    try {
        f.Voc = OpenCircuitVoltage(points);
    } catch (const ETranslationError&) {
    }
    const auto order = VoltageOrder(points);
    std::size_t best = 0;
    for (std::size_t k = 1; k < order.size(); ++k)
        if (points[order[k]].V * points[order[k]].I > points[order[best]].V * points[order[best]].I)
            best = k;
    const TCurvePoint& m = points[order[best]];
    f.Pmax = m.V * m.I;
    f.Vmp = m.V;
    if (best > 0 && best + 1 < order.size()) {
        // The vertex of the parabola P(V) through the three points, kept
        // between the neighbours (it always is, for a true maximum).
        const TCurvePoint& l = points[order[best - 1]];
        const TCurvePoint& r = points[order[best + 1]];
        const double x0 = l.V, x1 = m.V, x2 = r.V;
        const double y0 = l.V * l.I, y1 = f.Pmax, y2 = r.V * r.I;
        const double d01 = (y1 - y0) / (x1 - x0), d12 = (y2 - y1) / (x2 - x1);
        const double curvature = (d12 - d01) / (x2 - x0);
        if (x0 < x1 && x1 < x2 && curvature < 0) {
            const double v = std::clamp(0.5 * (x0 + x1) - d01 / (2 * curvature), x0, x2);
            const double p = y1 + (v - x1) * (d01 + curvature * (v - x0));
            if (p > f.Pmax) {
                f.Pmax = p;
                f.Vmp = v;
            }
        }
    }
    f.Imp = f.Vmp != 0 ? f.Pmax / f.Vmp : m.I;
    return f;
}
