// The terminal voltage at a given current: the exact single-diode model
// solved the other way round, to the same promise as the current at a
// voltage (exact.h).
#pragma once

#include <span>

#include "core/diode.h"

// The voltage in V at which the device carries the current I (A, generator
// convention: positive while it delivers power), within a few units in the
// last place of max(|V|, Voc).
//
// The parameters' domain is ExactCurrent's (CheckModelDomain); the
// recombination loss is not solved this way round and is refused naming
// "D2MuTau". Throws EOutsideModel naming "I" for a non-finite current and
// for a current no voltage carries (I ≥ IL + I0 without a shunt, where the
// diode's reverse current is spent), and EOverflow where the voltage
// leaves the double range.
double ExactVoltage(const TDiodeParameters& parameters, double I);

// The voltage at every current of I into V, the parameters prepared once; each
// from an anchor fixed by the parameters, so it depends on its own current alone,
// within ExactVoltage's promise. Throws std::invalid_argument on unequal sizes.
void ExactVoltages(const TDiodeParameters& parameters, std::span<const double> I, std::span<double> V);
