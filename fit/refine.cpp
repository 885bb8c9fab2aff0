// The cell's form of the fit: the diode's optimum in the cell's parameters.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <span>
#include <vector>


#include "core/exact.h"
#include "fit/curve.h"
#include "text/cell_texts.h"
#include "text/units.h"

namespace {

std::string ParameterList(const TCellParameters& p)
{
    return "Jo " + MessageNumber(p.Jo) + " A/cm², Jph " + MessageNumber(p.Jph) + " A/cm², Rs " + MessageNumber(p.Rs) +
           " Ω, Rsh " + MessageNumber(p.Rsh) + " Ω, n " + MessageNumber(p.n);
}

// Throws EFitError (OutsideModel) when the exact cell model refuses the
// fitted cell or cannot give its current at every voltage of the curve.
void RequireComputable(const TCellParameters& p, const std::vector<TIVPoint>& points)
{
    try {
        std::vector<double> voltages, currents(points.size());
        for (const TIVPoint& point : points)
            voltages.push_back(point.V);
        ExactCurrents(p, voltages, currents);
    } catch (const Exception& failure) {
        throw EFitError(TFitProblem::OutsideModel, 0,
                        "the fitted cell (" + ParameterList(p) + ") is one the exact model does not compute: " +
                            failure.what());
    }
}

// A fitted density that S has taken below the numbers held to full
// precision (or beyond the largest) is no result: it names S.
void RequireFullPrecision(const char* name, double value, double S)
{
    if (value == 0 || (std::isfinite(value) && std::fabs(value) >= std::numeric_limits<double>::min()))
        return;
    throw EFitError(TFitProblem::BadArea, 0,
                    "with the area S = " + MessageNumber(S) + " cm² the fitted " + name + " would be " +
                        MessageNumber(value) + " A/cm², beyond the range of numbers held to full precision; "
                        "S is the cell's area in cm²");
}

}  // namespace

TFitResult FitCurve(std::span<const TIVPoint> points, const TFitConditions& conditions, const TFitOptions& options)
{
    const TPreparedCurve curve = PrepareCurve(points);
    CheckCellConditions(conditions);
    const TDiodeFit fit = FitDiode(curve, options);

    // The cell's form of the diode's parameters: Jph·S = IL, Jo·S = I0,
    // n·k·T/q = a with the classic constants.
    const double S = conditions.S;
    const double thermalVoltage = BoltzmannConstant * conditions.T / ElementaryCharge;  // V
    const TDiodeParameters& p = fit.Parameters;
    const TDiodeParameters& e = fit.StandardError;
    TFitResult result;
    // A cell's shunt is finite: where the optimum has none, the largest
    // shunt the exact model is verified for stands in (its current is 1e-30
    // of the voltage), and its standard error says unbounded.
    result.Parameters = {S, p.I0 / S, p.IL / S, p.Rs, std::min(p.Rsh, ExactVerifiedHigh), p.a / thermalVoltage,
                         conditions.T};
    result.StandardError = {e.I0 / S, e.IL / S, e.Rs, std::isinf(p.Rsh) ? INFINITY : e.Rsh, e.a / thermalVoltage};
    result.ResidualRms = fit.ResidualRms;
    result.Points = fit.Points;
    result.Iterations = fit.Iterations;
    result.Converged = fit.Converged;
    result.Warnings = fit.Warnings;
    if (!result.Converged)
        throw EFitError(TFitProblem::NotConverged, 0,
                        "the fit did not converge within " + std::to_string(options.MaxCurveEvaluations) +
                            " curve evaluations; the best point reached has a residual RMS of " +
                            MessageNumber(result.ResidualRms) + " A",
                        result);
    RequireFullPrecision("Jo", result.Parameters.Jo, S);
    RequireFullPrecision("Jph", result.Parameters.Jph, S);
    RequireComputable(result.Parameters, curve.Points);
    return result;
}

std::array<TFittedRow, 5> FittedRows(const TFitResult& fit, char separator)
{
    const TCellParameters& p = fit.Parameters;
    const TFittedValues& e = fit.StandardError;
    const auto row = [separator](std::size_t box, double value, double error) {
        return TFittedRow{ParameterNames[box], ParameterUnits[box], box,   value, RoundTripText(value, separator),
                          error,
                          std::isinf(error) ? std::string(UnboundedErrorText) : RoundTripText(error, separator)};
    };
    return {row(1, p.Jo, e.Jo), row(2, p.Jph, e.Jph), row(3, p.Rs, e.Rs), row(4, p.Rsh, e.Rsh), row(5, p.n, e.n)};
}
