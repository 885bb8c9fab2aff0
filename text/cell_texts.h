// The texts of a calculation: seven input texts to the cell parameters, the
// nine figures to their output texts, and the names and full-precision form
// that the command-line outputs use. Plain C++, shared by the window and the
// command-line tool; the decimal separator is a parameter, so no locale is
// involved.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/cell.h"

// What the input boxes hold at start-up, in the order S, Jo, Jph, Rs, Rsh,
// n, T: the main window's start values ("10e-3" is 0.01).
inline constexpr std::array<const char*, 7> StartTexts{"0.5", "1e-13", "10e-3", "10", "50000", "1", "300"};

// What an output box shows for a figure the sweep gave no value for: an em
// dash (U+2014, UTF-8), so no stale number stays beside fresh ones.
inline constexpr const char* MissingFigureText = "\u2014";

// The parameters in the order of the window's input boxes.
inline constexpr std::array<std::string_view, 7> ParameterNames{"S", "Jo", "Jph", "Rs", "Rsh", "n", "T"};

// The figures in the order of the window's output boxes.
inline constexpr std::array<std::string_view, 9> FigureNames{"Isc",        "Voc",  "Pmax", "FF",  "Efficiency",
                                                             "Imax",       "Vmax", "Roc",  "Rsc"};

// The seven input texts in box order.
using TParameterTexts = std::array<std::string, 7>;

// Returns the start texts, ready to be overridden one by one.
TParameterTexts StartParameterTexts();

// Returns the parameters read from the texts of S, Jo, Jph, Rs, Rsh, n and T
// (in that order, units as in TCellParameters), each through ParseNumber.
// Throws what ParseNumber throws for the first text that fails; later texts
// are not read.
TCellParameters ParseCellParameters(const std::array<std::string, 7>& texts, char separator);

// The same, asking textOf(0) … textOf(6) for each text only when its turn
// comes, so a text after the first bad one is never fetched.
TCellParameters ParseCellParameters(const std::function<std::string(std::size_t)>& textOf, char separator);

// Returns the nine output texts in the order Isc, Voc, Pmax, FF, Efficiency,
// Imax, Vmax, Roc, Rsc: Isc with IscPattern, the others with FigurePattern,
// and MissingFigureText for a figure without a value. Throws nothing but
// std::bad_alloc.
std::array<std::string, 9> FormatCellFigures(const TCellFigures& figures, char separator);

// Returns the nine figures in FigureNames order; no value where the sweep
// gave none. Throws nothing.
std::array<std::optional<double>, 9> FigureValues(const TCellFigures& figures);

// Returns x in the shortest form that reads back to the same double
// ("0.004999000001714", "1e-13", "-0.2"); "inf", "-inf" or "nan" for a
// value that is not finite. Throws nothing but std::bad_alloc.
std::string RoundTripText(double x);

// The same with this decimal separator in place of ".".
std::string RoundTripText(double x, char separator);

// Appends RoundTripText(x, separator) to out, without a string of its own:
// the batch writes millions of them.
void AppendRoundTripText(std::string& out, double x, char separator);
