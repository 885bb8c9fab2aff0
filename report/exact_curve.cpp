#include "report/exact_curve.h"

#include <cmath>

#include "fit/measured_curve.h"
#include "report/command_line.h"
#include "text/cell_texts.h"
#include "text/number_text.h"

// A curve line is two shortest numbers of at most 24 characters
// ("-2.2250738585072014e-308"), a delimiter and a line end.
static_assert(MaxCurvePoints * (24 + 1 + 24 + 1) + 8 < MaxMeasuredCurveBytes,
              "every curve --voltages can ask for must be readable by --fit and the lab");

double ExactCurveEndVoltage(const TCellParameters& parameters, const TCellFigures& exact)
{
    if (exact.Voc && *exact.Voc > 0)
        return *exact.Voc * (1 + ExactCurveOvershoot);
    return 40 * parameters.n * BoltzmannConstant * parameters.T / ElementaryCharge;
}


std::vector<double> ExactCurveVoltages(const TCellParameters& parameters, const TCellFigures& exact)
{
    return EvenVoltages(0, ExactCurveEndVoltage(parameters, exact), ExactCurvePoints);
}

std::vector<double> CurveVoltages(const std::string& spec, char separator, const TCellParameters& parameters,
                                  const TCellFigures& exact)
{
    if (spec == "auto")
        return ExactCurveVoltages(parameters, exact);
    if (spec == "scan") {
        std::vector<double> voltages;
        for (double V = SweepStartVoltage; V <= SweepEndVoltage; V = V + SweepStep)
            voltages.push_back(V);
        return voltages;
    }
    const auto bad = [&](const std::string& why) {
        return EUsageError("--voltages is auto, scan or FROM:TO:COUNT, not '" + spec + "' (" + why + ")");
    };
    const std::size_t first = spec.find(':');
    const std::size_t second = first == std::string::npos ? first : spec.find(':', first + 1);
    if (second == std::string::npos || spec.find(':', second + 1) != std::string::npos)
        throw bad("three parts separated by ':' are needed");
    double from = 0, to = 0;
    try {
        from = ParseNumber(spec.substr(0, first), separator);
        to = ParseNumber(spec.substr(first + 1, second - first - 1), separator);
    } catch (const Exception&) {
        throw bad("FROM and TO must be numbers");
    }
    const std::string countText = spec.substr(second + 1);
    const std::string countRule = "COUNT must be a whole number from 2 to " + std::to_string(MaxCurvePoints);
    if (countText.empty() || countText.size() > 9 || countText.find_first_not_of("0123456789") != std::string::npos)
        throw bad(countRule);
    const std::size_t count = std::stoull(countText);
    if (count < 2 || count > MaxCurvePoints)
        throw bad(countRule);
    if (!(to > from))
        throw bad("TO must be greater than FROM");
    return EvenVoltages(from, to, count);
}

std::optional<double> RelativeDifference(const std::optional<double>& scan, const std::optional<double>& exact)
{
    if (!scan || !exact)
        return std::nullopt;
    if (*scan == *exact)
        return 0.0;
    if (*exact == 0)
        return std::nullopt;
    return (*scan - *exact) / std::fabs(*exact);
}

std::array<std::optional<double>, 9> RelativeDifferences(const TCellFigures& exact, const TCellFigures& scan)
{
    const auto scanValues = FigureValues(scan);
    const auto exactValues = FigureValues(exact);
    std::array<std::optional<double>, 9> differences;
    for (std::size_t i = 0; i < differences.size(); ++i)
        differences[i] = RelativeDifference(scanValues[i], exactValues[i]);
    return differences;
}
