#include "cli/exact_run.h"

#include <cmath>
#include <optional>

#include "cli/csv.h"
#include "cli/output_file.h"
#include "core/exact.h"
#include "plot/calculation.h"
#include "text/cell_texts.h"
#include "text/failure_text.h"
#include "text/number_text.h"
#include "text/safe_text.h"

namespace {

constexpr int AutoPointCount = 1001;
constexpr double AutoReach = 1.02;  // the automatic curve ends just past Voc
constexpr std::uint64_t MaxPointCount = 10'000'000;

std::string JsonNumber(const std::optional<double>& value)
{
    return value && std::isfinite(*value) ? RoundTripText(*value) : "null";
}

void WriteJsonFigures(std::ostream& out, const TCellFigures& figures, char separator, const char* indent)
{
    const std::array<std::optional<double>, 9> values = FigureValues(figures);
    const std::array<std::string, 9> texts = FormatCellFigures(figures, separator);
    out << "{\n";
    for (std::size_t i = 0; i < values.size(); ++i)
        out << indent << "  " << JsonString(FigureNames[i]) << ": {\"value\": " << JsonNumber(values[i])
            << ", \"text\": " << JsonString(texts[i]) << "}" << (i + 1 < values.size() ? ",\n" : "\n");
    out << indent << "}";
}

std::optional<double> Difference(const std::optional<double>& scan, const std::optional<double>& exact)
{
    if (!scan || !exact)
        return std::nullopt;
    return RelativeDifference(*scan, *exact);
}

void WriteCurve(const TCliOptions& options, const TCellParameters& parameters, const TCellFigures& figures,
                std::ostream& out)
{
    const std::vector<double> voltages = CurveVoltages(options.Voltages, options.Separator, figures);
    std::vector<double> currents(voltages.size());
    ExactCurve(parameters, voltages, currents);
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
    TOutputFile file(*options.CurvePath, "the curve");
    file.Write(text);
    file.Commit();
}

} // namespace

double RelativeDifference(double scan, double exact)
{
    if (scan == exact)
        return 0;
    return (scan - exact) / std::fabs(exact);
}

std::vector<double> CurveVoltages(const std::string& spec, char separator, const TCellFigures& figures)
{
    std::vector<double> voltages;
    if (spec == "scan") {
        // The scan's own voltages, formed as the sweep forms them: by
        // repeated addition of the step.
        for (double V = SweepStartVoltage; V <= SweepEndVoltage; V = V + SweepStep)
            voltages.push_back(V);
        return voltages;
    }
    double from = 0, to = 1;
    std::uint64_t count = AutoPointCount;
    if (spec == "auto") {
        if (figures.Voc && *figures.Voc > 0)
            to = AutoReach * *figures.Voc;
    } else {
        const std::size_t first = spec.find(':');
        const std::size_t second = first == std::string::npos ? first : spec.find(':', first + 1);
        const auto bad = [&](const std::string& why) {
            return EUsageError("--voltages is auto, scan or FROM:TO:COUNT, not '" + spec + "' (" + why + ")");
        };
        if (second == std::string::npos || spec.find(':', second + 1) != std::string::npos)
            throw bad("three parts separated by ':' are needed");
        try {
            from = ParseNumber(spec.substr(0, first), separator);
            to = ParseNumber(spec.substr(first + 1, second - first - 1), separator);
        } catch (const Exception&) {
            throw bad("FROM and TO must be numbers");
        }
        const std::string countText = spec.substr(second + 1);
        if (countText.empty() || countText.size() > 9 || countText.find_first_not_of("0123456789") != std::string::npos)
            throw bad("COUNT must be a whole number from 2 to 10000000");
        count = std::stoull(countText);
        if (count < 2 || count > MaxPointCount)
            throw bad("COUNT must be a whole number from 2 to 10000000");
        if (!(to > from))
            throw bad("TO must be greater than FROM");
    }
    voltages.resize(count);
    for (std::uint64_t i = 0; i < count; ++i)
        voltages[i] = from + (to - from) * (static_cast<double>(i) / static_cast<double>(count - 1));
    voltages.back() = to;  // both ends exactly
    return voltages;
}

void RunExact(const TCliOptions& options, std::ostream& out)
{
    const TCellParameters parameters = ParseCellParameters(options.Texts, options.Separator);
    const TCellFigures exact = ExactFigures(parameters);
    std::optional<TCalculationOutcome> scan;
    if (options.Model == TModelChoice::Both)
        scan = TryCalculate(options.Texts, options.Separator);
    if (options.CurvePath)
        WriteCurve(options, parameters, exact, out);

    const std::array<std::string, 9> exactTexts = FormatCellFigures(exact, options.Separator);
    const std::array<std::optional<double>, 9> exactValues = FigureValues(exact);
    if (options.Json) {
        out << "{\n  \"inputs\": {";
        for (std::size_t i = 0; i < options.Texts.size(); ++i)
            out << (i ? ", " : "") << JsonString(ParameterNames[i]) << ": " << JsonString(options.Texts[i]);
        out << "},\n  \"model\": " << (scan ? "\"both\"" : "\"exact\"") << ",\n  \"figures\": ";
        WriteJsonFigures(out, exact, options.Separator, "  ");
        if (scan) {
            out << ",\n  \"scan\": {";
            if (scan->Figures) {
                out << "\n    \"figures\": ";
                WriteJsonFigures(out, *scan->Figures, options.Separator, "    ");
                const std::array<std::optional<double>, 9> scanValues = FigureValues(*scan->Figures);
                out << ",\n    \"relative_difference\": {";
                for (std::size_t i = 0; i < 9; ++i)
                    out << (i ? ", " : "") << JsonString(FigureNames[i]) << ": "
                        << JsonNumber(Difference(scanValues[i], exactValues[i]));
                out << "}";
            } else {
                out << "\n    \"failure\": {\"class\": " << JsonString(scan->Failure->Class)
                    << ", \"message\": " << JsonString(scan->Failure->Message) << "}";
            }
            out << ",\n    \"points\": " << scan->Stats.Points << ",\n    \"evaluations\": " << scan->Stats.Evaluations
                << "\n  }";
        }
        out << "\n}\n";
    } else if (options.CurvePath != "-") {
        if (!scan) {
            for (std::size_t i = 0; i < 9; ++i)
                out << FigureNames[i] << '\t' << exactTexts[i] << '\n';
        } else if (scan->Figures) {
            // Name, the scan's text, the exact text, the relative difference.
            const std::array<std::string, 9> scanTexts = FormatCellFigures(*scan->Figures, options.Separator);
            const std::array<std::optional<double>, 9> scanValues = FigureValues(*scan->Figures);
            for (std::size_t i = 0; i < 9; ++i) {
                const std::optional<double> difference = Difference(scanValues[i], exactValues[i]);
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
