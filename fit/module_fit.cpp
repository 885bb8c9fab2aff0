#include "fit/module_fit.h"

#include <cmath>

#include "core/module.h"
#include "fit/curve.h"
#include "text/cell_texts.h"

TModuleFitResult FitModuleCurve(std::span<const TIVPoint> points, const TModuleFitConditions& conditions,
                                const TFitOptions& options)
{
    const TPreparedCurve curve = PrepareCurve(points);
    if (!(conditions.Ns >= 1))
        throw EFitError(TFitProblem::Other, 0,
                        "the number of cells in series must be at least 1, not " + std::to_string(conditions.Ns));
    if (!std::isfinite(conditions.Tc) || !(conditions.Tc > -ZeroCelsius))
        throw EFitError(TFitProblem::BadTemperature, 0,
                        "the cell temperature must be a finite number of °C above −273.15, not " +
                            MessageNumber(conditions.Tc));
    const TDiodeFit fit = FitDiode(curve, options);
    if (!fit.Converged)
        throw EFitError(TFitProblem::NotConverged, 0,
                        "the fit did not converge within " + std::to_string(options.MaxCurveEvaluations) +
                            " curve evaluations; the best point reached has a residual RMS of " +
                            MessageNumber(fit.ResidualRms) + " A");
    // a = n·Ns·k·Tk/q with the exact SI constants.
    const double perCell = conditions.Ns * BoltzmannEV * (conditions.Tc + ZeroCelsius);  // V per unit of n
    const TDiodeParameters& p = fit.Parameters;
    const TDiodeParameters& e = fit.StandardError;
    TModuleFitResult result;
    result.Conditions = conditions;
    result.Parameters = {p.IL, p.I0, p.Rs, p.Rsh, p.a, p.a / perCell};
    result.StandardError = {e.IL, e.I0, e.Rs, e.Rsh, e.a, e.a / perCell};
    result.ResidualRms = fit.ResidualRms;
    result.Points = fit.Points;
    result.Iterations = fit.Iterations;
    result.Warnings = fit.Warnings;
    return result;
}

std::array<TFittedRow, 6> FittedRows(const TModuleFitResult& fit, char separator)
{
    const TModuleFitValues& p = fit.Parameters;
    const TModuleFitValues& e = fit.StandardError;
    const auto row = [separator](std::size_t box, std::string_view name, std::string_view unit, double value,
                                 double error) {
        return TFittedRow{name, unit, box, value, RoundTripText(value, separator), error,
                          std::isinf(error) ? std::string(UnboundedErrorText) : RoundTripText(error, separator)};
    };
    return {row(0, "IL", "A", p.IL, e.IL), row(1, "I0", "A", p.I0, e.I0), row(2, "Rs", "Ω", p.Rs, e.Rs),
            row(3, "Rsh", "Ω", p.Rsh, e.Rsh), row(4, "a", "V", p.a, e.a), row(5, "n", "", p.n, e.n)};
}
