#include "core/exact_voltage.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/carried_exp.h"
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
// A batch starts each point instead from a prediction off an anchor
// (TVoltageAnchors) and settles it in two steps, eight points side by side
// so that their evaluations overlap.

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

// Anchors for the diode voltage: solutions (J_k, Vd_k) on a grid of
// currents fixed by the parameters alone, J_k = ±I0·expm1(|k|/16): forward,
// where the diode alone would carry J_k at k/16 thermal voltages, so the
// grid follows ln(1 + J/I0), along which the curve bends evenly; reverse,
// its mirror image, along which the shunt takes over. The anchor of a J is
// the grid point nearest it on that scale, which depends on J alone; from
// it the inverse of h is predicted to second order.
class TVoltageAnchors {
public:
    TVoltageAnchors(const TVoltageModel& m, std::size_t points)
        : M(m), InvI0(1 / m.I0), Keys(std::min<std::size_t>(1024, std::bit_ceil(points)), NAN), Anchors(Keys.size())
    {
    }

    // The predicted diode voltage for J, or nothing where J has no anchor
    // (an anchor beyond the range, or one no voltage gives).
    std::optional<double> Predict(double J)
    {
        const double k = std::copysign(NearestGridIndex(Steps * std::log1p(std::fabs(J) * InvI0)), J);
        if (std::isnan(k))
            return std::nullopt;
        const TAnchor& anchor = At(k);
        if (!anchor.Usable)
            return std::nullopt;
        const double d = (J - anchor.J) / anchor.G;
        const double predicted = anchor.Vd + d * (1 - d * anchor.HalfBend);
        return std::isfinite(predicted) ? std::optional<double>(predicted) : std::nullopt;
    }

private:
    static constexpr double Steps = 16;  // grid points per thermal voltage

    struct TAnchor {
        double J, Vd, G, HalfBend;  // A, V, S, h''/(2·h') in 1/V
        bool Usable;
    };

    const TAnchor& At(double k);

    const TVoltageModel& M;
    double InvI0;              // 1/I0, 1/A
    std::vector<double> Keys;  // the anchor's index on the grid, NaN for an empty slot
    std::vector<TAnchor> Anchors;
};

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

const TVoltageAnchors::TAnchor& TVoltageAnchors::At(double k)
{
    // Neighbouring anchors in neighbouring slots (a cache only: an anchor is
    // the same wherever it is held).
    const auto slot = static_cast<std::size_t>(static_cast<std::int64_t>(k)) & (Keys.size() - 1);
    TAnchor& a = Anchors[slot];
    if (Keys[slot] == k)
        return a;
    Keys[slot] = k;
    a.J = std::copysign(M.I0 * std::expm1(std::fabs(k) / Steps), k);
    a.Usable = false;
    if (!std::isfinite(a.J))
        return a;
    try {
        a.Vd = DiodeVoltage(M, TDoubleDouble{a.J, 0}, M.IL - a.J);
    } catch (const Exception&) {
        return a;  // its points are solved on their own, and fail there if they must
    }
    const double x = a.Vd * M.InvVt.Hi;
    const double diodeG = x < ExpOverflowArgument ? M.I0 * std::exp(x) * M.InvVt.Hi : INFINITY;
    a.G = diodeG + 1 / M.Rsh;
    a.HalfBend = diodeG * M.InvVt.Hi / (2 * a.G);
    a.Usable = std::isfinite(a.G) && std::isfinite(a.HalfBend) && a.G > 0;
    return a;
}

// The terminal voltage from the diode voltage Vd at the current I.
double TerminalVoltage(const TVoltageModel& m, double Vd, double I)
{
    const TDoubleDouble RsI = TwoProduct(m.Rs, I);
    const double V = (Vd - RsI.Hi) - RsI.Lo;
    if (!std::isfinite(V))
        CurrentBeyondRange(I);
    return V + 0.0;  // no −0
}

double VoltageAt(const TVoltageModel& m, double I)
{
    RequireFinite("I", I);
    return TerminalVoltage(m, DiodeVoltage(m, TwoSum(m.IL, -I), I), I);
}

constexpr std::size_t Block = 8;

// Settles a block of diode voltages from their predictions Vd (NaN where
// there is none) for the currents J each carries: one plain Newton step,
// which from either side lands above the root (h is convex), then one with
// the residual in two doubles, its exponential carried over from the plain
// step's, exp(x1) = exp(x0)·exp(x1 − x0), the second factor a short series.
// That step and its test for having settled are the ones DiodeVoltage
// takes. Writes NaN where a point has not settled so.
void SettleVoltages(const TVoltageModel& m, const TDoubleDouble* J, double* Vd)
{
    double x0[Block], e0[Block], em10[Block];
    for (std::size_t j = 0; j < Block; ++j) {
        x0[j] = Vd[j] * m.InvVt.Hi;
        const double x = std::isfinite(x0[j]) && x0[j] < ExpOverflowArgument ? x0[j] : 0.0;
        e0[j] = std::exp(x);
        em10[j] = e0[j] - 1.0;
    }
    const double shuntG = 1 / m.Rsh;
    for (std::size_t j = 0; j < Block; ++j) {
        const double h = (m.I0 * em10[j] + Vd[j] * shuntG) - J[j].Hi;
        const double G = m.I0 * e0[j] * m.InvVt.Hi + shuntG;
        Vd[j] = Vd[j] - h / G;
    }
    for (std::size_t j = 0; j < Block; ++j) {
        const TDoubleDouble x = TwoProduct(Vd[j], m.InvVt.Hi);
        const double carry = (x.Hi - x0[j]) + (x.Lo + Vd[j] * m.InvVt.Lo);
        const double rise = e0[j] * Expm1Series(carry);
        const double e = e0[j] + rise;
        const double diode = m.I0 * (em10[j] + rise);
        const double shunt = Vd[j] / m.Rsh;
        const double h = ((diode + shunt) - J[j].Hi) - J[j].Lo;
        const double diodeG = m.I0 * e * m.InvVt.Hi;
        const double G = diodeG + 1 / m.Rsh;
        const double step = h / G;
        const double next = Vd[j] - step;
        const double noise = 4 * Epsilon * (std::fabs(diode) + std::fabs(shunt) + std::fabs(J[j].Hi));
        const bool settled = std::fabs(h) <= noise ||
                             (h > 0 && diodeG * m.InvVt.Hi * step * step <= 0.5 * Epsilon * std::fabs(next) * G);
        // Near x = 0 the carried exp(x) − 1 would cancel.
        const bool trusted = std::fabs(carry) <= CarryLimit && std::fabs(x0[j]) >= 0.5 && std::isfinite(next);
        Vd[j] = settled && trusted ? next : NAN;
    }
}

}  // namespace

double ExactVoltage(const TDiodeParameters& parameters, double I) { return VoltageAt(Prepare(parameters), I); }

void ExactVoltages(const TDiodeParameters& parameters, std::span<const double> I, std::span<double> V)
{
    if (I.size() != V.size())
        throw std::invalid_argument("ExactVoltages: " + std::to_string(I.size()) + " currents but room for " +
                                    std::to_string(V.size()) + " voltages");
    const TVoltageModel m = Prepare(parameters);
    TVoltageAnchors anchors(m, I.size());
    TDoubleDouble J[Block];
    double Vd[Block];
    for (std::size_t start = 0; start < I.size(); start += Block) {
        const std::size_t count = std::min(Block, I.size() - start);
        for (std::size_t j = 0; j < Block; ++j) {
            const double current = I[start + std::min(j, count - 1)];
            J[j] = TwoSum(m.IL, -current);
            const std::optional<double> predicted =
                std::isfinite(current) ? anchors.Predict(J[j].Hi + J[j].Lo) : std::nullopt;
            Vd[j] = predicted ? *predicted : NAN;
        }
        SettleVoltages(m, J, Vd);
        for (std::size_t j = 0; j < count; ++j) {
            const double current = I[start + j];
            V[start + j] = std::isnan(Vd[j]) ? VoltageAt(m, current) : TerminalVoltage(m, Vd[j], current);
        }
    }
}
