// translate-coefficients: the translation procedures' coefficients
// determined from a set of measured curves.
#include <cmath>

#include "cli/output_file.h"
#include "cli/subcommand.h"
#include "cli/translation_inputs.h"
#include "core/shortest_text.h"
#include "fit/translation_coefficients.h"
#include "text/json_text.h"

namespace {

int Run(const TCliOptions& options, const TCliStreams& streams)
{
    const std::string& procedureText = options.NamedTexts.at("procedure");
    if (procedureText == "3" || procedureText == "4")
        throw EUsageError("--procedure: coefficients are determined for procedures 1, 2 and 2021");
    if (options.InputPaths.size() != 1)
        throw EUsageError("translate-coefficients takes one curves file, not " +
                          std::to_string(options.InputPaths.size()));
    const TTranslationProcedure procedure = TranslationProcedureOf(procedureText);
    std::vector<TConditionedCurve> curves;
    std::vector<std::string> names;
    for (auto& [source, curve] : ReadConditionedCurves(options.InputPaths[0], std::nullopt, std::nullopt)) {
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
    if (options.NamedTexts.contains("write"))
        streams.Outputs.Open(options.NamedTexts.at("write"), "the coefficients").Write(JsonText(document));
    std::ostream& out = streams.Out;
    if (options.Json) {
        out << JsonText(document);
        RequireWritten(out);
        return 0;
    }
    out << "procedure " << ProcedureName(procedure) << '\n';
    for (const auto& e : d.Estimates) {
        out << e.Name << ": ";
        if (std::isnan(e.Value)) {
            out << "not determined: " << e.Reason << '\n';
            continue;
        }
        out << ShortestText(e.Value) << (e.Unit.empty() ? "" : " ") << e.Unit << " (" << e.SpreadKind << ' '
            << TranslationFigureText(e.Spread) << ", " << e.Curves << " curves)\n";
    }
    RequireWritten(out);
    return 0;
}

void Declare(CLI::App& table, TCliOptions& options)
{
    table.add_option("curves-file", options.InputPaths,
                     "a file of measured curves: columns curve, V, I, G and Tc")
        ->type_name("CURVES.csv");
    for (const auto& [name, value, help] :
         {std::tuple{"procedure", "P", "1, 2 (or 2009) or 2021"},
          std::tuple{"write", "FILE", "also writes the coefficients as JSON, as translate --coefficients reads them"}})
        AddTextOption(
            table, name,
            [&options, name = std::string(name)](const std::string& text) { options.NamedTexts[name] = text; },
            help)
            ->type_name(value);
    AddJsonOption(table, options, "instead, the coefficients as one JSON object");
}

void Check(TCliOptions& options)
{
    if (!options.NamedTexts.contains("procedure"))
        throw EUsageError("translate-coefficients needs --procedure 1, 2 or 2021");
}

}  // namespace

extern const TSubcommand TranslateCoefficientsCommand{
    "translate-coefficients",
    "the translation coefficients determined from a set of measured curves",
    "CURVES.csv --procedure 1|2|2021 [--json] [--write FILE]",
    "Determines the coefficients of procedure 1, 2 (2009) or 2021 from measured curves at\n"
    "several conditions: alpha, beta, a, B1 and B2, Rs and kappa, each with its spread and\n"
    "the number of curves it rests on, or why it cannot be determined.\n",
    Declare,
    Check,
    Run,
};
