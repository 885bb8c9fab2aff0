// What every model of one cell shares: its seven inputs, the nine figures of
// its curve and the rounded physical constants. The scan (cell_model.h,
// sweep.h) and the exact solution (exact.h) both build on this header, and
// neither needs the other for it.
#pragma once

#include <optional>

// The seven inputs of one calculation, used unchanged (no range test).
struct TCellParameters {
    double S;    // cell area, cm²
    double Jo;   // diode saturation current density, A/cm²
    double Jph;  // photocurrent density, A/cm²
    double Rs;   // series resistance, Ω
    double Rsh;  // shunt (parallel) resistance, Ω
    double n;    // diode ideality factor
    double T;    // cell temperature, K
};

// The main window's start values.
inline constexpr TCellParameters DefaultCellParameters{0.5, 1e-13, 10e-3, 10, 50000, 1, 300};

// Physical constants. These rounded values, not the CODATA ones, are what
// every reference result depends on.
inline constexpr double ElementaryCharge = 1.6e-19;    // C
inline constexpr double BoltzmannConstant = 1.381e-23; // J/K

// The nine figures of a calculation. Voc, FF and Roc have no value when the
// curve gives none: for the scan, no current inside VocWindow (Voc and FF)
// or no pair of points with different currents around the zero crossing
// (Roc); for the exact curve, FF when Isc = 0.
struct TCellFigures {
    double Isc;                 // A, short-circuit current
    std::optional<double> Voc;  // V, open-circuit voltage
    double Pmax;                // W, maximum delivered power
    std::optional<double> FF;   // fill factor Pmax/(Voc·Isc)
    double Efficiency;          // %, Pmax/(IncidentPowerDensity·S)·100
    double Imax;                // A, −I at the maximum-power point
    double Vmax;                // V, V at the maximum-power point
    std::optional<double> Roc;  // Ω, ΔV/ΔI across the current's zero crossing
    double Rsc;                 // Ω, ΔV/ΔI across 0 V
};

// The irradiance the efficiency is measured against.
inline constexpr double IncidentPowerDensity = 0.1; // W/cm²
