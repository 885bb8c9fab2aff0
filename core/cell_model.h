// The single-diode model of a solar cell and the search that solves it for
// the current at one terminal voltage.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/cell.h"

// The current search.
inline constexpr double SearchStartCurrent = -0.006; // A, trial current at the start
inline constexpr double SearchCeiling = 0.1;         // A, inclusive upper bound of the trial current
inline constexpr double SearchStep = 1e-8;           // A, added after each miss
inline constexpr double SearchTolerance = 1e-6;      // A, strict bound on |trial - model|

// Limits of the model's exponential: at or above ExpOverflowArgument it is
// +infinity (a value, not a failure); at or below ExpUnderflowArgument it is 0.
inline constexpr double ExpOverflowArgument = 709.7822265625;
inline constexpr double ExpUnderflowArgument = -708.39599609375;

// exp(a) with the model's range limits. Never throws. Inline: it sits in
// every model evaluation.
inline double ModelExp(double a)
{
    if (a >= ExpOverflowArgument)
        return HUGE_VAL;
    if (a <= ExpUnderflowArgument)
        return 0.0;
    return std::exp(a);
}

// Model current in A for terminal voltage V (volt) and trial current I (A):
// ((exp(q·Vd/(n·k·T)) − 1)·SaturationCurrent + Vd/Rsh) − Jph·S with
// Vd = V − Rs·I, every named quantity rounded to double as it is formed.
// Throws EZeroDivide, EOverflow or EInvalidOp where the arithmetic fails.
double ModelCurrent(const TCellParameters& parameters, double SaturationCurrent, double V, double I);

// Jo·S in A, the diode's saturation current. Throws EOverflow when the
// product overflows.
double SaturationCurrent(const TCellParameters& parameters);

// Where the upward scan of the trial current stands. The scan keeps its
// position from one voltage to the next, so it must be given increasing
// voltages.
struct TScanPosition {
    double Trial = SearchStartCurrent;  // A, the next trial current
    double Model = 0;                   // A, result of the last evaluation
    std::uint64_t Evaluations = 0;      // model evaluations made, including one that failed
};

// True once the trial current has passed the ceiling: the scan then makes
// no more evaluations and returns its last model current again.
inline bool ScanExhausted(const TScanPosition& position) { return !(position.Trial <= SearchCeiling); }

// The plain upward scan for voltage V (volt) from the position on: the model
// current in A it settles on, the value of its last evaluation. Advances the
// position; throws the failures of ModelCurrent. The reference every faster
// search must match bit for bit.
double ScanCurrent(const TCellParameters& parameters, double saturation, double V, TScanPosition& position);
