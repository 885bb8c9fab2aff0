// FitDatasheet: the checks of the datasheet, the restarts, Adjust for the
// power coefficient, the diagnosis of datasheets without a solution and the
// warnings on implausible cells.
#include "core/shortest_text.h"
#include "fit/datasheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "fit/datasheet_check.h"
#include "fit/datasheet_solver.h"
#include "fit/fit.h"

using namespace datasheet_solver;

namespace {

// A number for a message: up to six significant digits.
std::string Num(double x)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", x);
    return buffer;
}

void Require(bool ok, const char* field, const std::string& message)
{
    if (!ok)
        throw EDatasheetError(field, message);
}

// The range of ideality factors per cell that real cells show; a fit
// outside it is exact but describes a cell that does not exist, most often
// because Ns does not match Voc.
constexpr double PlausibleNLow = 0.5;
constexpr double PlausibleNHigh = 3.0;
// Temperature coefficients far beyond any cell's, in %/K of Isc and Voc:
// the value was most likely given in %/K and read as A/K or V/K. Cells show
// αIsc up to about 0.1 %/K, βVoc of −0.2 to −0.5 %/K and γPmp of −0.2 to
// −0.6 %/K; a γPmp a hundred times too small was given as a fraction per K.
constexpr double ImplausibleAlphaPercent = 0.3;
constexpr double ImplausibleBetaPercent = 0.7;
constexpr double ImplausibleGammaLow = 0.05;
constexpr double ImplausibleGammaHigh = 2.0;

// The conditions with Adjust applied as the module translation applies it:
// to αIsc only, so that the module as written meets them.
TTargets TargetsOf(const TDatasheet& d, double adjust, TFamilyEnd end = TFamilyEnd::None)
{
    return {d.Isc, d.Voc, d.Imp, d.Vmp, AlphaIscAbsolute(d) * ((100 - adjust) / 100), BetaVocAbsolute(d), d.Bandgap,
            end};
}

// The unit-slip warnings of the coefficients, each naming the coefficient,
// its value relative to Isc, Voc or the power, and the unit to check.
std::vector<std::string> UnitWarnings(const TDatasheet& d)
{
    std::vector<std::string> warnings;
    const double alphaPercent = AlphaIscAbsolute(d) / d.Isc * 100;
    if (std::fabs(alphaPercent) > ImplausibleAlphaPercent)
        warnings.push_back("alpha_sc is " + Num(alphaPercent) +
                           " %/K of Isc, several times what cells show: check its unit (A/K or %/K)");
    const double betaPercent = BetaVocAbsolute(d) / d.Voc * 100;
    if (std::fabs(betaPercent) > ImplausibleBetaPercent)
        warnings.push_back("beta_voc is " + Num(betaPercent) +
                           " %/K of Voc, beyond what cells show (-0.2 to -0.5 %/K): check its unit (V/K or %/K)");
    if (!std::isnan(d.GammaPmp) &&
        (std::fabs(d.GammaPmp) < ImplausibleGammaLow || std::fabs(d.GammaPmp) > ImplausibleGammaHigh))
        warnings.push_back("gamma_pmp is " + Num(d.GammaPmp) +
                           " %/K, far from what cells show (-0.2 to -0.6 %/K): check its unit (%/K, not 1/K)");
    return warnings;
}

// One fit of the five conditions: the analytic start, then restarts from
// other ideality factors and shunts. Returns the first run that converged,
// or the run with the smallest residual when none did.
struct TAttempt {
    TSolveResult Best;
    bool Solved = false;
    int Iterations = 0;
};

TAttempt SolveConditions(const TTargets& t, int Ns, const std::optional<TUnknowns>& warm, bool quick = false)
{
    TAttempt attempt;
    attempt.Best.WorstResidual = std::numeric_limits<double>::infinity();
    auto tryFrom = [&](const TUnknowns& start) {
        TSolveResult r = Solve(t, start);
        attempt.Iterations += r.Iterations;
        if (r.Converged || r.WorstResidual < attempt.Best.WorstResidual)
            attempt.Best = r;
        attempt.Solved = r.Converged;
        return r.Converged;
    };
    if (warm && tryFrom(*warm))
        return attempt;
    const double a0 = IdealityFromCoefficients(t);
    const double thermal = Ns * kBoltzmannEv * TrefK;  // a for n = 1, V
    if (std::isfinite(a0) && tryFrom(StartFromA(t, a0)))
        return attempt;
    if (quick)
        return attempt;
    // Restarts: the analytic a is off when the coefficients are rounded or
    // the cell is far from ideal; these cover n per cell from about 0.7 to
    // 3 and the whole range of a real Voc/a.
    const double factors[] = {0.85, 1.2, 0.7, 1.5};
    if (std::isfinite(a0))
        for (double f : factors)
            if (tryFrom(StartFromA(t, a0 * f)))
                return attempt;
    const double perCell[] = {1.0, 1.3, 1.8, 2.5};
    for (double n : perCell)
        if (tryFrom(StartFromA(t, n * thermal)))
            return attempt;
    const double vocOverA[] = {20.0, 30.0, 40.0, 12.0, 60.0};
    for (double q : vocOverA)
        if (tryFrom(StartFromA(t, t.Voc / q)))
            return attempt;
    if (std::isfinite(a0)) {
        TUnknowns s = StartFromA(t, a0);
        s.Rsh *= 30;
        if (tryFrom(s))
            return attempt;
        s.Rs = 0;
        if (tryFrom(s))
            return attempt;
    }
    return attempt;
}

// The γPmp the model gives: the maximum power at 25 °C + ΔT (IL and I0 as
// the conditions translate them) against Imp·Vmp, in %/K.
std::optional<double> ModelledGamma(const TTargets& t, const TUnknowns& x)
{
    const double step = DatasheetTemperatureStep;
    TUnknowns hot = x;
    hot.IL = x.IL + t.Alpha * step;
    hot.I0 = x.I0 * SaturationRatio(t.Bandgap, step);
    hot.a = x.a * (TrefK + step) / TrefK;
    double Vm = 0, Im = 0;
    if (!MaximumPower(hot, t.Vmp + t.Beta * step, t.Imp, Vm, Im))
        return std::nullopt;
    return (Vm * Im / (t.Vmp * t.Imp) - 1) / step * 100;
}

// Why the reference conditions have no solution at either end of the
// family, from the run that came closest; a coefficient in a wrong unit is
// named first, since it is the likelier cause.
[[noreturn]] void Diagnose(const TDatasheet& d, const TTargets& t, const TAttempt& attempt)
{
    const std::vector<std::string> units = UnitWarnings(d);
    if (!units.empty())
        throw EDatasheetError(units.front().substr(0, units.front().find(' ')),
                              "no model: " + units.front());
    const double a0 = IdealityFromCoefficients(t);
    if (!std::isfinite(a0))
        throw EDatasheetError("alpha_sc, beta_voc",
                              "no model: βVoc = " + Num(t.Beta) + " V/K and αIsc = " + Num(t.Alpha) +
                                  " A/K give no positive diode ideality; Voc must fall as the cell warms");
    const TSolveResult& b = attempt.Best;
    const double ff = d.Imp * d.Vmp / (d.Isc * d.Voc);
    if (b.RsAtBound)
        throw EDatasheetError(
            "Vmp, Imp, beta_voc",
            "no model with Rs ≥ 0: the maximum-power point (fill factor " + Num(ff) +
                ") lies beyond the curve of a diode whose ideality βVoc implies (n per cell about " +
                Num(a0 / (d.Ns * kBoltzmannEv * TrefK)) +
                ") even without series resistance; check Vmp, Imp and beta_voc");
    if (b.X.Rsh > 1e6 * d.Voc / d.Isc)
        throw EDatasheetError("Imp, Isc, Vmp",
                              "no model with Rsh > 0: Imp is too close to Isc for the knee Vmp, Voc and βVoc "
                              "imply (it would need a negative shunt conductance); check Imp, Isc and Vmp");
    throw EDatasheetError("Isc, Voc, Imp, Vmp, beta_voc",
                          "no model: the conditions are met at best to " + Num(b.WorstResidual) +
                              " of Isc (fill factor " + Num(ff) + "); check the datasheet values and their units");
}

// The outcome of the search for Adjust: the root and its solution, or the
// feasible Adjust nearest the root and the γPmp the model reaches there.
struct TAdjustSearch {
    bool Found = false;
    double Adjust = 0;
    TUnknowns X{};
    double Error = 0;  // modelled − datasheet γPmp at Adjust, %/K
};

// Adjust such that the modelled γPmp equals the datasheet's: γ rises with
// αIsc' = αIsc·(1 − Adjust/100), so the root is bracketed by stepping
// outward from 0 and then closed in by the Illinois
// variant of regula falsi. Every evaluation is a fit of the five conditions,
// warm-started from the nearest one solved; with quick, from that and the
// analytic start only. Some Adjust values have no five-condition solution
// (the shunt or the series resistance would have to be negative): they are
// stepped around.
TAdjustSearch SolveAdjust(const TDatasheet& d, std::optional<TUnknowns> atZero, bool quick, int& iterations)
{
    TAdjustSearch search;
    std::optional<TUnknowns> warm = atZero;
    auto evaluate = [&](double adjust) -> std::optional<TAdjustSearch> {
        const TTargets ta = TargetsOf(d, adjust);
        TAttempt at = SolveConditions(ta, d.Ns, warm, quick);
        iterations += at.Iterations;
        if (!at.Solved)
            return std::nullopt;
        const auto gamma = ModelledGamma(ta, at.Best.X);
        if (!gamma)
            return std::nullopt;
        warm = at.Best.X;
        return TAdjustSearch{false, adjust, at.Best.X, *gamma - d.GammaPmp};
    };
    const double tolerance = 1e-12 * std::max(1.0, std::fabs(d.GammaPmp));
    auto found = [&](TAdjustSearch p) {
        p.Found = true;
        return p;
    };
    // A feasible point near 0 first.
    std::optional<TAdjustSearch> first;
    for (double adjust : {0.0, 5.0, -5.0, 15.0, -15.0, 30.0, -30.0, 50.0, -50.0, 75.0, -75.0, 100.0, -100.0})
        if ((first = evaluate(adjust)))
            break;
    if (!first)
        return search;
    if (std::fabs(first->Error) <= tolerance)
        return found(*first);
    // Then outward in growing steps to the other side of the root; a step
    // into Adjust values without a solution is halved, so the search creeps
    // up to the edge of the feasible range instead of jumping over a root
    // beside it. Without αIsc, Adjust moves nothing.
    const double alpha = AlphaIscAbsolute(d);
    if (alpha == 0)
        return *first;
    // γ too high: less αIsc', which is more Adjust when αIsc > 0.
    const double direction = (first->Error > 0) == (alpha > 0) ? 1 : -1;
    TAdjustSearch near = *first;
    std::optional<TAdjustSearch> beyond;
    for (double step = 5; !beyond && step > 1e-7;) {
        const double adjust =
            std::clamp(near.Adjust + direction * step, -DatasheetAdjustLimit, DatasheetAdjustLimit);
        if (adjust == near.Adjust)
            break;
        auto p = evaluate(adjust);
        if (!p) {
            step /= 2;
            continue;
        }
        if ((p->Error > 0) != (first->Error > 0))
            beyond = p;
        else {
            near = *p;
            step *= 2;
        }
    }
    if (!beyond)
        return near;
    TAdjustSearch lo = near, hi = *beyond;
    int side = 0;
    for (int it = 0; it < 100; ++it) {
        double adjust = hi.Adjust - hi.Error * (hi.Adjust - lo.Adjust) / (hi.Error - lo.Error);
        if (!(adjust > std::min(lo.Adjust, hi.Adjust) && adjust < std::max(lo.Adjust, hi.Adjust)))
            adjust = (lo.Adjust + hi.Adjust) / 2;
        warm = std::fabs(adjust - lo.Adjust) < std::fabs(adjust - hi.Adjust) ? lo.X : hi.X;
        auto p = evaluate(adjust);
        if (!p)
            return std::fabs(lo.Error) < std::fabs(hi.Error) ? lo : hi;
        if (std::fabs(p->Error) <= tolerance || adjust == lo.Adjust || adjust == hi.Adjust)
            return found(*p);
        // Illinois: halve the error kept at an end that stays twice in a row.
        if ((p->Error > 0) == (hi.Error > 0)) {
            hi = *p;
            if (side == -1)
                lo.Error /= 2;
            side = -1;
        } else {
            lo = *p;
            if (side == 1)
                hi.Error /= 2;
            side = 1;
        }
    }
    return std::fabs(lo.Error) < std::fabs(hi.Error) ? lo : hi;
}

std::vector<std::string> WarningsOf(const TDatasheet& d, const TDatasheetFit& fit)
{
    std::vector<std::string> warnings;
    if (!fit.NearestNote.empty())
        warnings.push_back(fit.NearestNote);
    if (!(fit.n >= PlausibleNLow && fit.n <= PlausibleNHigh))
        warnings.push_back("the ideality factor per cell, " + Num(fit.n) + ", is far outside " + Num(PlausibleNLow) +
                           "…" + Num(PlausibleNHigh) + ": check Ns (" + std::to_string(d.Ns) + " cells for Voc " +
                           Num(d.Voc) + " V is " + Num(d.Voc / d.Ns) + " V per cell)");
    for (std::string& w : UnitWarnings(d))
        warnings.push_back(std::move(w));
    return warnings;
}

// The model at an end of the family that meets the reference conditions,
// and the Voc coefficient it gives (V/K) with Adjust 0.
struct TEndModel {
    TFamilyEnd End = TFamilyEnd::None;
    TUnknowns X{};
    double Beta = std::numeric_limits<double>::quiet_NaN();
};

// The nearest model in βVoc when the five conditions have no solution:
// along the family of models meeting the four reference conditions, the
// Voc coefficient moves monotonically from one end to the other, so the
// member nearest βVoc is the end whose coefficient is nearer. Both ends are
// solved (each is a square system of its own) and compared. Returns
// nothing when neither end has a solution.
std::optional<TEndModel> NearestEnd(const TDatasheet& d, int& iterations)
{
    std::optional<TEndModel> best;
    const double beta = BetaVocAbsolute(d);
    for (TFamilyEnd end : {TFamilyEnd::OpenShunt, TFamilyEnd::NoSeries}) {
        const TTargets t = TargetsOf(d, 0, end);
        for (const TUnknowns& member : FamilyEndMembers(t)) {
            // The bisected member to the last digits of the conditions.
            const TSolveResult polished = Solve(t, member);
            iterations += polished.Iterations;
            TUnknowns x = polished.Converged ? polished.X : member;
            TEndModel m{end, x, (HotOpenCircuit(t, x, DatasheetTemperatureStep) - d.Voc) / DatasheetTemperatureStep};
            if (!std::isfinite(m.Beta))
                continue;
            if (!best || std::fabs(m.Beta - beta) < std::fabs(best->Beta - beta))
                best = m;
        }
    }
    return best;
}

// Adjust for γPmp on a model whose reference parameters are fixed (a
// family's end, which the coefficients do not move): γ moves monotonically
// with Adjust (falling when αIsc > 0), so a root within the range is
// bisected, or else the end of the range nearer it is taken. Sets found to
// whether γPmp is met.
double AdjustOnFixedModel(const TDatasheet& d, const TEndModel& m, bool& found)
{
    auto error = [&](double adjust) {
        const auto gamma = ModelledGamma(TargetsOf(d, adjust, m.End), m.X);
        return gamma ? *gamma - d.GammaPmp : std::numeric_limits<double>::quiet_NaN();
    };
    double lo = -DatasheetAdjustLimit, hi = DatasheetAdjustLimit;
    const double eLo = error(lo), eHi = error(hi);
    found = false;
    if (std::isnan(eLo) || std::isnan(eHi) || (eLo > 0) == (eHi > 0)) {
        // Out of reach (or the maximum lost at an end): the nearer end.
        if (std::isnan(eLo) && std::isnan(eHi))
            return 0;
        return std::isnan(eHi) || (!std::isnan(eLo) && std::fabs(eLo) < std::fabs(eHi)) ? lo : hi;
    }
    const double tolerance = 1e-12 * std::fabs(d.GammaPmp);
    const bool fallsWithAdjust = eLo > 0;
    for (int it = 0; it < 200 && hi - lo > 1e-13; ++it) {
        const double mid = (lo + hi) / 2;
        const double e = error(mid);
        if (std::isnan(e))
            break;
        if (std::fabs(e) <= tolerance) {
            found = true;
            return mid;
        }
        ((e > 0) == fallsWithAdjust ? lo : hi) = mid;
    }
    found = true;
    return (lo + hi) / 2;
}

// A coefficient for a message, in the unit the datasheet gave it.
std::string BetaText(const TDatasheet& d, double betaAbsolute)
{
    return d.BetaUnit == TCoefficientUnit::PercentPerK ? Num(betaAbsolute / d.Voc * 100) + " %/K"
                                                        : Num(betaAbsolute) + " V/K";
}

}  // namespace

double AlphaIscAbsolute(const TDatasheet& d)
{
    return d.AlphaUnit == TCoefficientUnit::PercentPerK ? d.AlphaIsc / 100 * d.Isc : d.AlphaIsc;
}

double BetaVocAbsolute(const TDatasheet& d)
{
    return d.BetaUnit == TCoefficientUnit::PercentPerK ? d.BetaVoc / 100 * d.Voc : d.BetaVoc;
}

double TDatasheetResiduals::WorstAtReference() const
{
    return std::max({std::fabs(Isc), std::fabs(Voc), std::fabs(Imp), std::fabs(Vmp)});
}

const char* DatasheetMatchText(TDatasheetMatch match)
{
    return match == TDatasheetMatch::Exact ? "exact" : "nearest";
}

double TDatasheetResiduals::Worst() const
{
    return std::max({std::fabs(Isc), std::fabs(Voc), std::fabs(Imp), std::fabs(Vmp), std::fabs(VocHot),
                     std::fabs(GammaPmp)});
}

TModuleParameters DatasheetModule(const TDatasheetFit& f)
{
    TModuleParameters m{};
    m.IL_ref = f.IL_ref;
    m.I0_ref = f.I0_ref;
    m.Rs = f.Rs;
    m.Rsh_ref = f.Rsh_ref;
    m.a_ref = f.a_ref;
    m.AlphaIsc = f.AlphaIsc;
    m.EgRef = f.Bandgap.EgRef;
    m.dEgdT = f.Bandgap.dEgdT;
    m.Adjust = f.Adjust;
    m.Ns = f.Ns;
    return m;
}

TDatasheetFitTexts DatasheetFitTexts(const TDatasheetFit& f)
{
    return {ShortestText(f.IL_ref), ShortestText(f.I0_ref), ShortestText(f.Rs), ShortestText(f.Rsh_ref),
            ShortestText(f.a_ref),  ShortestText(f.n),      ShortestText(f.Adjust)};
}

void CheckDatasheet(const TDatasheet& d)
{
    auto positive = [](double v, const char* field) {
        Require(!std::isnan(v), field, std::string(field) + " is missing");
        Require(std::isfinite(v), field, std::string(field) + " is not finite");
        Require(v > 0, field, std::string(field) + " must be positive, not " + Num(v));
    };
    positive(d.Isc, "Isc");
    positive(d.Voc, "Voc");
    positive(d.Imp, "Imp");
    positive(d.Vmp, "Vmp");
    Require(d.Ns >= 1, "Ns", "Ns must be a whole number of cells, 1 or more, not " + std::to_string(d.Ns));
    Require(!std::isnan(d.AlphaIsc), "alpha_sc", "alpha_sc is missing");
    Require(std::isfinite(d.AlphaIsc), "alpha_sc", "alpha_sc is not finite");
    Require(!std::isnan(d.BetaVoc), "beta_voc", "beta_voc is missing");
    Require(std::isfinite(d.BetaVoc), "beta_voc", "beta_voc is not finite");
    Require(d.BetaVoc < 0, "beta_voc",
            "beta_voc must be negative (Voc falls as the cell warms), not " + Num(d.BetaVoc));
    Require(!std::isinf(d.GammaPmp), "gamma_pmp", "gamma_pmp is not finite");
    Require(std::isnan(d.GammaPmp) || d.GammaPmp < 0, "gamma_pmp",
            "gamma_pmp must be negative (the power falls as the cell warms), not " + Num(d.GammaPmp));
    Require(d.Imp < d.Isc, "Imp", "Imp " + Num(d.Imp) + " A must be below Isc " + Num(d.Isc) + " A");
    Require(d.Vmp < d.Voc, "Vmp", "Vmp " + Num(d.Vmp) + " V must be below Voc " + Num(d.Voc) + " V");
    Require(d.Imp * d.Vmp < d.Isc * d.Voc, "Imp, Vmp", "Imp·Vmp must be below Isc·Voc");
    Require(std::isfinite(d.Bandgap.EgRef) && d.Bandgap.EgRef > 0, "EgRef", "the bandgap must be positive");
    Require(std::isfinite(d.Bandgap.dEgdT) && 1 + d.Bandgap.dEgdT * DatasheetTemperatureStep > 0, "dEgdT",
            "the bandgap's temperature coefficient is out of range");
}

TDatasheetFit FitDatasheet(const TDatasheet& d)
{
    CheckDatasheet(d);
    TDatasheetFit fit;
    fit.Ns = d.Ns;
    fit.Bandgap = d.Bandgap;
    fit.AlphaIsc = AlphaIscAbsolute(d);
    const bool withGamma = !std::isnan(d.GammaPmp);

    const TTargets t = TargetsOf(d, 0);
    const TAttempt attempt = SolveConditions(t, d.Ns, std::nullopt);
    fit.Iterations = attempt.Iterations;
    TUnknowns x = attempt.Best.X;
    bool solved = attempt.Solved;
    bool gammaMissed = false;
    std::string endNote;

    if (withGamma) {
        const std::optional<TUnknowns> atZero = attempt.Solved ? std::optional<TUnknowns>(x) : std::nullopt;
        TAdjustSearch search = SolveAdjust(d, atZero, true, fit.Iterations);
        // The quick search may take a hard fit for no fit where it has no
        // solved neighbour to start from: then the full restarts decide.
        if (!search.Found && search.X.a == 0)
            search = SolveAdjust(d, atZero, false, fit.Iterations);
        solved = search.X.a != 0;
        if (solved) {
            fit.Adjust = search.Adjust;
            x = search.X;
            gammaMissed = !search.Found;
        }
    }
    if (!solved) {
        // No model meets βVoc: the nearest, at an end of the family.
        const std::optional<TEndModel> end = NearestEnd(d, fit.Iterations);
        if (!end)
            Diagnose(d, t, attempt);
        x = end->X;
        endNote = end->End == TFamilyEnd::OpenShunt ? "Rsh → ∞" : "Rs = 0";
        fit.Missed.push_back("beta_voc");
        if (withGamma) {
            bool found = false;
            fit.Adjust = AdjustOnFixedModel(d, *end, found);
            gammaMissed = !found;
        }
    }
    if (gammaMissed)
        fit.Missed.push_back("gamma_pmp");

    fit.IL_ref = x.IL;
    fit.I0_ref = x.I0;
    fit.Rs = x.Rs;
    fit.Rsh_ref = x.Rsh;
    fit.a_ref = x.a;
    fit.n = x.a / (d.Ns * kBoltzmannEv * TrefK);
    const TDatasheetCheck check = ExactDatasheetCheck(d, fit);
    fit.Residuals = check.Residuals;
    fit.ModelBetaVoc = check.BetaVoc;
    fit.ModelGammaPmp = check.GammaPmp;
    const TDatasheetResiduals& r = fit.Residuals;
    const bool betaMissed = !solved;
    double worst = r.WorstAtReference();
    if (!betaMissed)
        worst = std::max(worst, std::fabs(r.VocHot));
    if (!gammaMissed)
        worst = std::max(worst, std::fabs(r.GammaPmp));
    if (!(worst <= DatasheetTolerance))
        throw EDatasheetError("Isc, Voc, Imp, Vmp, beta_voc",
                              "no model to " + Num(DatasheetTolerance) + ": the exact model of the solution misses "
                              "the datasheet by " + Num(worst));
    if (!fit.Missed.empty()) {
        fit.Match = TDatasheetMatch::Nearest;
        std::string note;
        if (betaMissed)
            note = "βVoc " + BetaText(d, BetaVocAbsolute(d)) + " asked, the nearest model gives " +
                   BetaText(d, fit.ModelBetaVoc) + " (" + endNote + ")";
        if (gammaMissed)
            note += (note.empty() ? "" : "; ") + std::string("γPmp ") + Num(d.GammaPmp) +
                    " %/K asked, the nearest model gives " + Num(fit.ModelGammaPmp) + " %/K (Adjust " +
                    Num(fit.Adjust) + " %)";
        fit.NearestNote = note;
    }
    fit.Warnings = WarningsOf(d, fit);
    return fit;
}

TDatasheetStart DatasheetStart(const TDatasheet& d)
{
    const TTargets t = TargetsOf(d, 0);
    double a = IdealityFromCoefficients(t);
    if (!std::isfinite(a))
        a = d.Ns * 1.3 * kBoltzmannEv * TrefK;
    const TUnknowns s = StartFromA(t, a);
    return {s.IL, s.I0, s.Rs, s.Rsh, s.a};
}
