// The exact solution of the single-diode model: the same equation and
// constants as the scan in cell_model.h, solved to the last few bits instead
// of stepped through in 10 nA trials.
//
//   I = (exp(q·(V − Rs·I)/(n·k·T)) − 1)·Jo·S + (V − Rs·I)/Rsh − Jph·S
//
// The current I (A) is negative while the cell delivers power. Every
// function here first checks that the parameters lie inside the model's
// domain (S, Jo, Rsh, n, T > 0; Jph, Rs ≥ 0; all finite) and throws
// EOutsideModel otherwise.
#pragma once

#include <span>
#include <string>
#include <utility>

#include "core/cell.h"
#include "core/errors.h"

// A parameter set or voltage for which the exact model is not defined or not
// computable in double precision. Parameter names the input at fault ("S",
// "Jo", "Jph", "Rs", "Rsh", "n", "T" or "V"), so a window can mark its box.
class EOutsideModel : public Exception {
public:
    EOutsideModel(std::string parameter, const std::string& message)
        : Exception(message), Parameter(std::move(parameter)) {}

    std::string Parameter;
};

// Throws EOutsideModel when the parameters lie outside the model's domain or
// their derived quantities (Jo·S, Jph·S, n·k·T/q, 1/Rsh, Rs/Rsh) leave the
// double range. Every function below calls it first.
void CheckModelDomain(const TCellParameters& parameters);

// The current in A at terminal voltage V (volt), within a few units in the
// last place of max(|I|, Isc). Throws EOutsideModel for a non-finite V and
// EOverflow when the current itself exceeds the double range.
double ExactCurrent(const TCellParameters& parameters, double V);

// ExactCurrent for every voltage of V, written to the same index of I. Each
// solution starts the next, so neighbouring voltages in order are cheapest;
// any order gives the same results. Throws std::invalid_argument when the
// spans differ in size, before anything is written.
void ExactCurve(const TCellParameters& parameters, std::span<const double> V, std::span<double> I);

// The nine figures from the exact curve, each to a relative 1e-12 or better:
// Isc = −I(0); Voc where I = 0; Pmax the maximum of −V·I over V, at Vmax
// with Imax = −I; FF = Pmax/(Voc·Isc), without a value when Isc = 0 (Jph = 0);
// Efficiency = Pmax/(IncidentPowerDensity·S)·100; Rsc and Roc the
// differential resistance dV/dI at V = 0 and at I = 0.
TCellFigures ExactFigures(const TCellParameters& parameters);

// Differential resistance dV/dI in Ω at a solution (V, I) of the model:
// Rs + 1/(Jo·S·q/(n·k·T)·exp(q·(V − Rs·I)/(n·k·T)) + 1/Rsh).
double DifferentialResistance(const TCellParameters& parameters, double V, double I);

// Partial derivatives of the current with respect to the fitted parameters
// at a solution (V, I), V held fixed, from implicit differentiation of the
// model equation.
struct TCurrentSensitivity {
    double dJo;   // A per A/cm²
    double dJph;  // A per A/cm²
    double dRs;   // A/Ω
    double dRsh;  // A/Ω
    double dn;    // A per unit of ideality factor
};

TCurrentSensitivity CurrentSensitivity(const TCellParameters& parameters, double V, double I);
