#include "cli/translate_run.h"

#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "cli/output_file.h"
#include "core/shortest_text.h"
#include "fit/curve_set.h"
#include "fit/datasheet_table.h"
#include "fit/translation_coefficients.h"
#include "report/command_line.h"
#include "text/json_text.h"
#include "text/number_text.h"

namespace {

const char* const TranslateUsage =
    "usage: oriselle-cli translate CURVES.csv --procedure 1|2|2021|4 [--to-irradiance G2] [--to-cell-temperature T2]\n"
    "         [--alpha A] [--beta B] [--Rs R] [--kappa K] [--a A] [--B1 B] [--B2 B] [--Ns N] [--epsilon E]\n"
    "         [--coefficients FILE] [--irradiance G1] [--cell-temperature T1] [--csv | --json] [--curves FILE]\n"
    "       oriselle-cli translate CURVE1.csv CURVE2.csv --procedure 3 --factor A [--csv | --json]\n"
    "       oriselle-cli translate-coefficients CURVES.csv --procedure 1|2|2021 [--json] [--write FILE]\n";

double Number(const std::string& text, const std::string& option)
{
    try {
        return ParseNumber(text, '.');
    } catch (const Exception&) {
        throw EUsageError(option + ": '" + text + "' is not a number");
    }
}

TTranslationProcedure ProcedureOf(const std::string& text)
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

std::string Text(double x) { return std::isnan(x) ? std::string("none") : ShortestText(x); }
TJson JsonValue(double x) { return JsonNumber(std::isnan(x) ? std::nullopt : std::optional<double>(x)); }

// The measured curves of the file, each with its condition: from the G and
// Tc columns, or for a file of one curve from the options.
std::vector<std::pair<TCurveSetCurve, TConditionedCurve>> ReadCurves(const std::string& path,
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

// Prefixes a translation error with the curve it is about.
template <class F>
auto ForCurve(const std::string& name, std::size_t count, F&& f)
{
    try {
        return f();
    } catch (const ETranslationError& e) {
        if (count <= 1)
            throw;
        throw ETranslationError(e.Problem, e.Name, "curve '" + name + "': " + e.what(), e.Point);
    }
}

struct TTranslated {
    std::string Name;
    TOperatingCondition Measured;
    TConditionedCurve Curve;
    bool Negated;
    TCurveFigures Figures;
};

void WriteResults(const std::vector<TTranslated>& results, const std::string& procedure, bool json, bool csv,
                  std::ostream& out)
{
    if (json) {
        TJson curves = TJson::array();
        for (const auto& r : results) {
            TJson points = TJson::array();
            for (const auto& p : r.Curve.Points)
                points.push_back(TJson::array({JsonValue(p.V), JsonValue(r.Negated ? -p.I : p.I)}));
            curves.push_back({{"curve", r.Name},
                              {"measured", {{"G", JsonValue(r.Measured.G)}, {"Tc", JsonValue(r.Measured.Tc)}}},
                              {"G", JsonValue(r.Curve.Condition.G)},
                              {"Tc", JsonValue(r.Curve.Condition.Tc)},
                              {"Isc", JsonValue(r.Figures.Isc)},
                              {"Voc", JsonValue(r.Figures.Voc)},
                              {"Pmax", JsonValue(r.Figures.Pmax)},
                              {"Vmp", JsonValue(r.Figures.Vmp)},
                              {"Imp", JsonValue(r.Figures.Imp)},
                              {"points", std::move(points)}});
        }
        TJson document = {{"procedure", procedure}, {"curves", std::move(curves)}};
        out << JsonText(document);
        return;
    }
    if (csv) {
        out << "curve,V,I,G,Tc\n";
        for (const auto& r : results)
            for (const auto& p : r.Curve.Points)
                out << r.Name << ',' << ShortestText(p.V) << ',' << ShortestText(r.Negated ? -p.I : p.I) << ','
                    << ShortestText(r.Curve.Condition.G) << ',' << ShortestText(r.Curve.Condition.Tc) << '\n';
        return;
    }
    out << "curve,G,Tc,translated G,translated Tc,Isc,Voc,Pmax,Vmp,Imp\n";
    for (const auto& r : results)
        out << r.Name << ',' << Text(r.Measured.G) << ',' << Text(r.Measured.Tc) << ',' << Text(r.Curve.Condition.G)
            << ',' << Text(r.Curve.Condition.Tc) << ',' << Text(r.Figures.Isc) << ',' << Text(r.Figures.Voc) << ','
            << Text(r.Figures.Pmax) << ',' << Text(r.Figures.Vmp) << ',' << Text(r.Figures.Imp) << '\n';
}

void RunTranslate(const std::vector<std::string>& args, std::ostream& out)
{
    auto table = MakeOptionTable("oriselle-cli translate");
    std::vector<std::string> files;
    table->add_option("files", files);
    std::map<std::string, std::string> texts;
    for (const char* name : {"procedure", "to-irradiance", "to-cell-temperature", "alpha", "beta", "Rs", "kappa", "a",
                             "B1", "B2", "Ns", "epsilon", "coefficients", "irradiance", "cell-temperature", "factor",
                             "curves"})
        AddTextOption(*table, name, [&texts, name](const std::string& t) { texts[name] = t; });
    bool json = false, csv = false;
    AddFlagOption(*table, "json", json);
    AddFlagOption(*table, "csv", csv);
    ParseCommandLine(*table, args);
    if (json && csv)
        throw EUsageError("--json and --csv cannot go together");
    if (!texts.count("procedure"))
        throw EUsageError("translate needs --procedure 1, 2, 2021, 3 or 4");
    const std::string procedureText = texts["procedure"];
    auto optionalNumber = [&](const char* name) -> std::optional<double> {
        if (!texts.count(name))
            return std::nullopt;
        return Number(texts[name], std::string("--") + name);
    };

    std::vector<TTranslated> results;
    if (procedureText == "3") {
        if (files.size() != 2)
            throw EUsageError("procedure 3 takes two curve files, not " + std::to_string(files.size()));
        if (!texts.count("factor"))
            throw EUsageError("procedure 3 needs --factor");
        const double factor = *optionalNumber("factor");
        auto c1 = ReadCurves(files[0], std::nullopt, std::nullopt);
        auto c2 = ReadCurves(files[1], std::nullopt, std::nullopt);
        if (c1.size() != 1 || c2.size() != 1)
            throw EUsageError("procedure 3 takes one curve from each file");
        const TInterpolatedCurve r = InterpolateCurves(c1[0].second, c2[0].second, factor);
        results.push_back({c1[0].first.Name, c1[0].second.Condition, r.Curve, c1[0].first.Negated,
                           CurveFigures(r.Curve.Points)});
    } else {
        const TTranslationProcedure procedure = ProcedureOf(procedureText);
        if (files.size() != 1)
            throw EUsageError("translate takes one curves file, not " + std::to_string(files.size()));
        TTranslationCoefficients k;
        if (texts.count("coefficients")) {
            std::ifstream file(texts["coefficients"], std::ios::binary);
            if (!file)
                throw EFileError("cannot read the coefficients '" + texts["coefficients"] + "'");
            std::ostringstream content;
            content << file.rdbuf();
            const std::string what = "the coefficients '" + texts["coefficients"] + "'";
            k = CoefficientsOfJson(ParseJson(content.str(), what), what);
        }
        // α and β in A/K and V/K, or relative with %/K, as a datasheet gives them.
        for (const char* name : {"alpha", "beta"}) {
            if (!texts.count(name))
                continue;
            TCoefficientUnit unit;
            double x;
            const bool alpha = std::string(name) == "alpha";
            try {
                x = ParseCoefficient(texts[name], '.', alpha ? "A/K" : "V/K", name, unit);
            } catch (const Exception& e) {
                throw EUsageError(std::string("--") + name + ": " + e.what());
            }
            if (unit == TCoefficientUnit::PercentPerK)
                (alpha ? k.AlphaRelative : k.BetaRelative) = x / 100;
            else
                (alpha ? k.Alpha : k.Beta) = x;
        }
        const std::pair<const char*, double TTranslationCoefficients::*> plain[] = {
            {"Rs", &TTranslationCoefficients::Rs}, {"kappa", &TTranslationCoefficients::Kappa},
            {"a", &TTranslationCoefficients::A},   {"B1", &TTranslationCoefficients::B1},
            {"B2", &TTranslationCoefficients::B2}, {"Ns", &TTranslationCoefficients::Ns},
            {"epsilon", &TTranslationCoefficients::Epsilon}};
        for (const auto& [name, field] : plain)
            if (const auto x = optionalNumber(name))
                k.*field = *x;
        const TOperatingCondition to{optionalNumber("to-irradiance").value_or(ReferenceIrradiance),
                                     optionalNumber("to-cell-temperature").value_or(ReferenceCellTemperature)};
        const auto curves = ReadCurves(files[0], optionalNumber("irradiance"), optionalNumber("cell-temperature"));
        for (const auto& [source, curve] : curves) {
            const TConditionedCurve translated = ForCurve(source.Name, curves.size(), [&] {
                return TranslateCurve(curve, to, procedure, k);
            });
            results.push_back(
                {source.Name, curve.Condition, translated, source.Negated, CurveFigures(translated.Points)});
        }
    }
    // Everything computed: now the outputs, the curves file first (moved
    // into place only when whole).
    if (texts.count("curves")) {
        std::ostringstream curvesText;
        WriteResults(results, procedureText, false, true, curvesText);
        TOutputFile file(texts["curves"], "the translated curves");
        file.Write(curvesText.str());
        file.Commit();
    }
    WriteResults(results, procedureText, json, csv, out);
}

void RunTranslateCoefficients(const std::vector<std::string>& args, std::ostream& out)
{
    auto table = MakeOptionTable("oriselle-cli translate-coefficients");
    std::vector<std::string> files;
    table->add_option("files", files);
    std::optional<std::string> procedureText, writePath;
    AddTextOption(*table, "procedure", [&](const std::string& t) { procedureText = t; });
    AddTextOption(*table, "write", [&](const std::string& t) { writePath = t; });
    bool json = false;
    AddFlagOption(*table, "json", json);
    ParseCommandLine(*table, args);
    if (!procedureText)
        throw EUsageError("translate-coefficients needs --procedure 1, 2 or 2021");
    if (*procedureText == "3" || *procedureText == "4")
        throw EUsageError("--procedure: coefficients are determined for procedures 1, 2 and 2021");
    if (files.size() != 1)
        throw EUsageError("translate-coefficients takes one curves file, not " + std::to_string(files.size()));
    const TTranslationProcedure procedure = ProcedureOf(*procedureText);
    std::vector<TConditionedCurve> curves;
    std::vector<std::string> names;
    for (auto& [source, curve] : ReadCurves(files[0], std::nullopt, std::nullopt)) {
        curves.push_back(curve);
        names.push_back(source.Name);
    }
    TCoefficientDetermination d;
    try {
        d = DetermineCoefficients(curves, procedure);
    } catch (const ETranslationError& e) {
        // "curve 3: …" becomes the curve's own name.
        std::string message = e.what();
        if (message.starts_with("curve ")) {
            const std::size_t number = std::stoul(message.substr(6));
            if (number >= 1 && number <= names.size())
                message = "curve '" + names[number - 1] + "'" + message.substr(message.find(':'));
        }
        throw ETranslationError(e.Problem, e.Name, message, e.Point);
    }
    const TJson document = CoefficientsJson(d);
    if (writePath) {
        TOutputFile file(*writePath, "the coefficients");
        file.Write(JsonText(document));
        file.Commit();
    }
    if (json) {
        out << JsonText(document);
        return;
    }
    out << "procedure " << ProcedureName(procedure) << '\n';
    for (const auto& e : d.Estimates) {
        out << e.Name << ": ";
        if (std::isnan(e.Value)) {
            out << "not determined: " << e.Reason << '\n';
            continue;
        }
        out << ShortestText(e.Value) << (e.Unit.empty() ? "" : " ") << e.Unit << " (" << e.SpreadKind << ' '
            << Text(e.Spread) << ", " << e.Curves << " curves)\n";
    }
}

}  // namespace

bool IsTranslateCommand(const std::vector<std::string>& args)
{
    return !args.empty() && (args[0] == "translate" || args[0] == "translate-coefficients");
}

void RunTranslateCommand(const std::vector<std::string>& args, std::ostream& out)
{
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    for (const auto& a : rest)
        if (a == "--help" || a == "-h") {
            out << TranslateUsage;
            return;
        }
    if (args[0] == "translate")
        RunTranslate(rest, out);
    else
        RunTranslateCoefficients(rest, out);
}
