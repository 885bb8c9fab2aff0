#include "ui/calculate.h"

#include <optional>

#include "ui/number_text.h"

namespace {

std::string FormatFigure(const std::optional<double>& figure, char separator)
{
    return figure ? FormatNumber(*figure, FigurePattern, separator) : std::string(MissingFigureText);
}

} // namespace

TCellParameters ParseCellParameters(const std::array<std::string, 7>& texts, char separator)
{
    // Field by field in box order, so the first bad text is the one reported.
    TCellParameters parameters{};
    parameters.S = ParseNumber(texts[0], separator);
    parameters.Jo = ParseNumber(texts[1], separator);
    parameters.Jph = ParseNumber(texts[2], separator);
    parameters.Rs = ParseNumber(texts[3], separator);
    parameters.Rsh = ParseNumber(texts[4], separator);
    parameters.n = ParseNumber(texts[5], separator);
    parameters.T = ParseNumber(texts[6], separator);
    return parameters;
}

std::array<std::string, 9> FormatCellFigures(const TCellFigures& figures, char separator)
{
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
