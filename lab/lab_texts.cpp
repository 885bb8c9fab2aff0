#include "lab/lab_texts.h"

#include <algorithm>
#include <cstdio>

#include "text/decimal_forms.h"

namespace {

void AppendLine(std::string& out, std::string_view name, const std::string& value, std::string_view unit)
{
    out.append(name).append("\t").append(value).append("\t").append(unit).append("\n");
}

} // namespace

std::string FiguresClipboardText(const TCellFigures& figures, const std::optional<TFitResult>& fit)
{
    std::string out;
    const auto values = FigureValues(figures);
    for (std::size_t i = 0; i < values.size(); ++i)
        AppendLine(out, FigureNames[i], values[i] ? RoundTripText(*values[i]) : std::string(), FigureUnits[i]);
    if (fit)
        for (const TFittedRow& row : FittedRows(*fit))
            AppendLine(out, row.Name, row.Text, row.Unit);
    return out;
}

std::string CurveCsv(std::span<const double> V, std::span<const double> I, char separator)
{
    const char field = CsvDelimiter(separator);
    std::string out = std::string("V") + field + "I" + field + "P\n";
    const std::size_t count = std::min(V.size(), I.size());
    for (std::size_t k = 0; k < count; ++k) {
        out += RoundTripText(V[k], separator);
        out += field;
        out += RoundTripText(I[k], separator);
        out += field;
        // 0 · anything delivered is 0 W, not "-0".
        const double power = V[k] == 0 ? 0.0 : -V[k] * I[k];
        out += RoundTripText(power, separator);
        out += '\n';
    }
    return out;
}

TLabArguments ParseLabArguments(std::span<const std::string> arguments)
{
    TLabArguments result;
    const std::unique_ptr<CLI::App> table = MakeOptionTable("oriselle-lab");
    AddParameterOptions(*table, result.Texts);
    table->add_option_function<std::string>("FILE", [&result](const std::string& file) { result.CurveFile = file; });
    ParseCommandLine(*table, std::vector<std::string>(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end()));
    return result;
}

std::string ShortValueText(double value, char separator)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.7g", value);
    return WithDecimalSeparator(buffer, separator);
}

std::string DifferenceText(double difference, char separator)
{
    if (difference == 0)
        return "0";
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%+.2e", difference);
    return WithDecimalSeparator(buffer, separator);
}
