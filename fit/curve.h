// The checked, sorted form of a measured curve, and the least-squares
// optimum of the single-diode model for it, shared by the cell's and the
// module's fit and by the simple extraction.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/diode.h"
#include "fit/fit.h"

struct TPreparedCurve {
    std::vector<TIVPoint> Points;  // sorted by rising voltage, load convention
    double Isc;                    // A, short-circuit current, positive (−I at 0 V, or at the lowest voltage)
    double ShuntSlope;             // 1/Ω, dI/dV near short circuit; 0 without points there
    bool NearShortCircuit;         // some point lies within a tenth of the highest voltage of 0 V
};

// Checks the points and sorts them. Throws EFitError with a message naming
// what is wrong.
TPreparedCurve PrepareCurve(std::span<const TIVPoint> points);

// Throws EFitError (BadArea, BadTemperature) unless S and T can describe a cell.
void CheckCellConditions(const TFitConditions& conditions);

// The simple extraction on a prepared curve with points near short circuit.
TCellParameters ExtractParameters(const TPreparedCurve& curve, const TFitConditions& conditions);

// The least-squares optimum of the single-diode model for a curve, in the
// generator convention and in A, V and Ω.
struct TDiodeFit {
    TDiodeParameters Parameters;     // Rsh +infinity where the optimum has no shunt current
    TDiodeParameters StandardError;  // +infinity where the points do not determine the parameter
    double ResidualRms;              // A
    double Voc;                      // V, the fitted curve's open-circuit voltage
    int Points;
    int Iterations;                  // Jacobian evaluations
    bool Converged;
    std::vector<TFitWarning> Warnings;
};

// Fits IL, I0, Rs, Rsh and a to the prepared curve. A fit that did not
// converge comes back with Converged false (its best point); a curve whose
// points do not determine IL throws EFitError (NoShortCircuit). Throws
// EFitStopped when options.Stop is set.
TDiodeFit FitDiode(const TPreparedCurve& curve, const TFitOptions& options);

// The parameters in words, for messages.
std::string DiodeParameterList(const TDiodeParameters& p);

// x with four significant digits, for messages.
std::string MessageNumber(double x);
