// One calculation from the seven parameter texts, as the window's Calculate
// command does it, plus the names and the full-precision form the
// command-line outputs share.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/sweep.h"
#include "ui/calculate.h"

// The parameters in the order of the window's input boxes.
inline constexpr std::array<std::string_view, 7> ParameterNames{"S", "Jo", "Jph", "Rs", "Rsh", "n", "T"};

// The figures in the order of the window's output boxes.
inline constexpr std::array<std::string_view, 9> FigureNames{"Isc",        "Voc",  "Pmax", "FF",  "Efficiency",
                                                             "Imax",       "Vmax", "Roc",  "Rsc"};

using TParameterTexts = std::array<std::string, 7>;

// Returns the start texts, ready to be overridden one by one.
TParameterTexts StartParameterTexts();

// The outcome of a successful calculation.
struct TCalculation {
    TCellFigures Figures;
    std::uint64_t Evaluations;  // model evaluations of the sweep
};

// The window's chart: 300 × 300 pixels.
inline constexpr int ChartSize = 300;

// Returns the figures of the texts (read with ParseNumber and this decimal
// separator) and the evaluation count, handing every sweep point to the
// sink. Every point is first placed on the window's chart, so a point the
// chart cannot place fails here as it fails the window. Throws EConvertError
// or EOverflow for the first bad text, EOverflow or EInvalidOp for a point
// the chart cannot place, and the failures of RunSweep and of the sink.
TCalculation Calculate(const TParameterTexts& texts, char separator, const TPointSink& sink);

// Returns the nine figures in FigureNames order; no value where the sweep
// gave none. Throws nothing.
std::array<std::optional<double>, 9> FigureValues(const TCellFigures& figures);

// Returns x in the shortest form that reads back to the same double
// ("0.004999000001714", "1e-13", "-0.2"); "inf", "-inf" or "nan" for a
// value that is not finite. Throws nothing but std::bad_alloc.
std::string RoundTripText(double x);
