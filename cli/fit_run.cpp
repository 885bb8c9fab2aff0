#include "cli/fit_run.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/csv.h"
#include "cli/output_file.h"
#include "cli/row_stream.h"
#include "fit/curve_stream.h"
#include "fit/fit.h"
#include "fit/measured_curve.h"
#include "fit/module_fit.h"
#include "report/json_report.h"
#include "text/cell_texts.h"
#include "text/decimal_forms.h"
#include "text/number_text.h"
#include "text/safe_text.h"

namespace {

double OptionNumber(const std::string& text, char separator, const char* what)
{
    try {
        return ParseNumber(text, separator);
    } catch (const Exception&) {
        throw EConvertError(std::string(what) + " must be a number, not \"" + EscapeControls(text) + "\"");
    }
}

int CellsInSeries(const std::string& text, char separator)
{
    const double Ns = OptionNumber(text, separator, "--Ns");
    if (!(Ns >= 1 && Ns <= 100000 && Ns == std::floor(Ns)))
        throw EConvertError("--Ns must be a whole number of cells from 1, not \"" + EscapeControls(text) + "\"");
    return static_cast<int>(Ns);
}

std::string WarningsText(const std::vector<TFitWarning>& warnings)
{
    std::string text;
    for (const TFitWarning& warning : warnings)
        text += (text.empty() ? "" : "; ") + warning.Message;
    return text;
}

// ---- one curve ----

void FitOne(const TCliOptions& options, const TMeasuredCurve& curve, std::ostream& out)
{
    const char* convention = curve.Negated ? "generator" : "load";
    std::vector<TFittedRow> rows;
    double rms = 0;
    int points = 0, iterations = 0;
    std::vector<TFitWarning> warnings;
    TJson conditions = TJson::object();
    if (options.FitNsText) {
        const int Ns = CellsInSeries(*options.FitNsText, options.Separator);
        const double Tc = options.CellTemperatureText
                              ? OptionNumber(*options.CellTemperatureText, options.Separator, "--cell-temperature")
                              : 25.0;
        const double G = options.IrradianceText ? OptionNumber(*options.IrradianceText, options.Separator, "--irradiance")
                                                : NAN;
        const TModuleFitResult fit = FitModuleCurve(curve.Points, {Ns, Tc, G});
        for (const TFittedRow& row : FittedRows(fit, options.Separator))
            rows.push_back(row);
        rms = fit.ResidualRms;
        points = fit.Points;
        iterations = fit.Iterations;
        warnings = fit.Warnings;
        conditions = TJson{{"Ns", Ns}, {"Tc", JsonNumber(Tc)}, {"G", JsonNumber(G)}};
    } else {
        const TCellParameters given = ParseCellParameters(options.Texts, options.Separator);
        const TFitResult fit = FitCurve(curve.Points, TFitConditions{given.S, given.T});
        for (const TFittedRow& row : FittedRows(fit, options.Separator))
            rows.push_back(row);
        rms = fit.ResidualRms;
        points = fit.Points;
        iterations = fit.Iterations;
        warnings = fit.Warnings;
    }
    if (options.Json) {
        TJson fitted = TJson::object();
        for (const TFittedRow& row : rows)
            fitted[std::string(row.Name)] = TJson{{"value", std::isinf(row.Value) ? TJson("inf") : JsonNumber(row.Value)},
                                                  {"text", row.Text},
                                                  {"standard_error", std::isinf(row.StandardError)
                                                                         ? TJson(UnboundedErrorText)
                                                                         : JsonNumber(row.StandardError)}};
        TJson document{{"parameters", fitted},
                       {"rms", JsonNumber(rms)},
                       {"points", points},
                       {"iterations", iterations},
                       {"convention", convention}};
        if (!conditions.empty())
            document["conditions"] = conditions;
        if (!warnings.empty()) {
            TJson list = TJson::array();
            for (const TFitWarning& warning : warnings)
                list.push_back(warning.Message);
            document["warnings"] = list;
        }
        out << JsonText(document);
    } else {
        for (const TFittedRow& row : rows)
            out << row.Name << '\t' << row.Text << '\t' << row.StandardErrorText << '\n';
        out << "RMS\t" << RoundTripText(rms, options.Separator) << '\n';
        out << "Convention\t" << convention << '\n';
        for (const TFitWarning& warning : warnings)
            out << "Warning\t" << warning.Message << '\n';
    }
    RequireWritten(out);
}

// ---- many curves ----

struct TCurveOutput {
    std::string Text;
    bool Failed = false;
};

std::vector<std::string> Columns(bool module)
{
    std::vector<std::string> columns{"curve", "G", "Tc"};
    const std::array<const char*, 6> moduleNames{"IL", "I0", "Rs", "Rsh", "a", "n"};
    const std::array<const char*, 5> cellNames{"Jo", "Jph", "Rs", "Rsh", "n"};
    const auto add = [&](const char* name) {
        columns.push_back(name);
        columns.push_back(std::string(name) + "_se");
    };
    if (module)
        for (const char* name : moduleNames)
            add(name);
    else
        for (const char* name : cellNames)
            add(name);
    for (const char* name : {"rms", "points", "warnings", "error"})
        columns.push_back(name);
    return columns;
}

TCurveOutput CurveOutput(const TCliOptions& options, const TCurveSetFit& fit)
{
    const bool module = options.FitNsText.has_value();
    const std::vector<std::string> columns = Columns(module);
    std::vector<TFittedRow> rows;
    double rms = NAN;
    int points = fit.Points;
    std::string warnings;
    if (fit.Module) {
        for (const TFittedRow& row : FittedRows(*fit.Module, options.Separator))
            rows.push_back(row);
        rms = fit.Module->ResidualRms;
        warnings = WarningsText(fit.Module->Warnings);
    } else if (fit.Cell) {
        for (const TFittedRow& row : FittedRows(*fit.Cell, options.Separator))
            rows.push_back(row);
        rms = fit.Cell->ResidualRms;
        warnings = WarningsText(fit.Cell->Warnings);
    }
    const auto numberText = [&](double x) { return std::isnan(x) ? std::string() : RoundTripText(x, options.Separator); };
    TCurveOutput output;
    output.Failed = !fit.Failure.empty();
    if (options.Json) {
        TJson line{{"curve", fit.Name}, {"G", JsonNumber(fit.G)}, {"Tc", JsonNumber(fit.Tc)}};
        for (const TFittedRow& row : rows) {
            line[std::string(row.Name)] = std::isinf(row.Value) ? TJson("inf") : JsonNumber(row.Value);
            line[std::string(row.Name) + "_se"] =
                std::isinf(row.StandardError) ? TJson(UnboundedErrorText) : JsonNumber(row.StandardError);
        }
        if (output.Failed) {
            line["lines"] = std::to_string(fit.FirstLine) + "-" + std::to_string(fit.LastLine);
            line["error"] = fit.Failure;
        } else {
            line["rms"] = JsonNumber(rms);
            line["points"] = points;
            line["warnings"] = warnings;
        }
        output.Text = JsonText(line);
        return output;
    }
    const char delimiter = CsvDelimiter(options.Separator);
    std::vector<std::string> fields{fit.Name, numberText(fit.G), numberText(fit.Tc)};
    if (rows.empty())
        fields.resize(columns.size() - 4);
    for (const TFittedRow& row : rows) {
        fields.push_back(row.Text);
        fields.push_back(row.StandardErrorText);
    }
    fields.push_back(numberText(rms));
    fields.push_back(std::to_string(points));
    fields.push_back(warnings);
    fields.push_back(fit.Failure);
    for (std::size_t k = 0; k < fields.size(); ++k) {
        if (k > 0)
            output.Text += delimiter;
        AppendCsvField(output.Text, EscapeControls(fields[k]), delimiter);
    }
    output.Text += '\n';
    return output;
}

std::size_t FitMany(const TCliOptions& options, std::istream& in, std::optional<std::string> header, std::ostream& out)
{
    TCurveSetFitOptions fitOptions;
    if (options.FitNsText) {
        fitOptions.Ns = CellsInSeries(*options.FitNsText, options.Separator);
        if (options.CellTemperatureText)
            fitOptions.DefaultTc = OptionNumber(*options.CellTemperatureText, options.Separator, "--cell-temperature");
    } else {
        const TCellParameters given = ParseCellParameters(options.Texts, options.Separator);
        fitOptions.S = given.S;
        fitOptions.T = given.T;
    }
    TCurveSetReader reader(in, std::move(header));
    if (!options.Json) {
        const char delimiter = CsvDelimiter(options.Separator);
        std::string line;
        const std::vector<std::string> columns = Columns(options.FitNsText.has_value());
        for (std::size_t k = 0; k < columns.size(); ++k)
            line += (k ? std::string(1, delimiter) : std::string()) + columns[k];
        out << line << '\n';
    }
    return StreamRows<TCurveOutput, TCurveSetReader, TCurveRecord>(
        reader, out,
        [&](const TCurveRecord& curve) { return CurveOutput(options, FitCurveRecord(curve, fitOptions)); },
        [](std::ostream& stream, const TCurveOutput& output) {
            stream << output.Text;
            return output.Failed;
        },
        nullptr, "fit");
}

std::size_t Fit(const TCliOptions& options, std::istream& in, std::ostream& out)
{
    const bool fromInput = *options.FitPath == "-";
    std::ifstream file;
    if (!fromInput) {
        std::error_code error;
        if (std::filesystem::is_directory(*options.FitPath, error))
            throw EMeasuredFile(TMeasuredProblem::Unreadable, 0, "it is a directory",
                                "cannot read the measured curve '" + *options.FitPath + "': it is a directory");
        file.open(*options.FitPath, std::ios::binary);
        if (!file)
            throw EMeasuredFile(TMeasuredProblem::Unreadable, 0, std::strerror(errno),
                                "cannot read the measured curve '" + *options.FitPath + "': " + std::strerror(errno));
    }
    std::istream& source = fromInput ? in : file;
    // The first line that is not blank tells one curve from many.
    std::string first, skipped;
    while (std::getline(source, first)) {
        if (first.find_first_not_of(" \t\r") != std::string::npos)
            break;
        skipped += first + '\n';
        first.clear();
    }
    if (IsCurveSetHeader(first))
        return FitMany(options, source, first, out);
    std::ostringstream rest;
    rest << skipped << first << '\n' << source.rdbuf();
    const std::string content = rest.str();
    if (content.size() > MaxMeasuredCurveBytes)
        throw EMeasuredFile(TMeasuredProblem::TooLarge, 0, {},
                            "the measured curve is larger than " + std::to_string(MaxMeasuredCurveBytes >> 20) +
                                " MB: not a curve to fit");
    const TMeasuredCurve curve = ReadMeasuredCurve(content);
    // The file's form follows the same rule as the files this tool writes.
    const char fileSeparator = CsvDecimalSeparator(curve.FieldSeparator);
    if ((options.Separator == ',') != (fileSeparator == ','))
        throw EFileError(std::string("the measured curve's header is ") +
                         (curve.FieldSeparator == ';' ? "V;I" : "V,I") + ", but with --decimal " +
                         options.Separator + " it must be " + (options.Separator == ',' ? "V;I" : "V,I"));
    FitOne(options, curve, out);
    return 0;
}

} // namespace

std::size_t RunFit(const TCliOptions& options, std::istream& in, std::ostream& out)
{
    try {
        return Fit(options, in, out);
    } catch (const Exception& failure) {
        // One JSON object also when the fit cannot be made; the message
        // still goes to standard error with the exit code.
        if (options.Json) {
            out << JsonText(TJson{{"failure", FailureJson(failure, failure.what())}});
            RequireWritten(out);
        }
        throw;
    }
}
