// The single-diode model with a thin-film cell's recombination loss, the
// current IL·D2MuTau/(NsVbi − Vd) taken inside the cell at the diode voltage
// Vd = V + I·Rs (generator convention, positive while delivering):
//
//   I = IL − I0·(exp(Vd/a) − 1) − Vd/Rsh − IL·D2MuTau/(NsVbi − Vd)
//
// The exact model's functions for TDiodeParameters hand a device with
// D2MuTau > 0 to these, after CheckModelDomain; the accuracy promise is
// theirs. Vd stays below NsVbi at every finite V where Rs > 0; with Rs = 0
// a voltage at or above NsVbi is refused by name ("V").
#pragma once

#include <span>

#include "core/diode.h"
#include "core/exact.h"

// The current at V.
double RecombinationCurrent(const TDiodeParameters& parameters, double V);

// The current at every voltage of V, written to the same index of I (the
// spans of equal size).
void RecombinationCurve(const TDiodeParameters& parameters, std::span<const double> V, std::span<double> I);

// The figures of the curve.
TDiodeFigures RecombinationFigures(const TDiodeParameters& parameters);
