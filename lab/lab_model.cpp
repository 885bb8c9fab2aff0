#include "lab/lab_model.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/errors.h"
#include "core/exact.h"
#include "text/number_text.h"

namespace {

// The box of a parameter name, or none for a name that is not a box ("V").
std::optional<std::size_t> BoxOf(const std::string& name)
{
    for (std::size_t i = 0; i < ParameterNames.size(); ++i)
        if (ParameterNames[i] == name)
            return i;
    return std::nullopt;
}

// The model rejected this box's value: which rule it broke, told from the
// value itself (Jph and Rs may be 0, the others not), so the window can say
// it in the user's language. What is left is a derived quantity overflowing.
TBoxProblem ProblemOfValue(std::size_t box, double value)
{
    const bool zeroAllowed = ParameterNames[box] == "Jph" || ParameterNames[box] == "Rs";
    if (zeroAllowed && value < 0)
        return TBoxProblem::MustBeNonNegative;
    if (!zeroAllowed && !(value > 0))
        return TBoxProblem::MustBePositive;
    return TBoxProblem::OutsideModel;
}

} // namespace

TLabCalculation RecalculateLab(const TParameterTexts& texts, char separator)
{
    TLabCalculation result;

    // Every box is read, not only up to the first bad one: each shows its
    // own state.
    std::array<double, 7> values{};
    bool allRead = true;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        try {
            values[i] = ParseNumber(texts[i], separator);
            // The sign rules hold for each box alone, so a box breaking one
            // is marked also while another cannot be read.
            const TBoxProblem sign = ProblemOfValue(i, values[i]);
            if (sign != TBoxProblem::OutsideModel) {
                result.Boxes[i] = {sign, {}};
                allRead = false;
            }
        } catch (const EOverflow& failure) {
            result.Boxes[i] = {TBoxProblem::TooLarge, failure.what()};
            allRead = false;
        } catch (const Exception& failure) {
            result.Boxes[i] = {TBoxProblem::NotANumber, failure.what()};
            allRead = false;
        }
    }
    if (!allRead)
        return result;
    const TCellParameters parameters{values[0], values[1], values[2], values[3], values[4], values[5], values[6]};

    try {
        const TCellFigures exact = ExactFigures(parameters);
        std::vector<double> V = ExactCurveVoltages(parameters, exact);
        std::vector<double> I(V.size());
        ExactCurve(parameters, V, I);
        result.Parameters = parameters;
        result.Exact = exact;
        result.Warning = EfficiencyWarning(parameters, exact);
        result.V = std::move(V);
        result.I = std::move(I);
    } catch (const EOutsideModel& failure) {
        if (const auto box = BoxOf(failure.Parameter))
            result.Boxes[*box] = {ProblemOfValue(*box, values[*box]), failure.what()};
        else
            result.ModelFailure = std::string(failure.ClassName()) + ": " + failure.what();
        return result;
    } catch (const Exception& failure) {
        result.ModelFailure = std::string(failure.ClassName()) + ": " + failure.what();
        return result;
    }

    result.Scan = TryCalculate(texts, separator);
    return result;
}

std::optional<double> CurrentAt(const std::vector<double>& V, const std::vector<double>& I, double v)
{
    if (V.empty() || V.size() != I.size() || !(v >= V.front() && v <= V.back()))
        return std::nullopt;
    const auto upper = std::lower_bound(V.begin(), V.end(), v);
    const auto k = static_cast<std::size_t>(upper - V.begin());
    if (k == 0 || V[k] == v)
        return I[k];
    const double share = (v - V[k - 1]) / (V[k] - V[k - 1]);
    return I[k - 1] + share * (I[k] - I[k - 1]);
}

TLabFit FitFromTexts(const TParameterTexts& texts, char separator, std::span<const TIVPoint> points,
                     const std::atomic<bool>* stop)
{
    TLabFit fit;
    double conditions[2] = {};
    const std::size_t boxes[2] = {0, 6}; // S and T
    for (std::size_t k = 0; k < 2; ++k) {
        try {
            conditions[k] = ParseNumber(texts[boxes[k]], separator);
        } catch (const Exception&) {
            conditions[k] = 0;
        }
        if (!(conditions[k] > 0)) {
            fit.BadBox = boxes[k];
            return fit;
        }
    }
    try {
        TFitOptions options;
        options.Stop = stop;
        fit.Result = FitCurve(points, TFitConditions{conditions[0], conditions[1]}, options);
    } catch (const EFitStopped&) {
        fit.Stopped = true;
    } catch (const EFitError& failure) {
        fit.Failure = failure.what();
        fit.Problem = failure.Problem;
        fit.Count = failure.Count;
    } catch (const Exception& failure) {
        fit.Failure = failure.what();
    }
    return fit;
}

bool FitDescribes(const TFitResult& fit, const TCellParameters& parameters)
{
    const TCellParameters& p = fit.Parameters;
    return p.S == parameters.S && p.Jo == parameters.Jo && p.Jph == parameters.Jph && p.Rs == parameters.Rs &&
           p.Rsh == parameters.Rsh && p.n == parameters.n && p.T == parameters.T;
}
