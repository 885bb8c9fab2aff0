// The lab window's texts that leave it or come into it: the figures for the
// clipboard, the curve as CSV, the fitted values for the boxes and the
// program's arguments. Plain C++, no Qt.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/sweep.h"
#include "fit/fit.h"
#include "report/command_line.h"
#include "text/cell_texts.h"
#include "text/units.h"

// One line "Name<TAB>value<TAB>unit" per figure in FigureNames order, values
// in full precision (RoundTripText; an empty value for a figure without
// one), then, after a fit, one such line for each fitted parameter. Lines
// end in "\n".
std::string FiguresClipboardText(const TCellFigures& figures, const std::optional<TFitResult>& fit);

// The curve as CSV: header "V,I,P", then one line per point, V in volt, I in
// ampere in the model's convention (negative while delivering, so the file
// reads back unchanged), P = −V·I in watt (delivered power), full precision.
// With "," as the decimal separator the fields are separated by ";".
std::string CurveCsv(std::span<const double> V, std::span<const double> I, char separator);

// What the command line asks for: the seven parameter texts (start texts
// unless given) and a measured-curve file to load.
struct TLabArguments {
    TParameterTexts Texts = StartParameterTexts();
    std::optional<std::string> CurveFile;
};

// Reads "--S TEXT" … "--T TEXT" (also "--S=TEXT") and at most one file name
// by the command-line rule of oriselle-cli (ParseCommandLine); arguments[0]
// is the program. A text may start with "-" ("--Rs -1"). Throws EUsageError
// for an unknown option, an option without its text or a second file.
TLabArguments ParseLabArguments(std::span<const std::string> arguments);

// A value for the window's figure columns: 7 significant digits with this
// decimal separator ("0.004999", "1.234568e-05").
std::string ShortValueText(double value, char separator);

// A relative difference for the window: signed, 2 decimals of its exponent
// form ("+1.23e-05"); "0" when it is exactly 0.
std::string DifferenceText(double difference, char separator);
