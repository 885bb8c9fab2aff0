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
//   5. zero current at Voc + βVoc·ΔT at the cell temperature 25 °C + ΔT,
//      with the parameters translated to that temperature as the module
//      translation does (IL with αIsc', I0 with the bandgap, a in
//      proportion to the absolute temperature);
//   6. with γPmp: the maximum power at 25 °C + ΔT equals
//      Imp·Vmp·(1 + γPmp/100·ΔT).
// ΔT is DatasheetTemperatureStep. Without γPmp, Adjust is 0 and αIsc' = αIsc;
// with it, αIsc' = αIsc·(1 − Adjust/100), the coefficient the written
// module's translation applies, so the module as written meets every
// condition the fit reports as met.
//
// The first four conditions can always be met by a datasheet that is
// consistent at the reference condition. Where the fifth cannot also be met
// with Rs ≥ 0 and Rsh > 0, the fit gives the nearest model: among the
// models meeting the first four, the one whose Voc coefficient comes
// closest to βVoc, which lies at an end of that one-parameter family
// (Rsh = +infinity or Rs = 0). Where the sixth cannot be met with Adjust in
// [-100 %, 100 %] (αIsc' between twice αIsc and none), Adjust stays at the
// end of its reachable range nearest the datasheet's γPmp.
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

// Relative differences of the fitted module as written from the datasheet,
// each computed with the exact model of the module's translation (not the
// solver's residual): (model − datasheet) / datasheet for Isc, Voc, Imp and
// Vmp; for VocHot the exact Voc at 25 °C + ΔT against Voc + βVoc·ΔT; for
// GammaPmp the modelled coefficient minus the given one over the given
// one's magnitude (0 when γPmp is not given).
struct TDatasheetResiduals {
    double Isc = 0, Voc = 0, Imp = 0, Vmp = 0, VocHot = 0, GammaPmp = 0;
    double Worst() const;             // the largest magnitude of the six
    double WorstAtReference() const;  // of Isc, Voc, Imp and Vmp
};

// The relative residual every fit meets at the reference condition, and at
// 25 °C + ΔT unless the model is the nearest one; a fit that does not is
// refused.
inline constexpr double DatasheetTolerance = 1e-9;

// The range of Adjust the fit uses, %: αIsc' = αIsc·(1 − Adjust/100) keeps
// the datasheet's sign and at most doubles.
inline constexpr double DatasheetAdjustLimit = 100;

// Whether the model meets every condition (Exact) or only those at the
// reference condition, with a temperature coefficient as near as a model
// with Rs ≥ 0, Rsh > 0 and Adjust in range comes (Nearest).
enum class TDatasheetMatch { Exact, Nearest };

// "exact" or "nearest", as the outputs write it.
const char* DatasheetMatchText(TDatasheetMatch match);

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
    TDatasheetMatch Match = TDatasheetMatch::Exact;
    // For a nearest model, the coefficients it misses by their datasheet
    // symbols ("beta_voc", "gamma_pmp", in that order), and the sentence
    // that names each with the value asked and the value given (also the
    // first of Warnings); empty for an exact model.
    std::vector<std::string> Missed;
    std::string NearestNote;
    // The temperature coefficients of the module as written, by the exact
    // model over 25 °C … 25 °C + ΔT: Voc's in V/K, the maximum power's in %/K.
    double ModelBetaVoc = 0;
    double ModelGammaPmp = 0;
    // The nearest model's note first, then why the fit describes an
    // implausible cell or a coefficient looks given in the wrong unit, and
    // what to check; empty when nothing is odd.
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
    ORISELLE_EXCEPTION_NAME(EDatasheetError)
    EDatasheetError(std::string field, const std::string& message) : Exception(message), FieldName(std::move(field)) {}
    const std::string& Field() const { return FieldName; }

private:
    std::string FieldName;
};

// Throws EDatasheetError for the first value that is missing (NaN), not
// finite, zero or of the wrong sign where it cannot be (βVoc and γPmp must
// be negative), or inconsistent with another on its own (Imp ≥ Isc,
// Vmp ≥ Voc, Imp·Vmp ≥ Isc·Voc, Ns < 1).
void CheckDatasheet(const TDatasheet& d);

// Returns the model that meets the conditions to DatasheetTolerance, or the
// nearest model (see above), checked with the exact model. Throws
// EDatasheetError for a datasheet that CheckDatasheet refuses, and for one
// whose reference conditions no model with Rs ≥ 0, Rsh > 0 meets.
TDatasheetFit FitDatasheet(const TDatasheet& d);

// The analytic start: a from the Voc temperature coefficient, then Rs, Rsh,
// IL and I0 from the explicit Lambert-W approximation of the maximum-power
// point. Not a solution; exposed for the benchmark and the tests. Assumes a
// datasheet CheckDatasheet accepts.
struct TDatasheetStart {
    double IL, I0, Rs, Rsh, a;
};
TDatasheetStart DatasheetStart(const TDatasheet& d);
