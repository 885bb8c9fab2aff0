// A module's fit: the five single-diode parameters of a measured module
// curve at the condition it was measured under, in the units the module
// model uses (IL, I0 in A, Rs, Rsh in Ω, a in V) with the CODATA constants,
// and n per cell from a = n·Ns·k·Tc/q.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "core/diode.h"
#include "fit/fit.h"

// What is known about the module besides the curve.
struct TModuleFitConditions {
    int Ns;        // cells in series
    double Tc;     // cell temperature, °C
    double G;      // irradiance, W/m², carried into the result only; NaN where not known
};

// The six fitted quantities, in the order every output lists them.
struct TModuleFitValues {
    double IL;   // A
    double I0;   // A
    double Rs;   // Ω
    double Rsh;  // Ω, +infinity where the points show no shunt current
    double a;    // V, n·Ns·k·Tc/q
    double n;    // per cell
};

struct TModuleFitResult {
    TModuleFitConditions Conditions;  // as given
    TModuleFitValues Parameters;
    TModuleFitValues StandardError;   // +infinity where the points do not determine the parameter
    double ResidualRms;               // A
    int Points;
    int Iterations;                   // Levenberg–Marquardt iterations (Jacobian evaluations)
    std::vector<TFitWarning> Warnings;

    // The five parameters as the exact model takes them.
    TDiodeParameters Diode() const { return {Parameters.IL, Parameters.I0, Parameters.Rs, Parameters.Rsh, Parameters.a}; }
};

// Least-squares fit of the exact model to the points (load convention, as
// TIVPoint holds them). Throws EFitError naming what is wrong with the
// curve or the conditions (BadTemperature for Tc, Other for Ns), or, for a
// fit that did not converge, NotConverged with no result.
TModuleFitResult FitModuleCurve(std::span<const TIVPoint> points, const TModuleFitConditions& conditions,
                                const TFitOptions& options = {});

// One row per fitted quantity (IL, I0, Rs, Rsh, a, n), texts with this
// decimal separator; Box is the row's index.
std::array<TFittedRow, 6> FittedRows(const TModuleFitResult& fit, char separator = '.');
