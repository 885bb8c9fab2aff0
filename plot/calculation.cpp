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

std::string FailureClassName(const Exception& failure)
{
    if (dynamic_cast<const EZeroDivide*>(&failure))
        return "EZeroDivide";
    if (dynamic_cast<const EOverflow*>(&failure))
        return "EOverflow";
    if (dynamic_cast<const EInvalidOp*>(&failure))
        return "EInvalidOp";
    if (dynamic_cast<const EConvertError*>(&failure))
        return "EConvertError";
    if (dynamic_cast<const EMathError*>(&failure))
        return "EMathError";
    return "Exception";
}

TCalculationOutcome TryCalculate(const TParameterTexts& texts, char separator, TPlotSurface* surface,
                                 const TPointSink& sink, TSearchMethod method)
{
    TCalculationOutcome outcome;
    try {
        outcome.Figures = Calculate(texts, separator, {surface, sink, &outcome.Stats, method});
    } catch (const Exception& failure) {
        outcome.Failure = TCalculationFailure{FailureClassName(failure), FailureText(failure.what())};
    }
    return outcome;
}
