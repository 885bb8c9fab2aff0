// The lab's curves page without the window: a file of many measured module
// curves (or of one), each curve's fit in the module's form, a fitted
// quantity against G or Tc for all curves, and the curves brought to
// another condition by a correction procedure. Plain C++.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fit/curve_stream.h"
#include "fit/translation.h"
#include "fit/translation_coefficients.h"

// The curves of one file, in file order.
struct TLabCurveFile {
    std::vector<TCurveRecord> Curves;
    // A file of one curve (V and I columns, no curve column): its G and Tc
    // come from the page.
    bool Single = false;
};

// The most points the page holds for one file, all curves together.
inline constexpr std::size_t LabCurveSetMaxPoints = 5'000'000;

// Reads a file of curves (a "curve" column beside V and I, with G and Tc
// where known) or of one curve (V and I), as the command line reads them.
// name: the file's name for the single curve. A curve that cannot be used
// carries its Problem. Throws EMeasuredFile for a file that is not such a
// file, or holds more than LabCurveSetMaxPoints points.
TLabCurveFile ReadLabCurves(std::istream& in, const std::string& name);
// The same for the file at path; a directory or a file that cannot be
// opened is Unreadable.
TLabCurveFile ReadLabCurveFile(const std::string& path);

// What the page knows besides the file: the module's cells in series, and
// the condition of a curve the file gives no G or Tc for (NaN: none).
struct TLabCurveSettings {
    int Ns = 0;
    double G = NotGiven;   // W/m²
    double Tc = NotGiven;  // °C
};

// The curve with the page's G and Tc where the file gives none.
TCurveRecord WithPageCondition(TCurveRecord curve, const TLabCurveSettings& settings);

// Fits the curve in the module's form at its Tc (the page's where the file
// has none). The failure names the curve's lines; never throws but
// std::bad_alloc.
TCurveSetFit FitLabCurve(const TCurveRecord& curve, const TLabCurveSettings& settings);

// The quantities a fit gives per curve, in the order the page lists them.
enum class TFittedQuantity { IL, I0, Rs, Rsh, a, n, Rms };
inline constexpr std::array<std::string_view, 7> FittedQuantityNames{"IL", "I0", "Rs", "Rsh", "a", "n", "RMS"};
inline constexpr std::array<std::string_view, 7> FittedQuantityUnits{"A", "A", "Ω", "Ω", "V", "", "A"};

// The quantity of a fit.
double FittedQuantity(const TModuleFitResult& fit, TFittedQuantity quantity);

// One point of the scatter plot: a curve's G or Tc and its fitted quantity.
struct TScatterPoint {
    double X, Y;
    std::size_t Curve;  // index in the file
};

// The fitted quantity against G (or Tc) for every fitted curve with a
// finite G (Tc) and a finite quantity (Rsh is infinite where the points
// show no shunt current); left: how many fitted curves were left out.
std::vector<TScatterPoint> FittedScatter(const std::vector<std::optional<TCurveSetFit>>& fits,
                                         TFittedQuantity quantity, bool againstG, std::size_t* left = nullptr);

// The procedures the page offers, in the order shown.
inline constexpr std::array<TTranslationProcedure, 4> LabProcedures{
    TTranslationProcedure::One, TTranslationProcedure::Two2009, TTranslationProcedure::Two2021,
    TTranslationProcedure::Four};

// The coefficient boxes, in the order shown, named as NeededCoefficients
// names them.
inline constexpr std::array<std::string_view, 9> CoefficientKeys{"alpha", "beta", "Rs", "kappa", "a",
                                                                 "B1",    "B2",   "Ns", "epsilon"};

// The coefficients of the box texts (CoefficientKeys order; an empty box is
// a coefficient not given). α and β in A/K and V/K, or relative with "%/K"
// after the number, as a datasheet writes them. Throws ETranslationError
// BadCoefficient naming the box whose text is not such a number.
TTranslationCoefficients CoefficientsOfTexts(const std::array<std::string, 9>& texts, char separator);

// The box texts of coefficients for the procedure (the relative α and β
// of procedure 2 in %/K), empty where a coefficient is not given.
std::array<std::string, 9> CoefficientTexts(const TTranslationCoefficients& coefficients,
                                            TTranslationProcedure procedure, char separator);

// The curve as the procedures take it: generator convention, at its G and
// Tc. Throws ETranslationError BadCondition when it has no G or Tc.
TConditionedCurve ConditionedCurve(const TCurveRecord& curve);

// One curve brought to the target condition, or why it could not be.
struct TLabTranslated {
    TConditionedCurve Measured;
    TConditionedCurve Translated;
    std::optional<TCurveFigures> MeasuredFigures, Figures;
    std::string Failure;  // empty when translated
};

// Translates every curve (each with the page's condition where the file
// gives none); a curve that cannot be translated carries the reason and
// the others go on. Throws ETranslationError only for a target condition
// or coefficients the procedure refuses, which no curve could pass.
std::vector<TLabTranslated> TranslateLabCurves(const std::vector<TCurveRecord>& curves,
                                               const TLabCurveSettings& settings, TOperatingCondition to,
                                               TTranslationProcedure procedure,
                                               const TTranslationCoefficients& coefficients);

// How well the translated maximum powers agree: their mean (W) and relative
// standard deviation (%), over the curves translated; NaN below two curves.
struct TPmaxAgreement {
    std::size_t Curves = 0;
    double Mean = NotGiven;
    double Spread = NotGiven;
};
TPmaxAgreement PmaxAgreement(const std::vector<TLabTranslated>& translated);

// The coefficients the set determines for the procedure, every curve with
// the page's condition where the file gives none. Throws ETranslationError
// naming the curve by its name, as DetermineCoefficients does by number.
TCoefficientDetermination DetermineLabCoefficients(const std::vector<TCurveRecord>& curves,
                                                   const TLabCurveSettings& settings,
                                                   TTranslationProcedure procedure);
