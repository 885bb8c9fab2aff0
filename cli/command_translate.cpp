// translate: measured curves brought to another irradiance and cell
// temperature by the translation procedures 1, 2 (2009 and 2021), 3 and 4.
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

#include "cli/output_file.h"
#include "cli/subcommand.h"
#include "cli/translation_inputs.h"
#include "core/shortest_text.h"
#include "fit/datasheet_table.h"
#include "fit/translation_coefficients.h"
#include "text/input_file.h"
#include "text/json_text.h"

namespace {

// NaN cannot be written as a JSON number, so it is passed on as an empty optional. Other values,
// infinities included, go through as they are.
TJson JsonValue(double x) { return JsonNumber(std::isnan(x) ? std::nullopt : std::optional<double>(x)); }

// Prefixes a translation error with the curve it is about.
template <class F>
auto ForCurve(const std::string& name, std::size_t count, F&& f)
{
    try {
        return f();
    } catch (const ETranslationError& e) {
        // With a single curve the name would add nothing, so the original exception goes on
        // unchanged.
        if (count <= 1)
            throw;
        // A new error is built because the text changes; Problem, Name and Point are carried over
        // so that a handler further up still has them. Other exception types are not caught here
        // and pass without the curve's name.
        throw ETranslationError(e.Problem, e.Name, "curve '" + name + "': " + e.what(), e.Point);
    }
}

// One finished curve, ready to print. Measured is the condition it started from, and
// Curve.Condition the one it was brought to.
struct TTranslated {
    std::string Name;
    TOperatingCondition Measured;
    TConditionedCurve Curve;
    // When set, WriteResults turns the sign of each point's current as it prints. Figures are
    // computed from the points before that and are printed as they stand.
    bool Negated;
    TCurveFigures Figures;
};

// Prints finished results in one of three forms and computes nothing itself. json is looked at
// before csv, and with neither set there is one row of figures per curve. Run calls it once for
// the --curves file and once for standard output.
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
        // The procedure is the text the user typed, so "2" and "2009" each appear as given.
        TJson document = {{"procedure", procedure}, {"curves", std::move(curves)}};
        out << JsonText(document);
        return;
    }
    // One row per point, with G and Tc repeated on each. The columns are those the command reads,
    // so the result has the layout of an input file.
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
        out << r.Name << ',' << TranslationFigureText(r.Measured.G) << ',' << TranslationFigureText(r.Measured.Tc)
            << ',' << TranslationFigureText(r.Curve.Condition.G) << ','
            << TranslationFigureText(r.Curve.Condition.Tc) << ',' << TranslationFigureText(r.Figures.Isc) << ','
            << TranslationFigureText(r.Figures.Voc) << ',' << TranslationFigureText(r.Figures.Pmax) << ','
            << TranslationFigureText(r.Figures.Vmp) << ',' << TranslationFigureText(r.Figures.Imp) << '\n';
}

// Works in two stages: all the curves are translated into results first, and only then is anything
// written. An error in the last curve therefore leaves no partial output behind.
int Run(const TCliOptions& options, const TCliStreams& streams)
{
    // A copy, because operator[] is used below and does not work on a const map. It also inserts
    // an empty text for a missing key, which would make a later count() report that option as
    // given, so optional names are tested with count() first.
    std::map<std::string, std::string> texts = options.NamedTexts;
    const std::vector<std::string>& files = options.InputPaths;
    const std::string procedureText = texts["procedure"];
    auto optionalNumber = [&](const char* name) -> std::optional<double> {
        if (!texts.count(name))
            return std::nullopt;
        return TranslationOptionNumber(texts[name], std::string("--") + name);
    };

    std::vector<TTranslated> results;
    // Procedure 3 goes its own way: it interpolates between two measured curves and takes neither
    // coefficients nor a target condition. In this branch --alpha, --coefficients, --to-irradiance
    // and the like are not looked at.
    if (procedureText == "3") {
        if (files.size() != 2)
            throw EUsageError("procedure 3 takes two curve files, not " + std::to_string(files.size()));
        if (!texts.count("factor"))
            throw EUsageError("procedure 3 needs --factor");
        // The optional holds a value here, since a missing --factor was refused just above.
        const double factor = *optionalNumber("factor");
        // Passing nothing for G and Tc means that --irradiance and --cell-temperature have no
        // effect with procedure 3.
        auto c1 = ReadConditionedCurves(files[0], std::nullopt, std::nullopt);
        auto c2 = ReadConditionedCurves(files[1], std::nullopt, std::nullopt);
        if (c1.size() != 1 || c2.size() != 1)
            throw EUsageError("procedure 3 takes one curve from each file");
        const TInterpolatedCurve r = InterpolateCurves(c1[0].second, c2[0].second, factor);
        // The name, the measured condition and the sign of the current are those of the first
        // file's curve, so swapping the files changes these columns.
        results.push_back({c1[0].first.Name, c1[0].second.Condition, r.Curve, c1[0].first.Negated,
                           CurveFigures(r.Curve.Points)});
    } else {
        const TTranslationProcedure procedure = TranslationProcedureOf(procedureText);
        if (files.size() != 1)
            throw EUsageError("translate takes one curves file, not " + std::to_string(files.size()));
        // The coefficients are built in layers, and the order matters: the file first, then the
        // single options on top. A file with Rs 0.3 together with --Rs 0.4 translates with 0.4.
        TTranslationCoefficients k;
        if (texts.count("coefficients")) {
            // A file by name ("-" is a file here too), as small as a module
            // description: the one line bound holds for the whole of it.
            std::istringstream none;
            // The empty stream only fills the constructor's stream argument. "./-" names the same
            // file in the current directory without being the bare "-" that stands for standard
            // input.
            const std::string& path = texts["coefficients"];
            TInput file(path == "-" ? "./-" : path, none, "the coefficients");
            const std::string what = "the coefficients " + file.Name();
            k = CoefficientsOfJson(ParseJson(file.ReadAll(MaxLineBytes), what), what);
        }
        // α and β in A/K and V/K, or relative with %/K, as a datasheet gives them.
        for (const char* name : {"alpha", "beta"}) {
            if (!texts.count(name))
                continue;
            const bool alpha = std::string(name) == "alpha";
            try {
                // The decimal separator is fixed to a point, as this command declares no option to
                // choose another.
                SetTemperatureCoefficient(k, alpha ? TTemperatureCoefficient::Alpha : TTemperatureCoefficient::Beta,
                                          texts[name], '.', name);
            } catch (const Exception& e) {
                // Turns whatever the parser reports into a usage error that starts with the
                // option, for example "--beta: ".
                throw EUsageError(std::string("--") + name + ": " + e.what());
            }
        }
        // Ties each option name to the field it sets. A new plain coefficient needs an entry here
        // and one in the table in Declare: without the latter the option is never accepted,
        // without the former its text is stored and ignored.
        const std::pair<const char*, double TTranslationCoefficients::*> plain[] = {
            {"Rs", &TTranslationCoefficients::Rs}, {"kappa", &TTranslationCoefficients::Kappa},
            {"a", &TTranslationCoefficients::A},   {"B1", &TTranslationCoefficients::B1},
            {"B2", &TTranslationCoefficients::B2}, {"Ns", &TTranslationCoefficients::Ns},
            {"epsilon", &TTranslationCoefficients::Epsilon}};
        // The condition tests whether the option was given, not its value, so --kappa 0 does
        // replace a value from the file.
        for (const auto& [name, field] : plain)
            if (const auto x = optionalNumber(name))
                k.*field = *x;
        // Each half falls back on its own: --to-irradiance 800 alone translates to 800 W/m² at the
        // reference cell temperature.
        const TOperatingCondition to{optionalNumber("to-irradiance").value_or(ReferenceIrradiance),
                                     optionalNumber("to-cell-temperature").value_or(ReferenceCellTemperature)};
        const auto curves =
            ReadConditionedCurves(files[0], optionalNumber("irradiance"), optionalNumber("cell-temperature"));
        for (const auto& [source, curve] : curves) {
            // ForCurve runs the lambda at once, so the captured references are still valid. Only
            // the translation is wrapped; an error from CurveFigures below would not carry the
            // curve's name.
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
        // The text is complete in memory before the file is opened. This file is CSV whatever form
        // standard output takes.
        std::ostringstream curvesText;
        WriteResults(results, procedureText, false, true, curvesText);
        TOutputFile file(texts["curves"], "the translated curves");
        file.Write(curvesText.str());
        file.Commit();
    }
    WriteResults(results, procedureText, options.Json, options.Csv, streams.Out);
    RequireWritten(streams.Out);
    return 0;
}

void Declare(CLI::App& table, TCliOptions& options)
{
    // Takes any number of files at this point; Run checks for one or two, because the number
    // depends on the procedure.
    table.add_option("curves-file", options.InputPaths,
                     "a file of measured curves: columns curve (optional), V, I, G and Tc;\n"
                     "procedure 3 takes two files of one curve each")
        ->type_name("CURVES.csv");
    struct TOwn {
        const char* Name;
        const char* Value;
        const char* Help;
    };
    constexpr TOwn own[] = {
        {"procedure", "P", "1, 2 (or 2009), 2021, 3 or 4"},
        {"to-irradiance", "G2", "the irradiance to translate to, W/m2 [1000]"},
        {"to-cell-temperature", "T2", "the cell temperature to translate to, degrees C [25]"},
        {"alpha", "A", "temperature coefficient of Isc: A/K, or %/K"},
        {"beta", "B", "temperature coefficient of Voc: V/K, or %/K"},
        {"Rs", "R", "series resistance, ohm"},
        {"kappa", "K", "curve correction factor, ohm/K"},
        {"a", "A", "irradiance correction factor of Voc (procedure 2)"},
        {"B1", "B", "first Voc(G) coefficient (procedure 2021)"},
        {"B2", "B", "second Voc(G) coefficient (procedure 2021)"},
        {"Ns", "N", "cells in series (procedure 4)"},
        {"epsilon", "E", "bandgap, eV (procedure 4)"},
        {"coefficients", "FILE", "the coefficients as translate-coefficients writes them"},
        {"irradiance", "G1", "the measured irradiance of a file of one curve without G"},
        {"cell-temperature", "T1", "the measured cell temperature of a file of one curve without Tc"},
        {"factor", "A", "procedure 3: the interpolation factor"},
        {"curves", "FILE", "also writes the translated curves as CSV (curve,V,I,G,Tc)"},
    };
    // One callback serves the whole table by storing the raw text under the option's name. Numbers
    // are parsed later in Run, so a malformed one is reported there. The name is captured as a
    // string of its own because the loop variable is gone by the time parsing calls the callback.
    for (const TOwn& option : own)
        AddTextOption(
            table, option.Name,
            [&options, name = std::string(option.Name)](const std::string& text) { options.NamedTexts[name] = text; },
            option.Help)
            ->type_name(option.Value);
    AddJsonOption(table, options, "instead, one JSON object with each translated curve, its points and figures");
    AddFlagOption(table, "csv", options.Csv, "instead, the translated curves as CSV (curve,V,I,G,Tc)");
}

// Settles what can be told without opening a file. Whether the procedure's text is a known one,
// and whether --factor is there for procedure 3, is left to Run.
void Check(TCliOptions& options)
{
    if (options.Json && options.Csv)
        throw EUsageError("--json and --csv cannot go together");
    if (!options.NamedTexts.contains("procedure"))
        throw EUsageError("translate needs --procedure 1, 2, 2021, 3 or 4");
}

}  // namespace

// The usage has two forms because procedure 3 takes a second file and --factor in place of a
// target condition and coefficients.
extern const TSubcommand TranslateCommand{
    "translate",
    "measured curves translated to another irradiance and cell temperature",
    "CURVES.csv --procedure 1|2|2021|4 [--to-irradiance G2] [--to-cell-temperature T2]\n"
    "         [--alpha A] [--beta B] [--Rs R] [--kappa K] [--a A] [--B1 B] [--B2 B] [--Ns N] [--epsilon E]\n"
    "         [--coefficients FILE] [--irradiance G1] [--cell-temperature T1] [--csv | --json] [--curves FILE]\n"
    "  or:  oriselle-cli translate CURVE1.csv CURVE2.csv --procedure 3 --factor A [--csv | --json]",
    "Translates each measured curve of a file to the condition G2, T2 by procedure 1, 2\n"
    "(2009), 2021 or 4 with the coefficients given, or interpolates between two curves by\n"
    "procedure 3. Prints one CSV row per curve: its measured and translated condition and\n"
    "Isc, Voc, Pmax, Vmp, Imp of the translated curve. Everything is computed before\n"
    "anything is written.\n",
    Declare,
    Check,
    Run,
};
