#include "text/cell_texts.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "text/number_text.h"

namespace {

std::string FormatFigure(const std::optional<double>& figure, char separator)
{
    return figure ? FormatNumber(*figure, FigurePattern, separator) : std::string(MissingFigureText);
}

} // namespace

TCellParameters ParseCellParameters(const std::array<std::string, 7>& texts, char separator)
{
    // The texts as they stand, in box order: the first bad text is the one
    // reported. (No copy of each text through the fetching overload: the
    // batch reads millions.)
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
    // The longest shortest form of a double is 24 characters
    // ("-2.2250738585072014e-308").
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, x);
    return std::string(buffer, result.ptr);
}

std::string RoundTripText(double x, char separator)
{
    std::string text;
    AppendRoundTripText(text, x, separator);
    return text;
}

void AppendRoundTripText(std::string& out, double x, char separator)
{
    // The longest shortest form of a double is 24 characters
    // ("-2.2250738585072014e-308").
    char buffer[32];
    const char* end = std::to_chars(buffer, buffer + sizeof buffer, x).ptr;
    if (separator != '.')
        std::replace(buffer, buffer + (end - buffer), '.', separator);
    out.append(buffer, static_cast<std::size_t>(end - buffer));
}
