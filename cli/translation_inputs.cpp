#include "cli/translation_inputs.h"

#include <cmath>

#include "core/shortest_text.h"
#include "report/command_line.h"
#include "text/number_text.h"

double TranslationOptionNumber(const std::string& text, const std::string& option)
{
    try {
        return ParseNumber(text, '.');
    } catch (const Exception&) {
        throw EUsageError(option + ": '" + text + "' is not a number");
    }
}

TTranslationProcedure TranslationProcedureOf(const std::string& text)
{
    if (text == "1")
        return TTranslationProcedure::One;
    if (text == "2" || text == "2009")
        return TTranslationProcedure::Two2009;
    if (text == "2021")
        return TTranslationProcedure::Two2021;
    if (text == "4")
        return TTranslationProcedure::Four;
    throw EUsageError("--procedure: '" + text + "' is not 1, 2, 2021, 3 or 4");
}

std::string TranslationFigureText(double x) { return std::isnan(x) ? std::string("none") : ShortestText(x); }

std::vector<std::pair<TCurveSetCurve, TConditionedCurve>> ReadConditionedCurves(const std::string& path,
                                                                                std::optional<double> G,
                                                                                std::optional<double> Tc)
{
    const TCurveSet set = ReadCurveSetFile(path);
    if ((G || Tc) && set.Curves.size() > 1)
        throw EUsageError("--irradiance and --cell-temperature are for a file of one curve; '" + path + "' holds " +
                          std::to_string(set.Curves.size()) + ": give each its G and Tc columns");
    std::vector<std::pair<TCurveSetCurve, TConditionedCurve>> curves;
    for (const auto& c : set.Curves) {
        const std::string which = set.Curves.size() > 1 ? "curve '" + c.Name + "'" : "the curve";
        const auto g = G ? G : c.G;
        const auto t = Tc ? Tc : c.Tc;
        if (!g)
            throw ETranslationError(TTranslationProblem::BadCondition, "G",
                                    "'" + path + "': " + which + " has no irradiance: give the file a G column" +
                                        (set.Curves.size() == 1 ? " or --irradiance" : ""));
        if (!t)
            throw ETranslationError(TTranslationProblem::BadCondition, "Tc",
                                    "'" + path + "': " + which + " has no cell temperature: give the file a Tc column" +
                                        (set.Curves.size() == 1 ? " or --cell-temperature" : ""));
        curves.push_back({c, TConditionedCurve{c.Points, {*g, *t}}});
    }
    return curves;
}

