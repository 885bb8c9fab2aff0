// The correction procedures' coefficients determined from a set of measured
// curves, each at its own irradiance and cell temperature, in the manner of
// IEC 60891:
//
// - α and β from the curves at one irradiance and several temperatures: the
//   slopes of Isc and Voc against temperature (least squares), Isc scaled
//   to 1000 W/m² in proportion to irradiance first. Relative (procedure 2):
//   the slopes divided by the line's value at 25 °C.
// - a (2009 form) from Voc of the curves at one temperature and several
//   irradiances: the straight line Voc = V0·(1 + a·ln(G/1000)).
//   B1, B2 (2021 form) from the same: 1/Voc = c·(1 + B1·x + B2·x²),
//   x = ln(1000/G), c fitted with them, so that Voc(1000)/Voc(G) = 1 + B1·x + B2·x².
// - Rs from the curves at one temperature and several irradiances: each is
//   translated (at its own temperature) to 1000 W/m² and Rs is the value
//   that makes the translated maximum powers agree best (the smallest
//   relative standard deviation). Procedure 2's Rs takes its a or B1, B2.
// - κ from the curves at one irradiance and several temperatures: each is
//   translated (at its own irradiance) to 25 °C with α, β and Rs, and κ is
//   the value that makes the translated maximum powers agree best.
//
// "One temperature" means within TemperatureTolerance, "one irradiance"
// within IrradianceTolerance; where the set holds several such groups the
// one with the most distinct conditions is used. Each coefficient comes with
// how well it is determined: a fitted slope's standard error, or for Rs and
// κ the relative spread of the maximum powers they leave. A coefficient the
// set cannot determine carries the reason.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fit/translation.h"
#include "text/json_text.h"

// Curves count as at one temperature when they lie within this of the
// group's lowest, K, and at one irradiance within this fraction of the
// group's lowest.
inline constexpr double TemperatureTolerance = 2;
inline constexpr double IrradianceTolerance = 0.02;

struct TCoefficientEstimate {
    std::string Name;             // "alpha", "beta", "Rs", "kappa", "a", "B1" or "B2"
    std::string Unit;             // "A/K", "V/K", "1/K", "Ω", "Ω/K" or "" (a, B1, B2)
    double Value = NotGiven;      // NaN: not determined (Reason says why)
    double Spread = NotGiven;     // see SpreadKind; NaN where the curves leave none to measure (two curves for a slope)
    std::string SpreadKind;       // "standard error" (in Unit) or "Pmax spread %" (relative standard deviation)
    int Curves = 0;               // curves the determination used
    std::string Reason;           // why it was not determined
};

struct TCoefficientDetermination {
    TTranslationProcedure Procedure;
    std::vector<TCoefficientEstimate> Estimates;  // α, β, Rs, κ, then a or B1, B2
    TTranslationCoefficients Coefficients;        // the determined values, NaN for the rest
};

// Determines the coefficients of procedure 1, 2 (2009) or 2 (2021) from the
// curves. Throws ETranslationError: a curve that CheckConditionedCurve
// refuses (its message says which curve, 1-based), procedure 4
// (BadCoefficient "procedure"), and MissingCoefficient "curves" when the
// set determines no coefficient at all (its message lists each reason).
TCoefficientDetermination DetermineCoefficients(std::span<const TConditionedCurve> curves,
                                                TTranslationProcedure procedure);

// The determination as the JSON document translate-coefficients writes:
// {"procedure": "1", "coefficients": {"alpha": {"value": …, "unit": "A/K",
// "standard error": …, "curves": 6}, …}}, a coefficient not determined
// with "value": null and its "reason". Throws nothing but std::bad_alloc.
TJson CoefficientsJson(const TCoefficientDetermination& determination);

// The coefficients of such a document (any procedure's: α and β go to the
// absolute or relative field by their unit, A/K, V/K or 1/K), NaN where it
// has none. Throws EJsonError naming what when the document is not such an
// object or a value is not a number or null.
TTranslationCoefficients CoefficientsOfJson(const TJson& document, const std::string& what);

// Which temperature coefficient a text gives.
enum class TTemperatureCoefficient { Alpha, Beta };

// Sets α (A/K) or β (V/K) of k from a text with the decimal separator, or
// its relative form (1/K) when the text carries "%/K", as a datasheet gives
// it. Throws EDatasheetError naming field for a text that is no
// coefficient.
void SetTemperatureCoefficient(TTranslationCoefficients& k, TTemperatureCoefficient which, std::string_view text,
                               char separator, const char* field);
