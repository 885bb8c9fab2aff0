// Input checks and the classic simple extraction of the five parameters.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fit/curve.h"

namespace {

// The short-circuit region: |V| at most this share of the highest voltage.
constexpr double ShortCircuitShare = 0.1;
// A curve is past the knee where the current has fallen below this share of
// the short-circuit current; the maximum-power point lies well above it.
constexpr double KneeShare = 0.5;
// The largest fall of the current with rising voltage that is still taken
// for measurement noise, as a share of the current's range.
constexpr double NoiseFallShare = 0.1;
// The open-circuit region: |I| at most this share of Isc.
constexpr double OpenCircuitShare = 0.2;
// The exponential part: diode current at least this share of Isc, so that
// noise of a fraction of a percent of Isc moves its logarithm little.
constexpr double ExponentialShare = 0.1;
// A shunt too weak to show in the short-circuit slope is started this many
// times Voc/Isc: far above anything that matters, still finite.
constexpr double WeakShuntFactor = 1e6;
// Bounds of the ideality factor start: the exponential fit of a noisy or
// strongly resistive curve can give any slope.
constexpr double LeastIdeality = 0.5;
constexpr double GreatestIdeality = 4.0;
constexpr double DefaultIdeality = 1.5;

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

bool Positive(double x) { return std::isfinite(x) && x > 0; }

}  // namespace

std::string MessageNumber(double x)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", x);
    return text;
}

TPreparedCurve PrepareCurve(std::span<const TIVPoint> points, const TFitConditions& conditions)
{
    if (points.size() < static_cast<std::size_t>(FitMinimumPoints))
        throw EFitError("a fit needs at least " + std::to_string(FitMinimumPoints) + " points; " +
                        std::to_string(points.size()) + " were given");
    if (!Positive(conditions.S))
        throw EFitError("the cell area must be a positive number of cm², not " + MessageNumber(conditions.S));
    if (!Positive(conditions.T))
        throw EFitError("the cell temperature must be a positive number of kelvin, not " +
                        MessageNumber(conditions.T));
    for (std::size_t i = 0; i < points.size(); ++i)
        if (!std::isfinite(points[i].V) || !std::isfinite(points[i].I))
            throw EFitError("point " + std::to_string(i + 1) + " is not a pair of finite numbers (V = " +
                            MessageNumber(points[i].V) + " V, I = " + MessageNumber(points[i].I) + " A)");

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
    if (!(range > 0) || largestFall > NoiseFallShare * range)
        throw EFitError("the current does not rise with the voltage as a diode's does: it falls by " +
                        MessageNumber(largestFall) + " A of a range of " + MessageNumber(range) +
                        " A (in load convention the current is negative while the cell delivers power)");

    const double highestV = sorted.back().V;
    const std::vector<TIVPoint> shortCircuit =
        highestV > 0 ? ShortCircuitRegion(sorted) : std::vector<TIVPoint>{};
    if (shortCircuit.size() < 2)
        throw EFitError("too few points near short circuit: at least 2 are needed within " +
                        MessageNumber(ShortCircuitShare * std::max(highestV, 0.0)) +
                        " V of 0 V (a tenth of the highest voltage); the lowest voltage is " +
                        MessageNumber(sorted.front().V) + " V");
    std::vector<double> v, i;
    for (const TIVPoint& p : shortCircuit) {
        v.push_back(p.V);
        i.push_back(p.I);
    }
    const TLine shunt = FitLine(v, i);
    curve.Isc = -shunt.Intercept;
    curve.ShuntSlope = shunt.Slope;
    if (!(curve.Isc > 0))
        throw EFitError("no photocurrent: the current at 0 V is " + MessageNumber(-curve.Isc) +
                        " A, not negative (in load convention the current is negative while the cell "
                        "delivers power)");

    const double kneeCurrent = -KneeShare * curve.Isc;
    const auto pastKnee =
        std::count_if(sorted.begin(), sorted.end(), [&](const TIVPoint& p) { return p.I >= kneeCurrent; });
    if (pastKnee < 2)
        throw EFitError("the curve stops before the knee: at least 2 points are needed where the current has "
                        "risen to half the short-circuit current (" +
                        MessageNumber(kneeCurrent) + " A); at the highest voltage, " + MessageNumber(highestV) +
                        " V, it is " + MessageNumber(sorted.back().I) + " A");
    return curve;
}

TCellParameters ExtractParameters(const TPreparedCurve& curve, const TFitConditions& conditions)
{
    const std::vector<TIVPoint>& sorted = curve.Points;
    const double Isc = curve.Isc;
    const double thermalVoltage = BoltzmannConstant * conditions.T / ElementaryCharge;  // V

    // Open-circuit voltage where the current crosses zero; the highest
    // voltage for a curve that stops short of it.
    double Voc = sorted.back().V;
    for (std::size_t k = 1; k < sorted.size(); ++k)
        if (sorted[k - 1].I < 0 && sorted[k].I >= 0) {
            const TIVPoint& a = sorted[k - 1];
            const TIVPoint& b = sorted[k];
            Voc = a.V + (b.V - a.V) * (-a.I) / (b.I - a.I);
            break;
        }

    double Rsh = curve.ShuntSlope > 0 ? 1.0 / curve.ShuntSlope : INFINITY;
    Rsh = std::min(Rsh, WeakShuntFactor * std::max(Voc, thermalVoltage) / Isc);

    // The slope dV/dI around open circuit: the points with small currents,
    // or else the three closest to zero current.
    std::vector<TIVPoint> open;
    for (const TIVPoint& p : sorted)
        if (std::fabs(p.I) <= OpenCircuitShare * Isc)
            open.push_back(p);
    if (open.size() < 3) {
        open = sorted;
        std::sort(open.begin(), open.end(),
                  [](const TIVPoint& a, const TIVPoint& b) { return std::fabs(a.I) < std::fabs(b.I); });
        open.resize(3);
    }
    std::vector<double> v, i;
    for (const TIVPoint& p : open) {
        v.push_back(p.V);
        i.push_back(p.I);
    }
    const TLine openLine = FitLine(i, v);
    const double Roc = openLine.Slope;  // Ω

    // dV/dI = Rs + 1/(Idiode/(n·Vt) + 1/Rsh): Rs follows from Roc once n is
    // known, and n from the exponential part once Rs is known. A few rounds
    // settle both.
    double n = DefaultIdeality;
    double saturation = 0;  // Jo·S, A
    double Rs = 0;
    for (int round = 0; round < 4; ++round) {
        const double diodeAtOpen = openLine.MeanY + Isc - openLine.MeanX / Rsh;
        Rs = Roc - 1.0 / (std::max(diodeAtOpen, 0.0) / (n * thermalVoltage) + 1.0 / Rsh);
        Rs = std::max(Rs, 0.01 * std::fabs(Roc));

        std::vector<double> vd, logDiode;
        const double photo = Isc * (1 + Rs / Rsh);
        for (const TIVPoint& p : sorted) {
            const double junction = p.V - Rs * p.I;  // V
            const double diode = p.I + photo - junction / Rsh;
            if (diode >= ExponentialShare * Isc) {
                vd.push_back(junction);
                logDiode.push_back(std::log(diode));
            }
        }
        const TLine exponential = vd.size() >= 2 ? FitLine(vd, logDiode) : TLine{0, 0, 0, 0};
        if (exponential.Slope > 0) {
            n = std::clamp(1.0 / (exponential.Slope * thermalVoltage), LeastIdeality, GreatestIdeality);
            // Through the centre of the exponential points with the chosen n.
            saturation = std::exp(exponential.MeanY - exponential.MeanX / (n * thermalVoltage));
        } else {
            n = DefaultIdeality;
            saturation = Isc / std::expm1(Voc / (n * thermalVoltage));
        }
    }

    TCellParameters p;
    p.S = conditions.S;
    p.T = conditions.T;
    p.Jo = saturation / conditions.S;
    p.Jph = Isc * (1 + Rs / Rsh) / conditions.S;
    p.Rs = Rs;
    p.Rsh = Rsh;
    p.n = n;
    return p;
}

TCellParameters SimpleExtraction(std::span<const TIVPoint> points, const TFitConditions& conditions)
{
    return ExtractParameters(PrepareCurve(points, conditions), conditions);
}
