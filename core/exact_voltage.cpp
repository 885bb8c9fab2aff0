#include "core/exact_voltage.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/cell_model.h"
#include "core/double_double.h"
#include "core/domain_checks.h"
#include "core/exact.h"
#include "core/shortest_text.h"

// How it is solved. With the current I given, the diode voltage
// Vd = V + Rs·I is the one unknown: diode and shunt together carry
// J = IL − I, so Vd is the root of
//
//   h(Vd) = I0·expm1(Vd/a) + Vd/Rsh − J,
//
// increasing and convex. Newton's method from a point above the root
// descends to it without overshooting; the start is the smaller of the
// voltages at which the diode alone or the shunt alone would carry J (both
// at or above the root). h is evaluated with J = IL − I and Vd/a carried in
// two doubles, so a current close to IL (a small J) keeps its digits and the
// exponential's argument is right to an ulp even where it is large. Then
// V = Vd − Rs·I, with Rs·I exact: |Vd| and |Rs·I| stay within about
// max(|V|, Voc), so the subtraction costs at most an ulp or two of that.

namespace {

constexpr double Epsilon = std::numeric_limits<double>::epsilon();

struct TVoltageModel {
    double I0, Rs, Rsh, a;   // A, Ω, Ω, V
    double IL;               // A
    TDoubleDouble InvVt;     // 1/a, 1/V
};

TVoltageModel Prepare(const TDiodeParameters& given)
{
    if (given.D2MuTau != 0)
        Outside("D2MuTau", "The voltage at a current is not solved with the recombination loss: D2MuTau must be 0, not " +
                               ShortestText(given.D2MuTau) + ".");
    CheckModelDomain(given);
    const TDiodeParameters p = CheckDiodeDomain(given);
    TVoltageModel m;
    m.IL = p.IL;
    m.I0 = p.I0;
    m.Rs = p.Rs;
    m.Rsh = p.Rsh;
    m.a = p.a;
    m.InvVt = TDoubleDouble{1.0} / TDoubleDouble{p.a};
    return m;
}

struct TDiodeResidual {
    double h;      // I0·expm1(Vd/a) + Vd/Rsh − J, A; +inf past the exponential's range
    double G;      // dh/dVd, S
    double Bend;   // h''/(2·h'), 1/V: Newton's next error is about Bend·step²
    double Noise;  // bound on the rounding error of h, A
};

TDiodeResidual Residual(const TVoltageModel& m, TDoubleDouble J, double Vd)
{
    const TDoubleDouble x = TwoProduct(Vd, m.InvVt.Hi);
    if (!(x.Hi < ExpOverflowArgument))
        return {INFINITY, INFINITY, 0, 0};
    const double xLo = x.Lo + Vd * m.InvVt.Lo;
    double e, em1;
    if (std::fabs(x.Hi) < 0.5) {
        em1 = std::expm1(x.Hi);
        e = em1 + 1.0;
    } else {
        e = std::exp(x.Hi);
        em1 = e - 1.0;
    }
    // exp(x + xLo) = exp(x)·(1 + xLo) to second order in xLo ≈ ε·x.
    const double diode = m.I0 * (em1 + e * xLo);
    const double shunt = Vd / m.Rsh;
    TDiodeResidual r;
    r.h = ((diode + shunt) - J.Hi) - J.Lo;
    const double diodeG = m.I0 * e * m.InvVt.Hi;
    r.G = diodeG + 1 / m.Rsh;
    r.Bend = diodeG * m.InvVt.Hi / (2 * r.G);
    r.Noise = 4 * Epsilon * (std::fabs(diode) + std::fabs(shunt) + std::fabs(J.Hi));
    return r;
}

[[noreturn]] void CurrentBeyondRange(double I)
{
    Outside("I", "The voltage at the current " + ShortestText(I) + " A leaves the range of numbers.");
}

// The diode voltage at which diode and shunt carry J, from above the root.
double DiodeVoltage(const TVoltageModel& m, TDoubleDouble J, double I)
{
    const double Jd = J.Hi + J.Lo;
    if (Jd == 0)
        return 0;
    // Bounds on the root, each widened by its rounding so that it stays one.
    auto widened = [](double bound, double sign) { return bound + sign * (8 * Epsilon * std::fabs(bound) + DBL_MIN); };
    // The diode alone carries J at a·ln(1 + J/I0), formed without overflow.
    const double ratio = Jd / m.I0;
    double diodeOnly;
    if (std::isfinite(ratio))
        diodeOnly = ratio > -1 ? m.a * std::log1p(ratio) : -INFINITY;
    else
        diodeOnly = m.a * (std::log(Jd) - std::log(m.I0));
    const double shuntOnly = Jd * m.Rsh;  // −inf or +inf without a shunt
    double lo, hi;
    if (Jd > 0) {
        lo = 0;
        hi = widened(std::min(diodeOnly, shuntOnly), 1);
    } else {
        // Reverse: the diode takes at most I0, the shunt the rest.
        lo = widened(std::max(diodeOnly, shuntOnly), -1);
        if (!std::isfinite(lo)) {
            // Only without a shunt: nothing carries more than I0 backwards.
            Outside("I", "The current " + ShortestText(I) + " A is at or beyond IL + I0 = " +
                             ShortestText(m.IL + m.I0) + " A, which no voltage gives without a shunt.");
        }
        hi = std::min(0.0, widened((Jd + m.I0) * m.Rsh, 1));
        if (std::isnan(hi))
            hi = 0;
    }
    if (!std::isfinite(hi) || !std::isfinite(lo))
        CurrentBeyondRange(I);
    // Without a shunt the reverse root is the diode's own, its lower bound
    // within rounding: Newton steps once past it and then descends.
    double Vd = Jd < 0 && std::isinf(m.Rsh) ? lo : hi;
    for (int k = 0; k < 2000; ++k) {
        const TDiodeResidual r = Residual(m, J, Vd);
        if (r.h == 0)
            return Vd;
        if (r.h > 0)
            hi = std::min(hi, Vd);
        else
            lo = std::max(lo, Vd);
        double next;
        if (!std::isfinite(r.h)) {
            next = lo + (hi - lo) / 2;
        } else {
            const double step = r.h / r.G;
            next = Vd - step;
            const bool settled = std::fabs(r.h) <= r.Noise ||
                                 (r.h > 0 && r.Bend * step * step <= 0.25 * Epsilon * std::fabs(next));
            if (settled && next >= lo && next <= hi)
                return next;
            if (!(next > lo && next < hi))
                next = lo + (hi - lo) / 2;
        }
        if (next == Vd || hi <= lo)
            return Vd;
        Vd = next;
    }
    return Vd;
}

double VoltageAt(const TVoltageModel& m, double I)
{
    RequireFinite("I", I);
    const TDoubleDouble J = TwoSum(m.IL, -I);
    const double Vd = DiodeVoltage(m, J, I);
    const TDoubleDouble RsI = TwoProduct(m.Rs, I);
    const double V = (Vd - RsI.Hi) - RsI.Lo;
    if (!std::isfinite(V))
        CurrentBeyondRange(I);
    return V + 0.0;  // no −0
}

}  // namespace

double ExactVoltage(const TDiodeParameters& parameters, double I) { return VoltageAt(Prepare(parameters), I); }

void ExactVoltages(const TDiodeParameters& parameters, std::span<const double> I, std::span<double> V)
{
    if (I.size() != V.size())
        throw std::invalid_argument("ExactVoltages: " + std::to_string(I.size()) + " currents but room for " +
                                    std::to_string(V.size()) + " voltages");
    const TVoltageModel m = Prepare(parameters);
    for (std::size_t k = 0; k < I.size(); ++k)
        V[k] = VoltageAt(m, I[k]);
}
