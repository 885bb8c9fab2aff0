#include "cli/calculation.h"

#include <charconv>

#include "plot/iv_plot.h"
#include "ui/calculate.h"

TParameterTexts StartParameterTexts()
{
    TParameterTexts texts;
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = StartTexts[i];
    return texts;
}

TCalculation Calculate(const TParameterTexts& texts, char separator, const TPointSink& sink)
{
    const TCellParameters parameters = ParseCellParameters(texts, separator);
    // The window plots each point as its sink; a current too large for a
    // pixel coordinate ends its calculation, so it ends this one too,
    // before the point reaches the sink.
    const TPlotGeometry geometry = MakePlotGeometry(ChartSize, ChartSize);
    const TPointSink placeThenSink = [&](const TSweepPoint& point) {
        PointToPixel(geometry, point);
        sink(point);
    };
    TSweepStats stats;
    const TCellFigures figures = RunSweep(parameters, placeThenSink, &stats);
    return {figures, stats.Evaluations};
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
