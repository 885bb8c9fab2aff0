#include "cli/batch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/csv.h"
#include "core/errors.h"
#include "plot/calculation.h"
#include "text/cell_texts.h"
#include "text/failure_text.h"

namespace {

// Which parameter each column of the input holds.
using TColumnMap = std::vector<std::size_t>;

TColumnMap MapColumns(const TCsvRecord& header)
{
    TColumnMap columns;
    for (const std::string& name : header.Fields) {
        const auto found = std::find(ParameterNames.begin(), ParameterNames.end(), name);
        if (found == ParameterNames.end())
            throw Exception("the batch header names '" + name + "', which is none of S, Jo, Jph, Rs, Rsh, n, T");
        const auto parameter = static_cast<std::size_t>(found - ParameterNames.begin());
        if (std::find(columns.begin(), columns.end(), parameter) != columns.end())
            throw Exception("the batch header names '" + name + "' twice");
        columns.push_back(parameter);
    }
    return columns;
}

std::string Count(std::size_t n, const std::string& noun)
{
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

struct TRowResult {
    TParameterTexts Texts;                // empty when the row could not be read
    std::optional<TCellFigures> Figures;  // none when the row failed
    std::string Error;                    // the failure text of a failed row
};

TRowResult RunRow(const TCsvRecord& row, const TColumnMap& columns, char separator)
{
    TRowResult result;
    if (row.Malformed) {
        result.Error = FailureText("the row is not valid CSV (a quote out of place)");
        return result;
    }
    if (row.Fields.size() != columns.size()) {
        result.Error = FailureText("the row has " + Count(row.Fields.size(), "field") + " where the header has " +
                                   Count(columns.size(), "column"));
        return result;
    }
    result.Texts = StartParameterTexts();
    for (std::size_t i = 0; i < columns.size(); ++i)
        result.Texts[columns[i]] = row.Fields[i];
    // One row's failure is that row's result; the other rows go on.
    try {
        result.Figures = Calculate(result.Texts, separator);
    } catch (const std::exception& failure) {
        result.Error = FailureText(failure.what());
    }
    return result;
}

void WriteHeader(std::ostream& out)
{
    for (std::string_view name : ParameterNames)
        out << name << ',';
    for (std::string_view name : FigureNames)
        out << name << ',';
    out << "error\n";
}

void WriteRow(std::ostream& out, const TRowResult& row)
{
    for (const std::string& text : row.Texts)
        out << CsvField(text) << ',';
    const std::array<std::optional<double>, 9> values =
        row.Figures ? FigureValues(*row.Figures) : std::array<std::optional<double>, 9>{};
    for (const std::optional<double>& value : values)
        out << (value ? RoundTripText(*value) : std::string()) << ',';
    out << CsvField(row.Error) << '\n';
}

} // namespace

std::size_t RunBatch(std::istream& in, std::ostream& out, char separator, std::ostream* progress)
{
    std::vector<TCsvRecord> rows = ReadCsv(in);
    if (rows.empty())
        throw Exception("the batch input has no header line");
    const TColumnMap columns = MapColumns(rows.front());
    rows.erase(rows.begin());

    // Workers take rows in turn; this thread writes each result as soon as
    // every row before it is written, so the output keeps the input order.
    std::vector<TRowResult> results(rows.size());
    std::vector<bool> done(rows.size(), false);
    std::mutex doneMutex;
    std::condition_variable rowDone;
    std::atomic<std::size_t> nextRow{0};
    auto work = [&] {
        for (std::size_t i = nextRow++; i < rows.size(); i = nextRow++) {
            TRowResult result = RunRow(rows[i], columns, separator);
            const std::lock_guard lock(doneMutex);
            results[i] = std::move(result);
            done[i] = true;
            rowDone.notify_all();
        }
    };
    const std::size_t threadCount = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, std::max<std::size_t>(rows.size(), 1));
    std::vector<std::jthread> workers;
    for (std::size_t t = 0; t < threadCount; ++t)
        workers.emplace_back(work);

    WriteHeader(out);
    std::size_t failed = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        {
            std::unique_lock lock(doneMutex);
            rowDone.wait(lock, [&] { return done[i]; });
        }
        WriteRow(out, results[i]);
        failed += results[i].Error.empty() ? 0 : 1;
        if (progress)
            *progress << "\rbatch: " << i + 1 << " of " << rows.size() << " rows" << std::flush;
    }
    if (progress && !rows.empty())
        *progress << '\n';
    out.flush();
    return failed;
}
