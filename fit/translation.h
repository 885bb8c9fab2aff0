// A measured I-V curve brought from the condition it was measured at (G1,
// T1) to another (G2, T2) by the correction procedures of IEC 60891
// (editions 2009 and 2021). Plain C++, no Qt.
//
// Currents are in the generator convention here, positive while the device
// delivers power, as the procedures write them. Irradiance G in W/m², cell
// temperature T in °C (differences in K). Isc1 and Voc1 are the measured
// curve's current at 0 V and voltage at 0 A, each interpolated linearly
// between the two neighbouring points (exact where the curve has such a
// point); a curve that does not reach 0 V or 0 A is refused by name rather
// than extrapolated.
//
// Procedure 1 (α in A/K, β in V/K, Rs in Ω, κ in Ω/K):
//   I2 = I1 + Isc1·(G2/G1 − 1) + α·(T2 − T1)
//   V2 = V1 − Rs·(I2 − I1) − κ·I2·(T2 − T1) + β·(T2 − T1)
//
// Procedure 2, 2009 form (α_rel and β_rel in 1/K, Rs, κ, the irradiance
// factor a):
//   I2 = I1·(1 + α_rel·(T2 − T1))·G2/G1
//   V2 = V1 + Voc1·(β_rel·(T2 − T1) + a·ln(G2/G1)) − Rs·(I2 − I1) − κ·I2·(T2 − T1)
//
// Procedure 2, 2021 form. The 2021 edition describes the open-circuit
// voltage's dependence on irradiance by two coefficients B1 and B2 in place
// of a. Its text was not at hand; the relation used is the one published
// implementations of that edition fit and apply (the DuraMAT consortium's
// open I-V correction tool, B. Li et al., LBNL, 2023, and their evaluation
// of the 2021 procedures, Prog. Photovolt. 31 (2023), doi:10.1002/pip.3702):
//   Voc(STC)/Voc(G) = f(G) = 1 + B1·ln(G_STC/G) + B2·ln²(G_STC/G),  G_STC = 1000 W/m²
// at constant temperature. Written for any pair of conditions through the
// ratio Voc(G2)/Voc(G1) = f(G1)/f(G2), with the 2009 form's current,
// temperature and resistance terms:
//   I2 = I1·(1 + α_rel·(T2 − T1))·G2/G1
//   V2 = V1 + Voc1·(β_rel·(T2 − T1) + f(G1)/f(G2) − 1) − Rs·(I2 − I1) − κ·I2·(T2 − T1)
// where f(G1)/f(G2) − 1 = ln(G2/G1)·(B1 + B2·(L1 + L2))/f(G2), Li = ln(G_STC/Gi),
// is evaluated in that form, free of cancellation. To first order in
// ln(G2/G1), B1 plays the part of a.
//
// Procedure 3 (no coefficients): interpolation between two measured curves
// at (G1, T1) and (G2, T2) with a factor a: each point of curve 1 is paired
// with the point of curve 2 where I2 − I1 = Isc2 − Isc1 (curve 2
// interpolated linearly in current), then
//   V3 = V1 + a·(V2 − V1), I3 = I1 + a·(I2 − I1), G3 = G1 + a·(G2 − G1), T3 = T1 + a·(T2 − T1).
//
// Procedure 4 (α in A/K, Rs, Ns cells in series, ε in V, 1.232 V for
// crystalline silicon):
//   I′ = I1 + Isc1·(G2/G1 − 1), V′ = V1 − Rs·(I′ − I1)
//   I2 = I′ + α·(T2 − T1), V2 = V′ + (T2 − T1)/(T1 + 273.15)·(V′ − ε·Ns)
//
// Accuracy: every formula is evaluated in double-double arithmetic and
// rounded once, so each translated V and I lies within an ulp of the exact
// value of the formula for the given doubles, plus 2^-100 of the sum of
// its terms' magnitudes (which shows only where the terms cancel to below
// 2^-47 of their size); the procedures with a logarithm (2 in both forms)
// add the logarithm's own rounding, at most two ulps of the term that
// holds it.
#pragma once

#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/module.h"

// One point of a curve, generator convention.
struct TCurvePoint {
    double V;  // V
    double I;  // A, positive while delivering
};

// A curve and the condition it was measured at (or translated to).
struct TConditionedCurve {
    std::vector<TCurvePoint> Points;  // in the order measured
    TOperatingCondition Condition;    // G in W/m², Tc in °C
};

enum class TTranslationProcedure {
    One,       // procedure 1
    Two2009,   // procedure 2, 2009 form (irradiance factor a)
    Two2021,   // procedure 2, 2021 form (B1, B2)
    Four,      // procedure 4
};

// The procedure's name as the command line and messages write it: "1",
// "2", "2021", "4".
std::string_view ProcedureName(TTranslationProcedure procedure);

inline constexpr double NotGiven = std::numeric_limits<double>::quiet_NaN();
// ε of crystalline silicon, V.
inline constexpr double SiliconEpsilon = 1.232;

// The coefficients; NaN where not given. Each procedure reads its own.
struct TTranslationCoefficients {
    double Alpha = NotGiven;          // A/K, Isc's temperature coefficient (procedures 1, 4)
    double Beta = NotGiven;           // V/K, Voc's temperature coefficient (procedure 1)
    double AlphaRelative = NotGiven;  // 1/K (procedure 2)
    double BetaRelative = NotGiven;   // 1/K (procedure 2)
    double Rs = NotGiven;             // Ω, internal series resistance (procedures 1, 2, 4)
    double Kappa = NotGiven;          // Ω/K, curve correction factor (procedures 1, 2)
    double A = NotGiven;              // irradiance correction factor (procedure 2, 2009)
    double B1 = NotGiven;             // irradiance correction factors (procedure 2, 2021)
    double B2 = NotGiven;
    double Ns = NotGiven;             // cells in series, a whole number ≥ 1 (procedure 4)
    double Epsilon = SiliconEpsilon;  // V (procedure 4)
};

// The names of the coefficients a procedure needs, in the order the
// command line lists them: "alpha", "beta", "Rs", "kappa", "a", "B1", "B2",
// "Ns", "epsilon" (relative α and β are named "alpha" and "beta" too).
std::vector<std::string_view> NeededCoefficients(TTranslationProcedure procedure);

// What is wrong with a translation's input, so a program can word it.
enum class TTranslationProblem {
    TooFewPoints,     // a curve with fewer than 2 points
    NotFinite,        // a point that is not a pair of finite numbers (Point: which)
    BadCondition,     // G not a finite number > 0, or Tc not finite above −273.15 °C (Name: "G" or "Tc")
    MissingCoefficient,  // a coefficient the procedure needs is not given (Name)
    BadCoefficient,   // a coefficient that is not finite, or outside its domain (Name)
    NoShortCircuit,   // the curve does not reach 0 V
    NoOpenCircuit,    // the curve does not reach 0 A
    NoOverlap,        // procedure 3: no point of curve 1 pairs with curve 2
};

class ETranslationError : public Exception {
public:
    ORISELLE_EXCEPTION_NAME(ETranslationError)
    ETranslationError(TTranslationProblem problem, std::string name, const std::string& message,
                      std::size_t point = 0)
        : Exception(message), Problem(problem), Name(std::move(name)), Point(point)
    {
    }
    TTranslationProblem Problem;
    std::string Name;   // the condition or coefficient at fault, when there is one
    std::size_t Point;  // 1-based point number for NotFinite
};

// The current at 0 V, interpolated linearly between the neighbouring
// points (the points taken in order of voltage). Throws ETranslationError
// NoShortCircuit when no point lies at or on each side of 0 V.
double ShortCircuitCurrent(std::span<const TCurvePoint> points);

// The voltage at 0 A, interpolated linearly where the current, points in
// order of voltage, first falls from above 0 A to 0 A or below. Throws
// ETranslationError NoOpenCircuit when it never does.
double OpenCircuitVoltage(std::span<const TCurvePoint> points);

// Checks the points (at least 2, all finite) and the condition; throws
// ETranslationError naming the first fault.
void CheckConditionedCurve(const TConditionedCurve& curve);

// Throws ETranslationError MissingCoefficient or BadCoefficient naming the
// first coefficient the procedure needs that is missing, not finite, or
// outside its domain (Ns a whole number ≥ 1, ε > 0).
void CheckCoefficients(TTranslationProcedure procedure, const TTranslationCoefficients& coefficients);

// The figures of the curve at the measured condition that the procedures
// read: Isc1 (procedures 1 and 4) and Voc1 (procedure 2); NaN where the
// procedure does not need it.
struct TCurveEnds {
    double Isc = NotGiven;
    double Voc = NotGiven;
};

// Reads Isc1 and Voc1 off the points as the procedure needs them. Throws
// what ShortCircuitCurrent and OpenCircuitVoltage throw.
TCurveEnds CurveEnds(TTranslationProcedure procedure, std::span<const TCurvePoint> points);

// Translates each point from the condition from to the condition to, with
// the given Isc1 and Voc1. Checks the conditions and coefficients first
// (ETranslationError); the points are taken as they are.
std::vector<TCurvePoint> TranslatePoints(std::span<const TCurvePoint> points, TOperatingCondition from,
                                         TOperatingCondition to, TTranslationProcedure procedure,
                                         const TTranslationCoefficients& coefficients, TCurveEnds ends);

// The curve translated to the condition to: CheckConditionedCurve,
// CheckCoefficients, CurveEnds, then TranslatePoints. Throws
// ETranslationError.
TConditionedCurve TranslateCurve(const TConditionedCurve& curve, TOperatingCondition to,
                                 TTranslationProcedure procedure, const TTranslationCoefficients& coefficients);

// Procedure 3's result: the interpolated curve at (G3, T3), and how many
// points of curve 1 found no partner on curve 2 (left out).
struct TInterpolatedCurve {
    TConditionedCurve Curve;
    std::size_t Unpaired = 0;
};

// Procedure 3 between curve1 and curve2 with the factor (any finite number;
// outside 0 to 1 it extrapolates). Throws ETranslationError for a bad curve
// or condition, a factor that is not finite or extrapolates to G ≤ 0 or
// below absolute zero (BadCoefficient "factor"), and
// NoOverlap when no point of curve 1 pairs with curve 2.
TInterpolatedCurve InterpolateCurves(const TConditionedCurve& curve1, const TConditionedCurve& curve2,
                                     double factor);

// A curve's figures read off its points: Isc and Voc as above (NaN where
// the curve does not reach 0 V or 0 A); Pmax the largest V·I, refined by
// the parabola through the best point and its two neighbours in voltage
// when the best point is not an end; Vmp there and Imp = Pmax/Vmp.
struct TCurveFigures {
    double Isc, Voc, Pmax, Vmp, Imp;
};

// Throws ETranslationError TooFewPoints for fewer than 2 points.
TCurveFigures CurveFigures(std::span<const TCurvePoint> points);
