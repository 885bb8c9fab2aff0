#include "plot/calculation.h"

#include "core/errors.h"
#include "plot/iv_plot.h"
#include "text/failure_text.h"

TCellFigures Calculate(const TParameterTexts& texts, char separator, const TCalculationOutputs& outputs)
{
    // The frame covers the whole surface: the previous curve is gone before
    // any input is looked at, also when one of them turns out to be bad.
    const TPlotGeometry geometry = outputs.Surface ? DrawPlotFrame(*outputs.Surface, ChartSize, ChartSize)
                                                   : MakePlotGeometry(ChartSize, ChartSize);
    const TCellParameters parameters = ParseCellParameters(texts, separator);
    const TPointSink chartThenSink = [&](const TSweepPoint& point) {
        // A current too large for a pixel coordinate ends the calculation
        // before the point reaches the sink.
        if (outputs.Surface)
            PlotPoint(*outputs.Surface, geometry, point);
        else
            PointToPixel(geometry, point);
        if (outputs.Sink)
            outputs.Sink(point);
    };
    return RunSweep(parameters, chartThenSink, outputs.Stats, outputs.Method);
}

TCalculationOutcome TryCalculate(const TParameterTexts& texts, char separator, TPlotSurface* surface,
                                 const TPointSink& sink, TSearchMethod method)
{
    TCalculationOutcome outcome;
    try {
        outcome.Figures = Calculate(texts, separator, {surface, sink, &outcome.Stats, method});
    } catch (const Exception& failure) {
        outcome.Failure = TCalculationFailure{failure.ClassName(), FailureText(failure.what())};
    }
    return outcome;
}
