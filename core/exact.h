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

#include <optional>
#include <span>
#include <string>
#include <utility>

#include "core/cell.h"
#include "core/diode.h"
#include "core/errors.h"

// A parameter set or voltage for which the exact model is not defined or not
// computable in double precision. Parameter names the input at fault ("S",
// "Jo", "Jph", "Rs", "Rsh", "n", "T" or "V" for a cell; "IL", "I0", "Rs",
// "Rsh", "a" or "V" for TDiodeParameters), so a window can mark its box.
class EOutsideModel : public Exception {
public:
    ORISELLE_EXCEPTION_NAME(EOutsideModel)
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

// The current at every voltage of V into I, the parameters prepared once; each
// from an anchor on a grid of voltages fixed by the parameters, so it depends on
// its own voltage alone (the same bits however V is split), within ExactCurrent's
// promise. Throws std::invalid_argument when the spans differ in size.
void ExactCurrents(const TCellParameters& parameters, std::span<const double> V, std::span<double> I);

// ExactCurrent for every voltage of V, written to the same index of I. Each
// solution starts the next, so neighbouring voltages in order are cheapest;
// any order gives the same results. Throws std::invalid_argument when the
// spans differ in size, before anything is written.
void ExactCurve(const TCellParameters& parameters, std::span<const double> V, std::span<double> I);

// The range, in the quantities' own units, in which the photocurrent, the
// thermal voltage and the resistances must lie for the promise below.
inline constexpr double ExactVerifiedLow = 1e-30, ExactVerifiedHigh = 1e30;

// Accuracy and domain. The promise below holds wherever the domain check
// passes: besides the conditions above, the photocurrent Jph·S, the
// saturation current Jo·S (upwards only), the thermal voltage n·k·T/q and
// both resistances lie within 1e-30 to 1e30 of their units, the range over
// which the solution is verified against a quad-precision reference over
// every decade (inputs beyond it are refused by name, not computed less
// accurately). ExactFigures further refuses, by name, parameters whose Voc,
// Isc or power leaves the range of ordinary doubles.
//
// The nine figures from the exact curve, each to a relative 1e-12 or better:
// Isc = −I(0); Voc where I = 0; Pmax the maximum of −V·I over V, at Vmax
// with Imax = −I; FF = Pmax/(Voc·Isc), without a value when Isc = 0 (Jph = 0);
// Efficiency = Pmax/(IncidentPowerDensity·S)·100; Rsc and Roc the
// differential resistance dV/dI at V = 0 and at I = 0.
TCellFigures ExactFigures(const TCellParameters& parameters);

// A figure that the inputs make physically impossible, and the input that
// does it (a cell parameter's name), so that every program shows the same.
struct TFigureWarning {
    std::string Parameter;
    std::string Message;
};

// A warning when the efficiency exceeds 100 %: the cell would deliver more
// than the IncidentPowerDensity falling on it. The efficiency is about
// FF·Voc·Jph/IncidentPowerDensity, so S cancels: the warning names Jph when
// the photocurrent density alone is beyond what the light can give
// (Jph·1 V above the incident power), otherwise Jo, which sets Voc. Nothing
// for efficiencies up to 100 %.
std::optional<TFigureWarning> EfficiencyWarning(const TCellParameters& parameters, const TCellFigures& figures);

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

// CurrentSensitivity at every point (V[k], I[k]), the parameters checked and
// prepared once. Throws std::invalid_argument when the spans differ in size.
void CurrentSensitivities(const TCellParameters& parameters, std::span<const double> V, std::span<const double> I,
                          std::span<TCurrentSensitivity> sensitivities);

// --- The same solution for TDiodeParameters, in the generator convention
// (current positive while the device delivers power). The domain: IL ≥ 0,
// I0 > 0, Rs ≥ 0, a > 0, all finite; Rsh > 0, +infinity for no shunt. The
// accuracy promise is the cell functions' one.

// Throws EOutsideModel naming "IL", "I0", "Rs", "Rsh" or "a" when the
// parameters lie outside the model's domain, and "D2MuTau" (finite, ≥ 0,
// below NsVbi) or "NsVbi" (finite, > 0 where D2MuTau > 0) for the
// recombination loss. A lit device with the loss is solved in
// recombination.h, to the same promise; with Rs = 0 its current at a V at
// or above NsVbi is refused naming "V".
void CheckModelDomain(const TDiodeParameters& parameters);

// The current in A at terminal voltage V (volt), positive while delivering.
// Throws EOutsideModel naming "V" for a non-finite V.
double ExactCurrent(const TDiodeParameters& parameters, double V);

// ExactCurrents of the cell functions for the diode: each current depends
// only on the parameters and its own voltage, within ExactCurrent's promise.
// Throws std::invalid_argument when the spans differ in size.
void ExactCurrents(const TDiodeParameters& parameters, std::span<const double> V, std::span<double> I);

// ExactCurrent for every voltage of V, written to the same index of I.
// Throws std::invalid_argument when the spans differ in size.
void ExactCurve(const TDiodeParameters& parameters, std::span<const double> V, std::span<double> I);

// The figures of a single-diode device, generator convention.
struct TDiodeFigures {
    double Isc;   // A, current at V = 0
    double Voc;   // V, voltage at I = 0
    double Pmax;  // W, maximum of V·I
    double Imp;   // A, current at the maximum-power point
    double Vmp;   // V, voltage at the maximum-power point
    double FF;    // Pmax/(Voc·Isc); 0 for a dark device
    double Roc;   // Ω, −dV/dI at I = 0
    double Rsc;   // Ω, −dV/dI at V = 0
};

// The figures from the exact curve, each within the cell figures' promise.
TDiodeFigures ExactFigures(const TDiodeParameters& parameters);
