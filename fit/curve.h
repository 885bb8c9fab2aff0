// The checked, sorted form of a measured curve and the figures read off it,
// shared by the simple extraction and the refinement.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "fit/fit.h"

struct TPreparedCurve {
    std::vector<TIVPoint> Points;  // sorted by rising voltage
    double Isc;                    // A, short-circuit current, positive (−I at 0 V)
    double ShuntSlope;             // 1/Ω, dI/dV near short circuit
};

// Checks the points and conditions and sorts the points. Throws EFitError
// with a message naming what is wrong.
TPreparedCurve PrepareCurve(std::span<const TIVPoint> points, const TFitConditions& conditions);

// The simple extraction on a prepared curve.
TCellParameters ExtractParameters(const TPreparedCurve& curve, const TFitConditions& conditions);

// x with four significant digits, for messages.
std::string MessageNumber(double x);
