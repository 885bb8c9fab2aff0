#include "cli/batch.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/csv.h"
#include "cli/output_file.h"
#include "core/errors.h"
#include "core/exact.h"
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
    if (model == TModelChoice::Both) {
        const TCalculationOutcome scan = TryCalculate(result.Texts, separator);
        result.ScanFigures = scan.Figures;
        if (scan.Failure)
            result.ScanError = scan.Failure->Message;
    }
}

TRowResult RunRow(const TCsvRecord& row, const TColumnMap& columns, char separator, TModelChoice model)
{
    TRowResult result;
    result.Texts = StartParameterTexts();
    // The texts that could be read stand in the output also when the row
    // cannot be calculated.
    for (std::size_t i = 0; i < std::min(columns.size(), row.Fields.size()); ++i)
        result.Texts[columns[i]] = row.Fields[i];
    if (!row.Problem.empty()) {
        result.Error = FailureText(LineOf(row) + "the row is not valid CSV: " + row.Problem);
        return result;
    }
    if (row.Fields.size() != columns.size()) {
        result.Error = FailureText(LineOf(row) + "the row has " + Count(row.Fields.size(), "field") +
                                   " where the header has " + Count(columns.size(), "column"));
        return result;
    }
    // One row's failure is that row's result; the other rows go on.
    try {
        Compute(result, separator, model);
    } catch (const std::exception& failure) {
        result.Error = FailureText(failure.what());
    }
    return result;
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

void WriteFigures(std::ostream& out, const std::optional<TCellFigures>& figures, char separator)
{
    const std::array<std::optional<double>, 9> values =
        figures ? FigureValues(*figures) : std::array<std::optional<double>, 9>{};
    for (const std::optional<double>& value : values)
        out << (value ? RoundTripText(*value, separator) : std::string()) << CsvDelimiter(separator);
}

void WriteRow(std::ostream& out, const TRowResult& row, char separator, TModelChoice model)
{
    const char delimiter = CsvDelimiter(separator);
    // The texts and the error come from the input: nothing in them may act
    // on a terminal.
    for (const std::string& text : row.Texts)
        out << CsvField(EscapeControls(text), delimiter) << delimiter;
    WriteFigures(out, row.Figures, separator);
    if (model == TModelChoice::Both) {
        WriteFigures(out, row.ScanFigures, separator);
        out << CsvField(EscapeControls(row.ScanError), delimiter) << delimiter;
    }
    out << CsvField(EscapeControls(row.Error), delimiter) << '\n';
}

// One input row on its way through the pipeline.
struct TSlot {
    TCsvRecord Record;
    TRowResult Result;
    bool Done = false;
};

} // namespace

std::size_t RunBatch(std::istream& in, std::ostream& out, char separator, std::ostream* progress,
                     TModelChoice model)
{
    TCsvReader reader(in, CsvDelimiter(separator));
    TCsvRecord header;
    if (!reader.Next(header))
        throw Exception("the batch input has no header line");
    const TColumnMap columns = MapColumns(header);
    WriteHeader(out, CsvDelimiter(separator), model);
    out.flush();
    RequireWritten(out);

    const std::size_t threadCount = std::max(1u, std::thread::hardware_concurrency());
    // Enough rows in flight to keep every worker busy while the writer waits
    // for a slow row; few enough that memory stays small.
    const std::size_t maxInFlight = 64 * threadCount;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<TSlot> window;   // rows read and not yet written, in input order
    std::deque<TSlot*> jobs;    // rows waiting for a worker
    bool inputEnded = false;
    bool writeFailed = false;
    std::size_t failed = 0;

    const auto work = [&] {
        for (;;) {
            TSlot* slot;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return !jobs.empty() || inputEnded || writeFailed; });
                if (jobs.empty() || writeFailed)
                    return;
                slot = jobs.front();
                jobs.pop_front();
            }
            TRowResult result = RunRow(slot->Record, columns, separator, model);
            const std::lock_guard lock(mutex);
            slot->Result = std::move(result);
            slot->Done = true;
            changed.notify_all();
        }
    };
    // This thread writes each result once every row before it is written;
    // the calling thread reads, so rows arriving on a pipe come out as they
    // finish, not when the input ends.
    const auto write = [&] {
        std::size_t written = 0;
        for (;;) {
            TSlot slot;
            bool moreReady;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return (!window.empty() && window.front().Done) || (inputEnded && window.empty()); });
                if (window.empty())
                    return;
                slot = std::move(window.front());
                window.pop_front();
                moreReady = !window.empty() && window.front().Done;
                changed.notify_all();  // room for the reader
            }
            WriteRow(out, slot.Result, separator, model);
            if (!moreReady)
                out.flush();
            ++written;
            if (!slot.Result.Error.empty())
                ++failed;
            if (!out) {
                const std::lock_guard lock(mutex);
                writeFailed = true;
                changed.notify_all();
                return;
            }
            if (progress)
                *progress << "\rbatch: " << written << (written == 1 ? " row" : " rows") << std::flush;
        }
    };

    {
        std::vector<std::jthread> workers;
        for (std::size_t t = 0; t < threadCount; ++t)
            workers.emplace_back(work);
        std::jthread writer(write);
        const auto endInput = [&] {
            const std::lock_guard lock(mutex);
            inputEnded = true;
            changed.notify_all();
        };
        try {
            for (TCsvRecord record; reader.Next(record);) {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return window.size() < maxInFlight || writeFailed; });
                if (writeFailed)
                    break;
                window.push_back(TSlot{std::move(record), {}, false});
                jobs.push_back(&window.back());
                changed.notify_all();
            }
        } catch (...) {
            endInput();
            throw;
        }
        endInput();
    }
    if (progress)
        *progress << '\n';
    out.flush();
    RequireWritten(out);
    return failed;
}
