#include "cli/exact_run.h"

#include <cmath>
#include <optional>

#include "cli/csv.h"
#include "cli/output_file.h"
#include "core/exact.h"
#include "plot/calculation.h"
#include "report/exact_curve.h"
#include "report/json_report.h"
#include "text/cell_texts.h"
#include "text/failure_text.h"
#include "text/number_text.h"
#include "text/safe_text.h"

namespace {

void WriteCurve(const TCliOptions& options, const TCellParameters& parameters, const TCellFigures& figures,
                std::ostream& out, TRunOutputs& outputs)
{
    const std::vector<double> voltages = CurveVoltages(options.Voltages, options.Separator, parameters, figures);
    std::vector<double> currents(voltages.size());
    ExactCurve(parameters, voltages, currents);
    WriteCurveCsv(options, voltages, currents, out, outputs);
}

void RunExactFigures(const TCliOptions& options, std::ostream& out, TRunOutputs& outputs, std::ostream* warnings)
{
    const TCellParameters parameters = ParseCellParameters(options.Texts, options.Separator);
    const TCellFigures exact = ExactFigures(parameters);
    const std::optional<TFigureWarning> warning = EfficiencyWarning(parameters, exact);
    if (warning && warnings)
        *warnings << "oriselle-cli: warning: " << EscapeControls(warning->Message) << '\n';
    std::optional<TCalculationOutcome> scan;
    if (options.Model == TModelChoice::Both)
        scan = TryCalculate(options.Texts, options.Separator);
    if (options.CurvePath)
        WriteCurve(options, parameters, exact, out, outputs);

    const std::array<std::string, 9> exactTexts = FormatCellFigures(exact, options.Separator);
    const std::array<std::optional<double>, 9> exactValues = FigureValues(exact);
    if (options.Json) {
        TJson document{{"inputs", ParameterTextsJson(options.Texts)},
                       {"model", scan ? "both" : "exact"},
                       {"figures", FiguresJson(exact, options.Separator)}};
        if (warning)
            document["warning"] = TJson{{"parameter", warning->Parameter}, {"message", warning->Message}};
        if (scan) {
            TJson& scanJson = document["scan"];
            if (scan->Figures) {
                scanJson["figures"] = FiguresJson(*scan->Figures, options.Separator);
                const std::array<std::optional<double>, 9> scanValues = FigureValues(*scan->Figures);
                TJson& differences = scanJson["relative_difference"];
                differences = TJson::object();
                for (std::size_t i = 0; i < 9; ++i)
                    differences[std::string(FigureNames[i])] = JsonNumber(RelativeDifference(scanValues[i], exactValues[i]));
            } else {
                scanJson["failure"] = FailureJson(scan->Failure->Class, scan->Failure->Message);
            }
            scanJson["points"] = scan->Stats.Points;
            scanJson["evaluations"] = scan->Stats.Evaluations;
        }
        out << JsonText(document);
    } else if (options.CurvePath != "-") {
        if (!scan) {
            for (std::size_t i = 0; i < 9; ++i)
                out << FigureNames[i] << '\t' << exactTexts[i] << '\n';
        } else if (scan->Figures) {
            // Name, the scan's text, the exact text, the relative difference.
            const std::array<std::string, 9> scanTexts = FormatCellFigures(*scan->Figures, options.Separator);
            const std::array<std::optional<double>, 9> scanValues = FigureValues(*scan->Figures);
            for (std::size_t i = 0; i < 9; ++i) {
                const std::optional<double> difference = RelativeDifference(scanValues[i], exactValues[i]);
                out << FigureNames[i] << '\t' << scanTexts[i] << '\t' << exactTexts[i] << '\t'
                    << (difference ? RoundTripText(*difference, options.Separator) : std::string(MissingFigureText))
                    << '\n';
            }
        } else {
            out << "scan\t" << EscapeControls(scan->Failure->Message) << '\n';
            for (std::size_t i = 0; i < 9; ++i)
                out << FigureNames[i] << '\t' << MissingFigureText << '\t' << exactTexts[i] << '\t'
                    << MissingFigureText << '\n';
        }
    }
    RequireWritten(out);
}

} // namespace

void RunExact(const TCliOptions& options, std::ostream& out, TRunOutputs& outputs, std::ostream* warnings)
{
    try {
        RunExactFigures(options, out, outputs, warnings);
    } catch (const Exception& failure) {
        // One JSON object also for a failed run, as --model scan writes it,
        // with the input at fault where the exact model names one. A usage
        // error (a bad --voltages) is no run and writes none.
        if (options.Json && !dynamic_cast<const EUsageError*>(&failure)) {
            TJson failureJson = FailureJson(failure, FailureText(failure.what()));
            if (const auto* outside = dynamic_cast<const EOutsideModel*>(&failure))
                failureJson["parameter"] = outside->Parameter;
            out << JsonText(TJson{{"inputs", ParameterTextsJson(options.Texts)},
                                  {"model", options.Model == TModelChoice::Both ? "both" : "exact"},
                                  {"failure", failureJson}});
            RequireWritten(out);
        }
        throw;
    }
}

void WriteCurveCsv(const TCliOptions& options, std::span<const double> voltages, std::span<const double> currents,
                  std::ostream& out, TRunOutputs& outputs)
{
    const char delimiter = CsvDelimiter(options.Separator);
    std::string text = std::string("V") + delimiter + "I\n";
    for (std::size_t i = 0; i < voltages.size(); ++i)
        text += RoundTripText(voltages[i], options.Separator) + delimiter +
                RoundTripText(currents[i], options.Separator) + '\n';
    if (*options.CurvePath == "-") {
        out << text;
        RequireWritten(out);
        return;
    }
    outputs.Open(*options.CurvePath, "the curve").Write(text);
}
