#include "cli/batch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "cli/csv.h"
#include "cli/output_file.h"
#include "core/errors.h"
#include "core/exact.h"
#include "core/ordered_stream.h"
#include "plot/calculation.h"
#include "text/cell_texts.h"
#include "text/failure_text.h"
#include "text/safe_text.h"

namespace {

// Which parameter each column of the input holds.
using TColumnMap = std::vector<std::size_t>;

std::string LineOf(const TCsvRecord& record)
{
    return "line " + std::to_string(record.Line) + ": ";
}

TColumnMap MapColumns(const TCsvRecord& header)
{
    if (!header.Problem.empty())
        throw Exception(LineOf(header) + "the batch header is not valid CSV: " + header.Problem);
    TColumnMap columns;
    for (const std::string& name : header.Fields) {
        const auto found = std::find(ParameterNames.begin(), ParameterNames.end(), name);
        if (found == ParameterNames.end())
            throw Exception(LineOf(header) + "the batch header names '" + name +
                            "', which is none of S, Jo, Jph, Rs, Rsh, n, T");
        const auto parameter = static_cast<std::size_t>(found - ParameterNames.begin());
        if (std::find(columns.begin(), columns.end(), parameter) != columns.end())
            throw Exception(LineOf(header) + "the batch header names '" + name + "' twice");
        columns.push_back(parameter);
    }
    return columns;
}

std::string Count(std::size_t n, const std::string& noun)
{
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

struct TRowResult {
    TParameterTexts Texts;                // as read; start texts for columns not given
    std::optional<TCellFigures> Figures;  // none when the row failed
    std::string Error;                    // the failure text of a failed row
    std::optional<TCellFigures> ScanFigures;  // with both models: the scan's
    std::string ScanError;
};

void Compute(TRowResult& result, char separator, TModelChoice model)
{
    if (model == TModelChoice::Scan) {
        result.Figures = Calculate(result.Texts, separator);
        return;
    }
    result.Figures = ExactFigures(ParseCellParameters(result.Texts, separator));
    // The exact model refuses rather than returns a figure out of range; a
    // row that still held one would not be a success.
    for (const std::optional<double>& value : FigureValues(*result.Figures))
        if (value && !std::isfinite(*value))
            throw Exception("the exact model gave a figure that is not a finite number");
    if (model == TModelChoice::Both) {
        const TCalculationOutcome scan = TryCalculate(result.Texts, separator);
        result.ScanFigures = scan.Figures;
        if (scan.Failure)
            result.ScanError = scan.Failure->Message;
    }
}

// Fills result for one row; result is reused from row to row, so its
// strings keep their storage.
void RunRow(TRowResult& result, const TCsvRecord& row, const TColumnMap& columns, char separator,
            TModelChoice model)
{
    static const TParameterTexts StartTexts = StartParameterTexts();
    result.Figures.reset();
    result.Error.clear();
    result.ScanFigures.reset();
    result.ScanError.clear();
    // The texts that could be read stand in the output also when the row
    // cannot be calculated; every other parameter has its start text.
    std::array<bool, ParameterNames.size()> read{};
    for (std::size_t i = 0; i < std::min(columns.size(), row.Fields.size()); ++i) {
        result.Texts[columns[i]] = row.Fields[i];
        read[columns[i]] = true;
    }
    for (std::size_t k = 0; k < read.size(); ++k)
        if (!read[k])
            result.Texts[k] = StartTexts[k];
    if (!row.Problem.empty()) {
        result.Error = FailureText(LineOf(row) + "the row is not valid CSV: " + row.Problem);
        return;
    }
    if (row.Fields.size() != columns.size()) {
        result.Error = FailureText(LineOf(row) + "the row has " + Count(row.Fields.size(), "field") +
                                   " where the header has " + Count(columns.size(), "column"));
        return;
    }
    // One row's failure is that row's result; the other rows go on.
    try {
        Compute(result, separator, model);
    } catch (const std::exception& failure) {
        result.Figures.reset();
        result.Error = FailureText(failure.what());
    }
}

void WriteHeader(std::ostream& out, char delimiter, TModelChoice model)
{
    for (std::string_view name : ParameterNames)
        out << name << delimiter;
    for (std::string_view name : FigureNames)
        out << name << delimiter;
    if (model == TModelChoice::Both) {
        for (std::string_view name : FigureNames)
            out << "scan_" << name << delimiter;
        out << "scan_error" << delimiter;
    }
    out << "error\n";
}

void AppendFigures(std::string& text, const std::optional<TCellFigures>& figures, char separator)
{
    const char delimiter = CsvDelimiter(separator);
    const std::array<std::optional<double>, 9> values =
        figures ? FigureValues(*figures) : std::array<std::optional<double>, 9>{};
    for (const std::optional<double>& value : values) {
        if (value)
            AppendRoundTripText(text, *value, separator);
        text += delimiter;
    }
}

// Appends a text from the input as one field: nothing in it may act on a
// terminal.
void AppendInputField(std::string& text, std::string_view field, char delimiter)
{
    // The common field, a number, needs neither escapes nor quotes: one
    // look at each character tells.
    const bool plain = std::all_of(field.begin(), field.end(),
                                   [delimiter](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != delimiter; });
    if (plain)
        text += field;
    else
        AppendCsvField(text, EscapeControls(field), delimiter);
}

// Appends one result row, line end included.
void AppendRow(std::string& text, const TRowResult& row, char separator, TModelChoice model)
{
    const char delimiter = CsvDelimiter(separator);
    for (const std::string& field : row.Texts) {
        AppendInputField(text, field, delimiter);
        text += delimiter;
    }
    AppendFigures(text, row.Figures, separator);
    if (model == TModelChoice::Both) {
        AppendFigures(text, row.ScanFigures, separator);
        AppendInputField(text, row.ScanError, delimiter);
        text += delimiter;
    }
    AppendInputField(text, row.Error, delimiter);
    text += '\n';
}

// Rows travel through the pipeline in chunks of this many: the reader, the
// workers and the writer meet once per chunk, not once per row, so handing
// work over costs next to nothing beside the arithmetic.
constexpr std::size_t ChunkRows = 256;

} // namespace

std::size_t RunBatch(std::istream& in, std::ostream& out, char separator, std::ostream* progress,
                     TModelChoice model, unsigned threads)
{
    TCsvReader reader(in, CsvDelimiter(separator));
    TCsvRecord header;
    if (!reader.Next(header))
        throw Exception("the batch input has no header line");
    const TColumnMap columns = MapColumns(header);
    WriteHeader(out, CsvDelimiter(separator), model);
    out.flush();
    RequireWritten(out);

    TStreamSettings settings;
    settings.Workers = threads;
    settings.ChunkRecords = ChunkRows;
    // A slow input's rows are handed on as they arrive, not when a chunk
    // fills: nothing buffered means reading on may wait.
    settings.InputMayWait = [&in] { return in.rdbuf()->in_avail() <= 0; };
    settings.Progress = progress;
    settings.Label = "batch";
    const std::size_t failed = StreamInOrder<TCsvRecord>(
        reader, out,
        [&](const TCsvRecord& row, std::string& text) {
            // Each worker's result is used again from row to row, so its
            // strings keep their storage.
            thread_local TRowResult result;
            RunRow(result, row, columns, separator, model);
            AppendRow(text, result, separator, model);
            return !result.Error.empty();
        },
        settings);
    RequireWritten(out);
    return failed;
}
