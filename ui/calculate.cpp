/*
 * Converts between the text boxes' strings and the calculation's numbers: seven texts become a
 * TCellParameters, and a TCellFigures becomes nine texts. Both directions go by position, and the
 * same separator character is handed to each number conversion.
 */
#include "ui/calculate.h"

#include <optional>

#include "ui/number_text.h"

namespace {

// Tests whether a value is present, not whether it is nonzero, so a figure of 0 is still formatted
// as a number.
std::string FormatFigure(const std::optional<double>& figure, char separator)
{
    return figure ? FormatNumber(*figure, FigurePattern, separator) : std::string(MissingFigureText);
}

} // namespace

TCellParameters ParseCellParameters(const std::array<std::string, 7>& texts, char separator)
{
    // The lambda may hold texts by reference because the other overload finishes with it before
    // returning.
    return ParseCellParameters([&texts](std::size_t i) { return texts[i]; }, separator);
}

TCellParameters ParseCellParameters(const std::function<std::string(std::size_t)>& textOf, char separator)
{
    // One statement per field, in box order: the first bad text is the one
    // reported and nothing after it is fetched.
    TCellParameters parameters{};
    parameters.S = ParseNumber(textOf(0), separator);
    parameters.Jo = ParseNumber(textOf(1), separator);
    parameters.Jph = ParseNumber(textOf(2), separator);
    parameters.Rs = ParseNumber(textOf(3), separator);
    parameters.Rsh = ParseNumber(textOf(4), separator);
    parameters.n = ParseNumber(textOf(5), separator);
    parameters.T = ParseNumber(textOf(6), separator);
    return parameters;
}

std::array<std::string, 9> FormatCellFigures(const TCellFigures& figures, char separator)
{
    // TForm1::Button1Click writes these by index into Edit8 to Edit16, so a changed order here
    // would put figures in the wrong boxes.
    return {
        FormatNumber(figures.Isc, IscPattern, separator),
        FormatFigure(figures.Voc, separator),
        FormatNumber(figures.Pmax, FigurePattern, separator),
        FormatFigure(figures.FF, separator),
        FormatNumber(figures.Efficiency, FigurePattern, separator),
        FormatNumber(figures.Imax, FigurePattern, separator),
        FormatNumber(figures.Vmax, FigurePattern, separator),
        FormatFigure(figures.Roc, separator),
        FormatNumber(figures.Rsc, FigurePattern, separator),
    };
}
