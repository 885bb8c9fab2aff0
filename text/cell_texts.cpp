#include "text/cell_texts.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "core/shortest_text.h"
#include "text/decimal_forms.h"
#include "text/number_text.h"

namespace {

std::string FormatFigure(const std::optional<double>& figure, char separator)
{
    return figure ? FormatNumber(*figure, FigurePattern, separator) : std::string(MissingFigureText);
}

} // namespace

TCellParameters ParseCellParameters(const std::array<std::string, 7>& texts, char separator)
{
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

TParameterTexts StartParameterTexts()
{
    TParameterTexts texts;
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = StartTexts[i];
    return texts;
}

std::array<std::optional<double>, 9> FigureValues(const TCellFigures& figures)
{
    return {figures.Isc,  figures.Voc,  figures.Pmax, figures.FF,  figures.Efficiency,
            figures.Imax, figures.Vmax, figures.Roc,  figures.Rsc};
}

std::string RoundTripText(double x)
{
    return ShortestText(x);
}

std::string RoundTripText(double x, char separator)
{
    return WithDecimalSeparator(RoundTripText(x), separator);
}

std::string WithDecimalSeparator(std::string text, char separator)
{
    if (separator != '.')
        std::replace(text.begin(), text.end(), '.', separator);
    return text;
}
