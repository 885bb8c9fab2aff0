// A module's reference model from many measured curves: one least-squares
// fit of the module's reference parameters (De Soto/CEC or PVsyst form) to
// every point of every curve at once, each curve at its own irradiance and
// cell temperature, on the exact single-diode model.
//
// Objective. The residual of a point is (model current − measured current)
// divided by the curve's short-circuit current (its own per-curve fit's
// Isc), so a low-light curve's points count as much as a bright one's; each
// curve's squared residuals are divided by its point count, so a curve
// counts alike whatever its number of points. The objective is the sum over
// curves of the mean squared relative residual.
//
// Method. Each curve is first fitted alone (FitModuleCurve); a curve that
// cannot be is left out with its reason. The per-curve parameters,
// regressed against the conditions, give the start; a bounded
// Levenberg–Marquardt on all residuals then finds the optimum, with the
// scale parameters (IL_ref, I0_ref, Rsh_ref, a_ref, Rsh_0, Rsh_exp,
// gamma_ref) on a logarithmic scale. Standard errors come from the Jacobian
// at the optimum (the sandwich form, since the weights are not the inverse
// variances of the points).
#pragma once

#include <atomic>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/module.h"
#include "fit/curve_stream.h"

// Which translation the fitted reference parameters follow.
enum class TModelForm { DeSoto, Pvsyst };

struct TModelFitOptions {
    TModelForm Form = TModelForm::DeSoto;
    int Ns = 0;  // cells in series, ≥ 1
    // Held where not fitted: the bandgap of the cell material (eV) and, for
    // the De Soto form, its relative temperature coefficient (1/K).
    double EgRef = 1.121;
    double dEgdT = -0.0002677;
    unsigned Threads = 0;  // 0: one per core
    int MaxIterations = 200;  // Levenberg–Marquardt iterations (Jacobian evaluations)
    // Read between the steps: once true, FitModel throws EFitStopped.
    const std::atomic<bool>* Stop = nullptr;
};

// The curves' spread needed to fit a parameter rather than hold it: the
// temperature coefficients need curves this many kelvin apart, the PVsyst
// shunt's irradiance dependence curves this many times brighter than the
// dimmest.
inline constexpr double ModelFitTemperatureSpread = 10;  // K
inline constexpr double ModelFitIrradianceRatio = 3;
// The fewest curves that can enter the fit.
inline constexpr int ModelFitMinimumCurves = 3;

// Defaults of the parameters the curves cannot separate.
inline constexpr double HeldAlphaIscShare = 0.0005;  // αIsc held at this share of IL_ref per kelvin (0.05 %/K)
inline constexpr double HeldRshZeroRatio = 4;        // PVsyst Rsh_0 held at this many times Rsh_ref
inline constexpr double HeldRshExp = 5.5;            // PVsyst Rsh_exp held here

// One reference parameter of the fitted module.
struct TModelParameter {
    std::string_view Name;  // as the module description names it: "IL_ref", "I0_ref", "Rs", …
    std::string_view Unit;  // "A", "Ω", "V", "A/K", "eV", "1/K", "%" or "" for a pure number
    double Value;
    double StandardError;   // +infinity where the curves do not determine it; 0 for a held one
    bool Held;              // not fitted: kept at the stated value
    std::string Why;        // for a held parameter, why and at what
};

// A curve left out of the fit, and why (with its lines in the file).
struct TExcludedCurve {
    std::string Name;
    std::string Reason;
};

// The model's error in one figure over a group of curves, relative to the
// measured figure, in %. Curves without the measured figure (a curve that
// does not reach 0 V or 0 A) do not count.
struct TFigureError {
    int Curves = 0;
    double Rms = 0, Bias = 0;  // %, root mean square and mean of (model − measured)/measured·100
};

// The errors over the curves whose condition lies in [Low, High).
struct TModelErrorRow {
    double Low, High;  // W/m² or °C; −/+infinity for the overall row's open ends
    TFigureError Pmax, Voc, Isc;
};

struct TModelErrorTable {
    TModelErrorRow Overall;
    std::vector<TModelErrorRow> ByIrradiance;  // 200 W/m² wide bins, the last open above 1000 W/m²; only bins with curves
    std::vector<TModelErrorRow> ByTemperature; // 10 °C wide bins; only bins with curves
};

// One fitted curve's condition and the model's relative errors there (%;
// NaN where the measured figure is missing), for a plot against G and Tc.
struct TCurveModelError {
    std::string Name;
    double G, Tc;
    double Pmax, Voc, Isc;
};

struct TModelFitResult {
    TModuleParameters Module;  // the fitted module description (Ns as given, Np 1)
    std::vector<TModelParameter> Parameters;  // every reference parameter of the form, fitted and held
    std::vector<TExcludedCurve> Excluded;     // in input order
    int Curves = 0;       // curves in the fit
    int Points = 0;       // their points
    int Iterations = 0;   // Levenberg–Marquardt iterations
    double ResidualRms = 0;  // root mean square of the relative current residuals, per curve alike (a share of Isc)
    TModelErrorTable Errors;
    std::vector<TCurveModelError> CurveErrors;  // the fitted curves, in input order
};

// Fits the module's reference parameters to the curves (load convention, as
// TCurveRecord holds them; each with its G and Tc). Curves that cannot enter
// (a reader's problem, no or a bad G or Tc, too few points, no per-curve
// fit) are listed in Excluded and the rest go on. Throws EFitError (Other)
// for Ns below 1 or fewer than ModelFitMinimumCurves curves that can enter,
// (NotConverged) where the joint fit does not converge within
// MaxIterations, and EFitStopped once options.Stop is set.
TModelFitResult FitModel(std::span<const TCurveRecord> curves, const TModelFitOptions& options);

// "desoto" or "pvsyst".
std::string_view ModelFormName(TModelForm form);
