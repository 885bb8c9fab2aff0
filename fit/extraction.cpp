// Input checks and the classic simple extraction of the five parameters.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "core/exact.h"
#include "fit/curve.h"

namespace {

// The short-circuit region: |V| at most this share of the highest voltage.
constexpr double ShortCircuitShare = 0.1;
// A curve is past the knee where the current has fallen below this share of
// the short-circuit current; the maximum-power point lies well above it.
constexpr double KneeShare = 0.5;
// A short-circuit current below this share of the current's range is
// taken for a dark curve.
constexpr double LeastPhotocurrentShare = 0.01;
// The largest fall of the current with rising voltage that is still taken
// for measurement noise, as a share of the current's range.
constexpr double NoiseFallShare = 0.1;
// Points around open circuit that give its slope.
constexpr std::size_t OpenCircuitPoints = 4;
// The exponential part: diode current at least this share of Isc, so that
// noise of a fraction of a percent of Isc moves its logarithm little.
constexpr double ExponentialShare = 0.05;
// A shunt too weak to show in the short-circuit slope is started this many
// times Voc/Isc: far above anything that matters, still finite.
constexpr double WeakShuntFactor = 1e6;
// Bounds of the ideality factor start: the exponential fit of a noisy or
// strongly resistive curve can give any slope.
constexpr double LeastIdeality = 0.5;
constexpr double GreatestIdeality = 4.0;
constexpr double DefaultIdeality = 1.5;
// The largest exponent q·V/(n·k·T) a start may need, well inside exp's range.
constexpr double GreatestExponent = 600;
// The least series resistance start, as a share of Roc.
constexpr double LeastSeriesShare = 1e-3;

struct TLine {
    double Intercept;
    double Slope;
    double MeanX, MeanY;  // the centre the line passes through
};

// Least-squares line y = Intercept + Slope·x; Slope is 0 when all x agree.
TLine FitLine(const std::vector<double>& x, const std::vector<double>& y)
{
    const double count = static_cast<double>(x.size());
    double meanX = 0, meanY = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        meanX += x[i];
        meanY += y[i];
    }
    meanX /= count;
    meanY /= count;
    double sxy = 0, sxx = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sxy += (x[i] - meanX) * (y[i] - meanY);
        sxx += (x[i] - meanX) * (x[i] - meanX);
    }
    const double slope = sxx > 0 ? sxy / sxx : 0.0;
    return {meanY - slope * meanX, slope, meanX, meanY};
}

std::vector<TIVPoint> ShortCircuitRegion(const std::vector<TIVPoint>& sorted)
{
    const double limit = ShortCircuitShare * sorted.back().V;
    std::vector<TIVPoint> region;
    for (const TIVPoint& p : sorted)
        if (std::fabs(p.V) <= limit)
            region.push_back(p);
    return region;
}

struct TOpenCircuit {
    double Voc;  // V
    double Roc;  // Ω, dV/dI at open circuit
};

// Voc and the slope there from a parabola V(I) through the four points
// around the zero crossing of the current (or the last four of a curve
// that stops short of it): close enough to give the tangent, not the
// secant of a curved stretch.
TOpenCircuit OpenCircuit(const std::vector<TIVPoint>& sorted)
{
    std::size_t crossing = sorted.size();  // first point with I >= 0
    for (std::size_t k = 0; k < sorted.size(); ++k)
        if (sorted[k].I >= 0) {
            crossing = k;
            break;
        }
    const std::size_t first = std::min(crossing >= 2 ? crossing - 2 : 0, sorted.size() - OpenCircuitPoints);
    std::vector<double> v, i;
    for (std::size_t k = first; k < first + OpenCircuitPoints; ++k) {
        v.push_back(sorted[k].V);
        i.push_back(sorted[k].I);
    }
    // In units of the currents' spread, so the three columns are alike in size.
    const double spread = std::max(std::fabs(i.front()), std::fabs(i.back()));
    Eigen::Matrix<double, OpenCircuitPoints, 3> powers;
    Eigen::Matrix<double, OpenCircuitPoints, 1> voltages;
    for (int k = 0; k < static_cast<int>(OpenCircuitPoints); ++k) {
        const double x = i[static_cast<std::size_t>(k)] / spread;
        powers(k, 0) = 1;
        powers(k, 1) = x;
        powers(k, 2) = x * x;
        voltages[k] = v[static_cast<std::size_t>(k)];
    }
    const Eigen::Vector3d c = powers.colPivHouseholderQr().solve(voltages);
    if (std::isfinite(c[1]) && c[1] > 0)
        return {c[0], c[1] / spread};
    const TLine line = FitLine(i, v);  // points with equal currents: no parabola
    return {line.Intercept, line.Slope};
}

struct TExponentialPart {
    double n;
    double Saturation;  // A, Jo·S
};

// n and Jo·S from the straight line through ln Id against V − Rs·I, where
// the diode current Id = I + Iph − (V − Rs·I)/Rsh stands clear of the noise
// and the current is at most Isc, so that an error in Rs shifts V − Rs·I
// little. A curve without such a part gets a typical n and the Jo·S that
// puts Voc where it is.
TExponentialPart FitExponentialPart(const std::vector<TIVPoint>& sorted, double Isc, double Rs, double Rsh,
                                    double thermalVoltage, double Voc)
{
    const double photo = Isc * (1 + Rs / Rsh);
    std::vector<double> junction, diode;
    for (const TIVPoint& p : sorted) {
        junction.push_back(p.V - Rs * p.I);
        diode.push_back(p.I + photo - junction.back() / Rsh);
    }
    std::vector<double> vd, logDiode;
    for (std::size_t k = 0; k < diode.size(); ++k)
        if (diode[k] >= ExponentialShare * Isc && sorted[k].I <= Isc) {
            vd.push_back(junction[k]);
            logDiode.push_back(std::log(diode[k]));
        }
    const TLine line = vd.size() >= 2 ? FitLine(vd, logDiode) : TLine{0, 0, 0, 0};
    if (line.Slope > 0) {
        // At least the n that keeps the exponential in range: a curve whose
        // voltages are thousands of kT/q (T far too low) is started where
        // the model can follow it, not at Jo = 0.
        const double n = std::max(std::clamp(1.0 / (line.Slope * thermalVoltage), LeastIdeality, GreatestIdeality),
                                  std::fabs(line.MeanX) / (GreatestExponent * thermalVoltage));
        // Through the centre of the exponential points with the chosen n.
        return {n, std::exp(line.MeanY - line.MeanX / (n * thermalVoltage))};
    }
    const double n = std::max(DefaultIdeality, std::fabs(Voc) / (GreatestExponent * thermalVoltage));
    return {n, photo / std::expm1(Voc / (n * thermalVoltage))};
}

bool Positive(double x) { return std::isfinite(x) && x > 0; }

}  // namespace

std::string MessageNumber(double x)
{
    // Words, not the C library's "-nan" and "inf"; and no sign on a zero.
    if (std::isnan(x))
        return "not a number";
    if (std::isinf(x))
        return x > 0 ? "infinity" : "minus infinity";
    if (x == 0)
        return "0";
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", x);
    return text;
}

void CheckCellConditions(const TFitConditions& conditions)
{
    if (!Positive(conditions.S))
        throw EFitError(TFitProblem::BadArea, 0, "the cell area must be a positive number of cm², not " + MessageNumber(conditions.S));
    if (!Positive(conditions.T))
        throw EFitError(TFitProblem::BadTemperature, 0, "the cell temperature must be a positive number of kelvin, not " +
                        MessageNumber(conditions.T));
    const double thermalVoltage = BoltzmannConstant * conditions.T / ElementaryCharge;
    if (!(thermalVoltage >= ExactVerifiedLow && thermalVoltage <= ExactVerifiedHigh))
        throw EFitError(TFitProblem::BadTemperature, 0,
                        "at T = " + MessageNumber(conditions.T) + " K the thermal voltage kT/q is " +
                            MessageNumber(thermalVoltage) + " V, outside " + MessageNumber(ExactVerifiedLow) +
                            " to " + MessageNumber(ExactVerifiedHigh) +
                            " V, the range in which the exact model is verified; T is in kelvin");
}

TPreparedCurve PrepareCurve(std::span<const TIVPoint> points)
{
    if (points.size() < static_cast<std::size_t>(FitMinimumPoints))
        throw EFitError(TFitProblem::TooFewPoints, static_cast<long long>(points.size()), "a fit needs at least " + std::to_string(FitMinimumPoints) + " points; " +
                        std::to_string(points.size()) + " were given");
    for (std::size_t i = 0; i < points.size(); ++i)
        if (!std::isfinite(points[i].V) || !std::isfinite(points[i].I)) {
            const auto shown = [](double x, const char* unit) {
                return std::isfinite(x) ? MessageNumber(x) + " " + unit : MessageNumber(x);
            };
            throw EFitError(TFitProblem::NotFinite, static_cast<long long>(i + 1),
                            "point " + std::to_string(i + 1) + " is not a pair of finite numbers (V is " +
                                shown(points[i].V, "V") + ", I is " + shown(points[i].I, "A") + ")");
        }

    TPreparedCurve curve;
    curve.Points.assign(points.begin(), points.end());
    std::stable_sort(curve.Points.begin(), curve.Points.end(),
                     [](const TIVPoint& a, const TIVPoint& b) { return a.V < b.V; });
    const std::vector<TIVPoint>& sorted = curve.Points;

    // A diode's current rises with the voltage; noise may make it dip a little.
    double lowest = sorted.front().I, highest = lowest, runningMax = lowest, largestFall = 0;
    for (const TIVPoint& p : sorted) {
        lowest = std::min(lowest, p.I);
        highest = std::max(highest, p.I);
        runningMax = std::max(runningMax, p.I);
        largestFall = std::max(largestFall, runningMax - p.I);
    }
    const double range = highest - lowest;
    if (!std::isfinite(range) || !std::isfinite(largestFall))
        throw EFitError(TFitProblem::OutsideModel, 0, "the currents span more than the number range (from " +
                        MessageNumber(lowest) + " A to " + MessageNumber(highest) + " A)");
    if (!(range > 0) || largestFall > NoiseFallShare * range)
        throw EFitError(TFitProblem::NotADiode, 0, "the current does not rise with the voltage as a diode's does: it falls by " +
                        MessageNumber(largestFall) + " A of a range of " + MessageNumber(range) +
                        " A (in load convention the current is negative while the cell delivers power)");

    const double highestV = sorted.back().V;
    if (!(highestV > 0))
        throw EFitError(TFitProblem::NoShortCircuit, 0,
                        "no point near short circuit: the voltages must rise from near 0 V towards open circuit; "
                        "the highest is " + MessageNumber(highestV) + " V");
    std::vector<TIVPoint> shortCircuit = ShortCircuitRegion(sorted);
    curve.NearShortCircuit = !shortCircuit.empty();
    if (curve.NearShortCircuit) {
        // A sparse curve has one point there: the next one up gives the slope.
        if (shortCircuit.size() == 1)
            shortCircuit.assign(sorted.begin(), sorted.begin() + 2);
        std::vector<double> v, i;
        for (const TIVPoint& p : shortCircuit) {
            v.push_back(p.V);
            i.push_back(p.I);
        }
        const TLine shunt = FitLine(v, i);
        curve.Isc = -shunt.Intercept;
        curve.ShuntSlope = shunt.Slope;
    } else {
        // Far from 0 V a line through the first points would carry their
        // noise all the way there: the first points' mean current stands in
        // for Isc in the checks below, and the fit extrapolates.
        const std::size_t count = std::min<std::size_t>(3, sorted.size());
        double sum = 0;
        for (std::size_t k = 0; k < count; ++k)
            sum += sorted[k].I;
        curve.Isc = -sum / static_cast<double>(count);
        curve.ShuntSlope = 0;
    }
    if (!std::isfinite(curve.Isc) || !std::isfinite(curve.ShuntSlope))
        throw EFitError(TFitProblem::OutsideModel, 0,
                        "the short-circuit current or the slope there, read off the points near 0 V, exceeds the "
                        "number range");
    if (!(curve.Isc > LeastPhotocurrentShare * range))
        throw EFitError(TFitProblem::NoPhotocurrent, 0, "no photocurrent: the current at " +
                        (curve.NearShortCircuit ? std::string("0 V") : "the lowest voltage, " + MessageNumber(sorted.front().V) + " V,") +
                        " is " + MessageNumber(-curve.Isc) +
                        " A, not clearly negative (in load convention the current is negative while the "
                        "cell delivers power)");

    // The curve's own scales before the exact model would refuse parameters
    // the user never typed.
    if (!(curve.Isc >= ExactVerifiedLow && curve.Isc <= ExactVerifiedHigh))
        throw EFitError(TFitProblem::OutsideModel, 0,
                        "the short-circuit current read off the curve, " + MessageNumber(curve.Isc) +
                            " A, lies outside " + MessageNumber(ExactVerifiedLow) + " to " +
                            MessageNumber(ExactVerifiedHigh) +
                            " A, the range in which the exact model is verified (the currents must be in A)");
    if (!(highestV >= ExactVerifiedLow && highestV <= ExactVerifiedHigh))
        throw EFitError(TFitProblem::OutsideModel, 0,
                        "the highest voltage, " + MessageNumber(highestV) + " V, lies outside " +
                            MessageNumber(ExactVerifiedLow) + " to " + MessageNumber(ExactVerifiedHigh) +
                            " V, the range in which the exact model is verified (the voltages must be in V)");

    const double kneeCurrent = -KneeShare * curve.Isc;
    const auto pastKnee =
        std::count_if(sorted.begin(), sorted.end(), [&](const TIVPoint& p) { return p.I >= kneeCurrent; });
    if (pastKnee < 2)
        throw EFitError(TFitProblem::NoKnee, 0, "the curve stops before the knee: at least 2 points are needed where the current has "
                        "risen to half the short-circuit current (" +
                        MessageNumber(kneeCurrent) + " A); at the highest voltage, " + MessageNumber(highestV) +
                        " V, it is " + MessageNumber(sorted.back().I) + " A");
    return curve;
}

TCellParameters ExtractParameters(const TPreparedCurve& curve, const TFitConditions& conditions)
{
    const std::vector<TIVPoint>& sorted = curve.Points;
    const double Isc = curve.Isc;
    const double thermalVoltage = BoltzmannConstant * conditions.T / ElementaryCharge;  // V, k·T/q

    const TOpenCircuit open = OpenCircuit(sorted);
    double Rsh = curve.ShuntSlope > 0 ? 1.0 / curve.ShuntSlope : INFINITY;
    Rsh = std::min(Rsh, WeakShuntFactor * std::max(open.Voc, thermalVoltage) / Isc);

    // At open circuit dV/dI = Rs + 1/(Id/(n·Vt) + 1/Rsh) with the diode
    // current Id = Isc·(1 + Rs/Rsh) − Voc/Rsh, and n follows from the
    // exponential part once Rs is known. Rs is where both agree. Iterating
    // the two in turn runs away from that point on resistive curves, so it
    // is bisected on [0, Roc].
    const auto exponentialAt = [&](double Rs) {
        return FitExponentialPart(sorted, Isc, Rs, Rsh, thermalVoltage, open.Voc);
    };
    const auto mismatch = [&](double Rs) {
        const double diode = std::max(Isc * (1 + Rs / Rsh) - open.Voc / Rsh, 0.0);
        return Rs + 1.0 / (diode / (exponentialAt(Rs).n * thermalVoltage) + 1.0 / Rsh) - open.Roc;
    };
    double Rs = 0;
    if (open.Roc > 0) {
        double low = 0, high = open.Roc;
        double lowMismatch = mismatch(low), highMismatch = mismatch(high);
        if ((lowMismatch > 0) == (highMismatch > 0)) {
            // No agreement inside: the curve is steeper at open circuit than
            // its exponential part explains, which noise on a curve with a
            // negligible Rs does. Rs = Roc would need an infinite diode
            // conductance, so the small end is the plausible one.
            Rs = 0;
        } else {
            for (int step = 0; step < 60; ++step) {
                const double middle = 0.5 * (low + high);
                const double middleMismatch = mismatch(middle);
                if ((middleMismatch > 0) == (lowMismatch > 0)) {
                    low = middle;
                    lowMismatch = middleMismatch;
                } else {
                    high = middle;
                }
            }
            Rs = 0.5 * (low + high);
        }
    }
    // The refinement works on ln Rs: start it from a small positive value.
    Rs = std::max(Rs, LeastSeriesShare * std::max(open.Roc, thermalVoltage / Isc));
    const TExponentialPart exponential = exponentialAt(Rs);

    TCellParameters p;
    p.S = conditions.S;
    p.T = conditions.T;
    p.Jo = exponential.Saturation / conditions.S;
    p.Jph = Isc * (1 + Rs / Rsh) / conditions.S;
    p.Rs = Rs;
    p.Rsh = Rsh;
    p.n = exponential.n;
    return p;
}

TCellParameters SimpleExtraction(std::span<const TIVPoint> points, const TFitConditions& conditions)
{
    TPreparedCurve curve = PrepareCurve(points);
    CheckCellConditions(conditions);
    // The classic method reads Isc and the shunt off the points near 0 V.
    if (!curve.NearShortCircuit)
        throw EFitError(TFitProblem::NoShortCircuit, 0, "no point near short circuit: one is needed within " +
                        MessageNumber(ShortCircuitShare * curve.Points.back().V) +
                        " V of 0 V (a tenth of the highest voltage); the lowest voltage is " +
                        MessageNumber(curve.Points.front().V) + " V");
    return ExtractParameters(curve, conditions);
}
