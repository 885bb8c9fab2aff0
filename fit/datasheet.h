// From a module's datasheet to its single-diode model: the five reference
// parameters IL_ref, I0_ref, Rs, Rsh_ref and a_ref that reproduce the
// datasheet's Isc, Voc, Imp, Vmp and Voc temperature coefficient exactly,
// and, when the power temperature coefficient is given, the "Adjust" of the
// six-parameter form that reproduces it too.
//
// The conditions, all at the reference condition (1000 W/m², 25 °C) unless
// said otherwise:
//   1. current Isc at 0 V;
//   2. zero current at Voc;
//   3. current Imp at Vmp;
//   4. dP/dV = 0 at (Vmp, Imp);
//   5. zero current at Voc + βVoc'·ΔT at the cell temperature 25 °C + ΔT,
//      with the parameters translated to that temperature (IL with αIsc',
//      I0 with the bandgap, a in proportion to the absolute temperature);
//   6. with γPmp: the maximum power at 25 °C + ΔT equals
//      Imp·Vmp·(1 + γPmp/100·ΔT).
// ΔT is DatasheetTemperatureStep. Without γPmp, Adjust is 0 and αIsc' = αIsc,
// βVoc' = βVoc; with it, αIsc' = αIsc·(1 − Adjust/100) and
// βVoc' = βVoc·(1 + Adjust/100).
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/module.h"

// The unit a temperature coefficient is given in: absolute (A/K for αIsc,
// V/K for βVoc) or relative to the reference value (%/K). Datasheets print
// both; the caller says which, nothing is inferred from the value.
enum class TCoefficientUnit { Absolute, PercentPerK };

// The temperature step of the fifth and sixth conditions, K: the secant over
// 25 °C … 27 °C stands for the datasheet's coefficient at 25 °C.
inline constexpr double DatasheetTemperatureStep = 2.0;

// The bandgap of the cell material at the reference temperature and its
// relative temperature coefficient.
struct TBandgap {
    double EgRef = 1.121;       // eV (crystalline silicon)
    double dEgdT = -0.0002677;  // 1/K
};

// A datasheet at the reference condition.
struct TDatasheet {
    double Isc = std::numeric_limits<double>::quiet_NaN();  // short-circuit current, A
    double Voc = std::numeric_limits<double>::quiet_NaN();  // open-circuit voltage, V
    double Imp = std::numeric_limits<double>::quiet_NaN();  // current at maximum power, A
    double Vmp = std::numeric_limits<double>::quiet_NaN();  // voltage at maximum power, V
    int Ns = 0;                                             // cells in series
    double AlphaIsc = std::numeric_limits<double>::quiet_NaN();  // in AlphaUnit
    TCoefficientUnit AlphaUnit = TCoefficientUnit::Absolute;
    double BetaVoc = std::numeric_limits<double>::quiet_NaN();  // in BetaUnit
    TCoefficientUnit BetaUnit = TCoefficientUnit::Absolute;
    double GammaPmp = std::numeric_limits<double>::quiet_NaN();  // %/K; NaN: not given
    TBandgap Bandgap;
};

// The datasheet's coefficients in absolute units.
double AlphaIscAbsolute(const TDatasheet& d);  // A/K
double BetaVocAbsolute(const TDatasheet& d);   // V/K

// Relative differences of the fitted model from the datasheet, each computed
// with the exact model of the fitted parameters (not the solver's residual):
// (model − datasheet) / datasheet for Isc, Voc, Imp and Vmp; for VocHot the
// exact Voc at 25 °C + ΔT against Voc + βVoc'·ΔT; for GammaPmp the modelled
// coefficient against the given one, relative (0 when γPmp is not given).
struct TDatasheetResiduals {
    double Isc = 0, Voc = 0, Imp = 0, Vmp = 0, VocHot = 0, GammaPmp = 0;
    double Worst() const;  // the largest magnitude of the six
};

// The relative residual every fit meets; a fit that does not is refused.
inline constexpr double DatasheetTolerance = 1e-9;

// A fitted module at the reference condition, SI units.
struct TDatasheetFit {
    double IL_ref = 0;    // photocurrent, A
    double I0_ref = 0;    // saturation current, A
    double Rs = 0;        // series resistance, Ω
    double Rsh_ref = 0;   // shunt resistance, Ω
    double a_ref = 0;     // modified ideality n·Ns·k·Tref/q, V
    double n = 0;         // ideality factor per cell
    double Adjust = 0;    // %, 0 unless γPmp was given
    double AlphaIsc = 0;  // the datasheet's αIsc, A/K (the translation applies Adjust)
    int Ns = 0;
    TBandgap Bandgap;
    TDatasheetResiduals Residuals;
    // Why the fit, though exact, describes an implausible cell, and what to
    // check; empty when nothing is odd.
    std::vector<std::string> Warnings;
    int Iterations = 0;  // solver iterations in all, across restarts
};

// The fitted module as the module translation takes it (Np 1, no area).
TModuleParameters DatasheetModule(const TDatasheetFit& fit);

// The fitted values as texts: the shortest decimal that reads back to the
// same double, "." as separator.
struct TDatasheetFitTexts {
    std::string IL_ref, I0_ref, Rs, Rsh_ref, a_ref, n, Adjust;
};
TDatasheetFitTexts DatasheetFitTexts(const TDatasheetFit& fit);

// A datasheet that cannot be fitted: a value missing or out of its domain
// (Field() names it, as the datasheet's symbol: "Isc", "Voc", "Imp", "Vmp",
// "Ns", "alpha_sc", "beta_voc", "gamma_pmp"), or values that are each
// plausible but together admit no solution with Rs ≥ 0, Rsh > 0, a > 0
// (Field() names them, separated by ", "). The message says why.
class EDatasheetError : public Exception {
public:
    EDatasheetError(std::string field, const std::string& message) : Exception(message), FieldName(std::move(field)) {}
    const std::string& Field() const { return FieldName; }

private:
    std::string FieldName;
};

// Throws EDatasheetError for the first value that is missing (NaN), not
// finite, zero or negative where it cannot be, or inconsistent with another
// on its own (Imp ≥ Isc, Vmp ≥ Voc, Imp·Vmp ≥ Isc·Voc, Ns < 1).
void CheckDatasheet(const TDatasheet& d);

// Returns the model that meets the conditions to DatasheetTolerance, checked
// with the exact model. Throws EDatasheetError for a datasheet that
// CheckDatasheet refuses or whose conditions have no solution.
TDatasheetFit FitDatasheet(const TDatasheet& d);

// The analytic start: a from the Voc temperature coefficient, then Rs, Rsh,
// IL and I0 from the explicit Lambert-W approximation of the maximum-power
// point. Not a solution; exposed for the benchmark and the tests. Assumes a
// datasheet CheckDatasheet accepts.
struct TDatasheetStart {
    double IL, I0, Rs, Rsh, a;
};
TDatasheetStart DatasheetStart(const TDatasheet& d);
