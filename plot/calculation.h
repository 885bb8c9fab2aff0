// One calculation from the seven parameter texts, exactly as the window's
// Calculate command performs it: the chart's frame, the texts read in box
// order, the sweep with every point placed on the chart, the figures. The
// window, the command-line tool, the tests and the fuzzer all run this one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/errors.h"
#include "core/sweep.h"
#include "plot/plot_surface.h"
#include "text/cell_texts.h"

// Where a calculation's points go besides the figures.
struct TCalculationOutputs {
    // The chart's surface, ChartSize × ChartSize pixels: framed before any
    // text is read, then each point drawn as it comes. Without a surface
    // each point is still placed on the chart, so a point the chart cannot
    // place fails the same way.
    TPlotSurface* Surface = nullptr;
    // Receives each point after the chart has placed it; may be empty.
    TPointSink Sink;
    // How far the calculation got, kept up to date also when it fails.
    TSweepStats* Stats = nullptr;
    TSearchMethod Method = TSearchMethod::Fast;
};

// Returns the figures of the texts (S, Jo, Jph, Rs, Rsh, n, T, read with
// ParseNumber and this decimal separator). Throws EConvertError or EOverflow
// for the first bad text, EOverflow or EInvalidOp for a point the chart
// cannot place, and the failures of RunSweep and of the sink.
TCellFigures Calculate(const TParameterTexts& texts, char separator, const TCalculationOutputs& outputs = {});

// How a calculation ended when it failed: the failure's class name
// ("EZeroDivide", "EOverflow", "EInvalidOp", "EConvertError", …) and its
// message as the failure display shows it.
struct TCalculationFailure {
    std::string Class;
    std::string Message;
};

// A calculation's outcome as a value: figures or the failure, and how far it
// got.
struct TCalculationOutcome {
    std::optional<TCellFigures> Figures;
    std::optional<TCalculationFailure> Failure;
    TSweepStats Stats;
};

// Runs Calculate and returns its outcome; a failure of the system's own
// family (Exception) becomes Failure, anything else propagates.
TCalculationOutcome TryCalculate(const TParameterTexts& texts, char separator, TPlotSurface* surface = nullptr,
                                 const TPointSink& sink = {}, TSearchMethod method = TSearchMethod::Fast);
