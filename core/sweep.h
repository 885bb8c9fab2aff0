// The voltage sweep: the whole calculation without a user interface.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "core/cell.h"
#include "core/current_search.h"

// One evaluated point of the sweep.
struct TSweepPoint {
    double V;  // terminal voltage, V
    double I;  // model current, A; negative while the cell delivers power
};

// Receives each point synchronously, once, in sweep order. What it throws
// leaves RunSweep unchanged.
using TPointSink = std::function<void(const TSweepPoint&)>;

inline constexpr double SweepStartVoltage = -0.2;   // V
inline constexpr double SweepStep = 0.001;          // V, added after each point
inline constexpr double SweepEndVoltage = 1.0;      // V, inclusive
inline constexpr double IscWindow = 1e-6;           // V, strict
inline constexpr double VocWindow = 5e-5;           // A, strict
inline constexpr int SweepPointCount = 1200;
inline constexpr TVoltageGrid SweepGrid{SweepStartVoltage, SweepStep, SweepEndVoltage};

// What a sweep did, kept up to date while it runs, so that it also tells
// how far a failing sweep got.
struct TSweepStats {
    std::uint64_t Evaluations = 0; // model evaluations
    int Points = 0;                // points handed to the sink
};

// Runs the 1200-point sweep from −0.2 V, hands every point to the sink and
// returns the figures. Throws EZeroDivide, EOverflow or EInvalidOp from the
// model and from the figures' divisions, and whatever the sink throws. Both
// search methods give the same points, figures and failures.
TCellFigures RunSweep(const TCellParameters& parameters, const TPointSink& sink, TSweepStats* stats = nullptr,
                      TSearchMethod method = TSearchMethod::Fast);
