#include "core/recombination.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "core/domain_checks.h"
#include "core/errors.h"
#include "core/shortest_text.h"

// How it is solved. Everything is explicit in the diode voltage Vd, so the
// solution is first bracketed and found there: the current at V has its Vd
// between V and Voc, where the curve is monotonic and no exponential
// overflows. The current found from that Vd carries the diode current's
// sensitivity to Vd's last bit, so it is then polished by Newton's method
// on the current itself, F(I) = I − model(V + Rs·I), with Vd and the
// exponential's argument carried in two doubles: the current's error is
// then F's rounding divided by F' = 1 + Rs·G ≥ 1, a few units of the
// larger of the terms, as for the device without recombination.

namespace {

constexpr double Epsilon = DBL_EPSILON;

double SumError(double a, double b, double s)
{
    const double bVirtual = s - a;
    return (a - (s - bVirtual)) + (b - bVirtual);
}

struct TModel {
    double IL, I0, Rs, Rsh, Conductance, a, InvA, InvALo, ILd, NsVbi;
};

TModel Prepare(const TDiodeParameters& p)
{
    TModel m{};
    m.IL = p.IL;
    m.I0 = p.I0;
    m.Rs = p.Rs;
    m.Rsh = p.Rsh;
    m.Conductance = 1 / p.Rsh;
    m.a = p.a;
    m.InvA = 1 / p.a;
    m.InvALo = std::fma(-p.a, m.InvA, 1.0) / p.a;  // 1/a − InvA
    m.ILd = p.IL * p.D2MuTau;
    m.NsVbi = p.NsVbi;
    return m;
}

// The model's terms at a diode voltage carried as VdHi + VdLo.
struct TTerms {
    double Current;  // IL − diode − shunt − recombination, A
    double Loss;     // diode + shunt + recombination, A (the current is IL − Loss)
    double G;        // −dI/dVd, S
    double Bend;     // dG/dVd, S/V
    double Noise;    // bound on the rounding of Loss, A
    bool Overflow;   // the exponential left the double range
};

TTerms TermsAt(const TModel& m, double VdHi, double VdLo)
{
    TTerms t{};
    const double xHi = VdHi * m.InvA;
    const double xLo = std::fma(VdHi, m.InvA, -xHi) + (VdHi * m.InvALo + VdLo * m.InvA);
    if (!(xHi < 709)) {
        t.Overflow = true;
        t.Current = -INFINITY;
        t.G = INFINITY;
        return t;
    }
    const double e = std::exp(xHi);
    const double em1 = std::fabs(xHi) < 0.5 ? std::expm1(xHi) : e - 1;
    const double diode = m.I0 * (em1 + e * xLo);
    const double diodeG = m.I0 * (e + e * xLo) * m.InvA;
    const double shunt = VdHi * m.Conductance + VdLo * m.Conductance;
    const double gap = (m.NsVbi - VdHi) - VdLo;
    const double recombination = m.ILd / gap;
    t.Loss = (diode + shunt) + recombination;
    t.Current = m.IL - t.Loss;
    t.G = diodeG + m.Conductance + recombination / gap;
    t.Bend = diodeG * m.InvA + 2 * recombination / (gap * gap);
    t.Noise = 4 * Epsilon * (std::fabs(diode) + std::fabs(shunt) + recombination + m.IL);
    return t;
}

TTerms TermsAt(const TModel& m, double Vd) { return TermsAt(m, Vd, 0.0); }

// The root of an increasing function on [lo, hi] (≤ 0 at lo, ≥ 0 at hi) by
// Newton's method kept inside the bracket by bisection; fn(x) returns
// {value, slope}.
template <class Fn>
double BracketedRoot(Fn fn, double lo, double hi, double x)
{
    x = std::clamp(x, lo, hi);
    for (int k = 0; k < 300; ++k) {
        const auto [value, slope] = fn(x);
        if (value == 0)
            return x;
        if (value < 0)
            lo = x;
        else
            hi = x;
        double next = x - value / slope;
        if (!(next > lo && next < hi))
            next = lo + (hi - lo) / 2;
        if (next == x || std::fabs(next - x) <= Epsilon * std::fabs(next) || hi - lo <= Epsilon * std::fabs(hi))
            return next;
        x = next;
    }
    return x;
}

// The voltage where the current is zero (Vd = V there): the root of the
// losses minus IL, increasing and convex in V. Each of IL·Rsh,
// a·ln(1 + IL/I0) and NsVbi − D2MuTau is a voltage where one loss alone
// reaches IL, so the smallest lies at or above Voc.
double OpenCircuitVoltage(const TModel& m)
{
    if (m.IL == 0)
        return 0;
    const double ratioLog = std::log(m.IL) - std::log(m.I0);
    const double diodeOnly = m.a * (ratioLog > 36 ? ratioLog : std::log1p(std::exp(ratioLog)));
    const double hi = std::min({diodeOnly, m.IL * m.Rsh, m.NsVbi - m.ILd / m.IL});
    return BracketedRoot(
        [&](double V) {
            const TTerms t = TermsAt(m, V);
            return std::pair{t.Overflow ? double(INFINITY) : t.Loss - m.IL, t.G};
        },
        0, hi, hi);
}

// The current at V, its diode voltage bracketed between V and Voc, then
// polished over the current. scale is the magnitude the settling is judged
// against (Isc where known).
double CurrentAt(const TModel& m, double V, double Voc, double scale)
{
    RequireFinite("V", V);
    if (m.Rs == 0) {
        if (!(V < m.NsVbi))
            Outside("V", "V (" + ShortestText(V) + " V) reaches the built-in voltage Ns·Vbi (" + ShortestText(m.NsVbi) +
                             " V), where the recombination loss has no value; with Rs = 0 the diode voltage is V.");
        const TTerms t = TermsAt(m, V);
        if (t.Overflow)
            throw EOverflow();
        return t.Current;
    }
    // Vd − Rs·I(Vd) − V, increasing in Vd.
    const double VdLow = std::min(V, Voc), VdHigh = std::min(std::max(V, Voc), m.NsVbi);
    const double Vd = BracketedRoot(
        [&](double x) {
            const TTerms t = TermsAt(m, x);
            if (t.Overflow)
                return std::pair{double(INFINITY), double(INFINITY)};
            return std::pair{(x - m.Rs * t.Current) - V, 1 + m.Rs * t.G};
        },
        VdLow, VdHigh, V < Voc ? VdHigh : VdLow);
    const TTerms start = TermsAt(m, Vd);
    // Near the pole the current from Vd carries Vd's rounding magnified;
    // (Vd − V)/Rs, the same current through Rs, keeps it below the pole.
    // The lower of the two starts.
    const double throughRs = (Vd - V) / m.Rs;
    double I = start.Overflow ? throughRs : std::min(start.Current, throughRs);
    // F is increasing and convex in I up to the pole, where Vd reaches
    // NsVbi: Newton from above the root descends to it without overshooting;
    // a step from below that would pass the pole is bisected instead.
    double lo = -INFINITY, hi = (m.NsVbi - V) / m.Rs;
    for (int k = 0; k < 100; ++k) {
        const double RsI = m.Rs * I;
        const double VdHi = V + RsI;
        const double VdLo = SumError(V, RsI, VdHi) + std::fma(m.Rs, I, -RsI);
        const TTerms t = TermsAt(m, VdHi, VdLo);
        const double F = t.Overflow || !(I < hi) ? INFINITY : (I - m.IL) + t.Loss;
        if (F == 0)
            return I;
        if (F < 0)
            lo = I;
        else
            hi = I;
        const double slope = 1 + m.Rs * t.G;
        const double step = F / slope;
        double next = I - step;
        // Newton's next error, about Rs²·Bend/2·step²/slope, holds above the
        // root, and below it while the step hardly changes the conductance.
        const bool modelHolds = (F > 0) | (m.Rs * std::fabs(step) * t.Bend <= 0.01 * t.G);
        const bool settled =
            std::isfinite(F) && (std::fabs(F) <= t.Noise + 4 * Epsilon * std::fabs(I) ||
                                 (modelHolds && m.Rs * m.Rs * t.Bend * step * step <=
                                                    0.25 * Epsilon * std::max(std::fabs(next), scale) * slope));
        if (settled)
            return next;
        if (!(next > lo && next < hi))
            next = std::isfinite(lo) ? lo + (hi - lo) / 2 : hi - 2 * std::max(hi - I, Epsilon * std::fabs(hi));
        if (next == I)
            return I;
        I = next;
    }
    return I;
}

struct TMaximum {
    double V, I;
};

// The maximum-power point over Vd in [Rs·Isc, Voc], where
// s(Vd) = I − G·(Vd − 2·Rs·I), the sign of dP/dVd for P = (Vd − Rs·I)·I,
// falls from Isc·(1 + Rs·G) to −G·Voc through its one root.
TMaximum MaximumPowerPoint(const TModel& m, double Isc, double Voc)
{
    const double Vd = BracketedRoot(
        [&](double x) {
            const TTerms t = TermsAt(m, x);
            const double lever = x - 2 * m.Rs * t.Current;
            const double value = t.Current - t.G * lever;
            const double slope = -2 * t.G - 2 * m.Rs * t.G * t.G - t.Bend * lever;
            return std::pair{-value, -slope};
        },
        m.Rs * Isc, Voc, Voc - m.a * std::log1p(Voc / m.a));
    const TTerms t = TermsAt(m, Vd);
    return {Vd - m.Rs * t.Current, t.Current};
}

}  // namespace

double RecombinationCurrent(const TDiodeParameters& parameters, double V)
{
    const TModel m = Prepare(parameters);
    RequireFinite("V", V);
    return CurrentAt(m, V, OpenCircuitVoltage(m), parameters.IL);
}

void RecombinationCurve(const TDiodeParameters& parameters, std::span<const double> V, std::span<double> I)
{
    const TModel m = Prepare(parameters);
    for (double v : V)
        RequireFinite("V", v);
    const double Voc = OpenCircuitVoltage(m);
    for (std::size_t k = 0; k < V.size(); ++k)
        I[k] = CurrentAt(m, V[k], Voc, parameters.IL);
}

TDiodeFigures RecombinationFigures(const TDiodeParameters& parameters)
{
    const TModel m = Prepare(parameters);
    TDiodeFigures f{};
    f.Voc = OpenCircuitVoltage(m);
    f.Isc = m.IL == 0 ? 0.0 : CurrentAt(m, 0, f.Voc, m.IL);
    f.Rsc = m.Rs + 1 / TermsAt(m, m.Rs * f.Isc).G;
    f.Roc = m.Rs + 1 / TermsAt(m, f.Voc).G;
    if (m.IL == 0)
        return f;
    const TMaximum mpp = MaximumPowerPoint(m, f.Isc, f.Voc);
    f.Vmp = mpp.V;
    f.Imp = mpp.I;
    f.Pmax = mpp.V * mpp.I;
    f.FF = f.Pmax / (f.Voc * f.Isc);
    return f;
}
