#include "cli/module_run.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <sstream>
#include <cmath>

#include "cli/csv.h"
#include "cli/exact_run.h"
#include "cli/output_file.h"
#include "core/module.h"
#include "core/ordered_stream.h"
#include "report/exact_curve.h"
#include "report/json_report.h"
#include "text/cell_texts.h"
#include "text/json_text.h"
#include "text/failure_text.h"
#include "text/number_text.h"
#include "text/module_file.h"
#include "text/safe_text.h"

namespace {

double ConditionNumber(const std::string& text, char separator, const char* name, const char* unit)
{
    try {
        return ParseNumber(text, separator);
    } catch (const Exception&) {
        throw EConvertError(std::string(name) + " must be a number (" + unit + "), not \"" + EscapeControls(text) +
                            "\"");
    }
}

TOperatingCondition Condition(const TCliOptions& options)
{
    TOperatingCondition condition{ReferenceIrradiance, ReferenceCellTemperature};
    if (options.IrradianceText)
        condition.G = ConditionNumber(*options.IrradianceText, options.Separator, "G", "W/m²");
    if (options.CellTemperatureText)
        condition.Tc = ConditionNumber(*options.CellTemperatureText, options.Separator, "Tc", "°C");
    return condition;
}

// The automatic curve has as many points as the cell's exact curve.
constexpr std::size_t AutoCurvePoints = 1001;
std::vector<double> ModuleCurveVoltages(const std::string& spec, char separator, const TModuleFigures& figures)
{
    if (spec == "auto")
        return ModuleCurveVoltages(figures, AutoCurvePoints);
    if (spec == "scan")
        throw EUsageError("--voltages scan is the scan's cell voltages; a module's curve takes auto or FROM:TO:COUNT");
    // FROM:TO:COUNT does not depend on the cell; the same rule reads it.
    return CurveVoltages(spec, separator, TCellParameters{}, TCellFigures{});
}

void WriteCurve(const TCliOptions& options, const TModuleFigures& figures, std::ostream& out, TRunOutputs& outputs)
{
    const std::vector<double> voltages = ModuleCurveVoltages(options.Voltages, options.Separator, figures);
    std::vector<double> currents(voltages.size());
    ExactCurve(figures.Parameters, voltages, currents);
    WriteCurveCsv(options, voltages, currents, out, outputs);
}

TJson ParametersJson(const TDiodeParameters& p)
{
    // An infinite shunt (in the dark, or a module without one) has no JSON
    // number; it is written as the description writes it.
    const TJson Rsh = std::isinf(p.Rsh) && p.Rsh > 0 ? TJson("inf") : JsonNumber(p.Rsh);
    return TJson{{"IL", JsonNumber(p.IL)}, {"I0", JsonNumber(p.I0)}, {"Rs", JsonNumber(p.Rs)}, {"Rsh", Rsh},
                 {"a", JsonNumber(p.a)}};
}

TJson ModuleFiguresJson(const TModuleFigures& figures, char separator)
{
    const std::array<std::optional<double>, 9> values = ModuleFigureValues(figures);
    const std::array<std::string, 9> texts = FormatModuleFigures(figures, separator);
    TJson json = TJson::object();
    for (std::size_t i = 0; i < values.size(); ++i)
        json[std::string(ModuleFigureNames[i])] = TJson{{"value", JsonNumber(values[i])}, {"text", texts[i]}};
    return json;
}

// The file's and the model's maximum-power point, each figure with the
// model's difference relative to the file (model/file − 1).
constexpr std::array<std::pair<const char*, double TPanPowerPoint::*>, 3> PowerPointFigures{
    {{"Pmp", &TPanPowerPoint::Pmp}, {"Vmp", &TPanPowerPoint::Vmp}, {"Imp", &TPanPowerPoint::Imp}}};

TJson PanMaximumPowerJson(const TPanMaximumPower& power)
{
    TJson file = TJson::object(), model = TJson::object(), difference = TJson::object();
    for (const auto& [name, figure] : PowerPointFigures) {
        file[name] = JsonNumber(power.File.*figure);
        model[name] = JsonNumber(power.Model.*figure);
        difference[name] = JsonNumber(power.Model.*figure / power.File.*figure - 1);
    }
    return TJson{{"condition", TJson{{"G", JsonNumber(ReferenceIrradiance)}, {"Tc", JsonNumber(ReferenceCellTemperature)}}},
                 {"file", file},
                 {"model", model},
                 {"relative_difference", difference}};
}

void WritePanMaximumPower(const TPanMaximumPower& power, char separator, std::ostream& out)
{
    out << "At 1000 W/m2, 25 C\tfile\tmodel\tdifference\n";
    for (const auto& [name, figure] : PowerPointFigures) {
        char difference[32];
        std::snprintf(difference, sizeof difference, "%+.3f %%", (power.Model.*figure / power.File.*figure - 1) * 100);
        std::string differenceText = difference;
        std::replace(differenceText.begin(), differenceText.end(), '.', separator);
        out << name << '\t' << RoundTripText(power.File.*figure, separator) << '\t'
            << RoundTripText(power.Model.*figure, separator) << '\t' << differenceText << '\n';
    }
}

// One condition's output row: G and Tc as read, the nine figures, the error.
struct TConditionRow {
    std::string Line;
    bool Failed = false;
};

}  // namespace

TModuleDescription ReadModuleOptions(const TCliOptions& options, std::istream& standardInput,
                                     std::optional<TPanModule>* pan)
{
    std::vector<TModuleField> fields;
    if (pan)
        pan->reset();
    if (options.ModulePath) {
        TModuleFile file = OpenModuleFile(*options.ModulePath, standardInput);
        fields = std::move(file.Fields);
        if (pan)
            *pan = std::move(file.Pan);
    }
    for (TModuleField field : options.ModuleFields) {
        field.Separator = options.Separator;
        fields.push_back(std::move(field));
    }
    return BuildModule(fields);
}

std::string ModuleFileText(const TModuleDescription& module)
{
    return JsonText(ModuleDescriptionJson(module));
}

void RunModule(const TCliOptions& options, const TModuleDescription& module, std::ostream& out,
               TRunOutputs& outputs, std::ostream& warnings, const std::optional<TPanModule>& pan)
{
    const TOperatingCondition condition = Condition(options);
    TJson document{{"module", ModuleDescriptionJson(module)},
                   {"condition", TJson{{"G", JsonNumber(condition.G)}, {"Tc", JsonNumber(condition.Tc)}}},
                   {"model", "exact"}};
    try {
        const TModuleFigures figures = ModuleFigures(module.Parameters, condition);
        const std::optional<TPanMaximumPower> panPower =
            pan ? std::optional(PanMaximumPower(*pan, module.Parameters)) : std::nullopt;
        const std::optional<TFigureWarning> warning = ModuleEfficiencyWarning(module.Parameters, condition, figures);
        if (warning)
            warnings << "oriselle-cli: warning: " << EscapeControls(warning->Message) << '\n';
        if (options.CurvePath)
            WriteCurve(options, figures, out, outputs);
        if (options.Json) {
            document["parameters"] = ParametersJson(figures.Parameters);
            document["figures"] = ModuleFiguresJson(figures, options.Separator);
            if (warning)
                document["warning"] = TJson{{"parameter", warning->Parameter}, {"message", warning->Message}};
            if (panPower)
                document["pan_maximum_power"] = PanMaximumPowerJson(*panPower);
            out << JsonText(document);
        } else if (options.CurvePath != "-") {
            const std::array<std::string, 9> texts = FormatModuleFigures(figures, options.Separator);
            for (std::size_t i = 0; i < texts.size(); ++i)
                out << ModuleFigureNames[i] << '\t' << texts[i] << '\n';
            if (panPower)
                WritePanMaximumPower(*panPower, options.Separator, out);
        }
        RequireWritten(out);
    } catch (const Exception& failure) {
        // One JSON object also for a failed condition; the message still
        // goes to standard error with the exit code.
        if (options.Json) {
            document["failure"] = FailureJson(failure, FailureText(failure.what()));
            out << JsonText(document);
            RequireWritten(out);
        }
        throw;
    }
}

std::size_t RunModuleConditions(const TCliOptions& options, const TModuleParameters& module, std::istream& in,
                                std::ostream& out, std::ostream* progress)
{
    const char separator = options.Separator;
    const char delimiter = CsvDelimiter(separator);
    TCsvReader reader(in, delimiter);
    TCsvRecord header;
    if (!reader.Next(header))
        throw Exception("the conditions input has no header line");
    const std::string headerLine = "line " + std::to_string(header.Line) + ": ";
    if (!header.Problem.empty())
        throw Exception(headerLine + "the conditions header is not valid CSV: " + header.Problem);
    // Where G and Tc stand.
    std::size_t columnG = header.Fields.size(), columnTc = header.Fields.size();
    for (std::size_t i = 0; i < header.Fields.size(); ++i) {
        std::size_t* column = header.Fields[i] == "G" ? &columnG : header.Fields[i] == "Tc" ? &columnTc : nullptr;
        if (!column)
            throw Exception(headerLine + "the conditions header names '" + EscapeControls(header.Fields[i]) +
                            "', which is neither G nor Tc");
        if (*column != header.Fields.size())
            throw Exception(headerLine + GivenTwiceText("the column \"" + header.Fields[i] + "\"",
                                                        "column " + std::to_string(*column + 1)));
        *column = i;
    }
    if (columnG == header.Fields.size() || columnTc == header.Fields.size())
        throw Exception(headerLine + "the conditions header needs the columns G (W/m²) and Tc (°C)");

    out << 'G' << delimiter << "Tc";
    for (std::string_view name : ModuleFigureNames)
        out << delimiter << name;
    out << delimiter << "error\n";
    out.flush();
    RequireWritten(out);

    // Each row is computed on its own (a few microseconds), on every core,
    // and written in input order as soon as the rows before it are; a
    // bounded window of rows is in flight, so memory does not grow with the
    // input.
    const std::size_t columns = header.Fields.size();
    const auto compute = [&](const TCsvRecord& row) {
        const auto field = [&](std::size_t i) { return i < row.Fields.size() ? row.Fields[i] : std::string(); };
        std::optional<TModuleFigures> figures;
        std::string error;
        if (!row.Problem.empty()) {
            error = "the row is not valid CSV: " + row.Problem;
        } else if (row.Fields.size() != columns) {
            const auto count = [](std::size_t n, const char* noun) {
                return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
            };
            error = "the row has " + count(row.Fields.size(), "field") + " where the header has " +
                    count(columns, "column");
        } else {
            try {
                const TOperatingCondition condition{ConditionNumber(field(columnG), separator, "G", "W/m²"),
                                                    ConditionNumber(field(columnTc), separator, "Tc", "°C")};
                figures = ModuleFigures(module, condition);
            } catch (const std::exception& failure) {
                error = failure.what();
            }
        }
        TConditionRow result;
        std::string& line = result.Line;
        line += CsvField(EscapeControls(field(columnG)), delimiter);
        line += delimiter;
        line += CsvField(EscapeControls(field(columnTc)), delimiter);
        const std::array<std::optional<double>, 9> values =
            figures ? ModuleFigureValues(*figures) : std::array<std::optional<double>, 9>{};
        for (const std::optional<double>& value : values) {
            line += delimiter;
            if (value)
                line += RoundTripText(*value, separator);
        }
        line += delimiter;
        if (!error.empty()) {
            result.Failed = true;
            line += CsvField(EscapeControls(FailureText("line " + std::to_string(row.Line) + ": " + error)), delimiter);
        }
        line += '\n';
        return result;
    };
    const TStreamSettings settings = RecordByRecord(options.Workers, progress, "conditions");
    const std::size_t failed = StreamInOrder<TCsvRecord>(
        reader, out,
        [&](const TCsvRecord& row, std::string& text) {
            const TConditionRow result = compute(row);
            text += result.Line;
            return result.Failed;
        },
        settings);
    RequireWritten(out);
    return failed;
}
