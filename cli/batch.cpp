#include "cli/batch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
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

// A chunk of input rows and, once a worker is done with it, their output.
// Chunks are used again once written, so their strings keep their storage.
struct TChunk {
    std::vector<TCsvRecord> Records;  // the first Count hold this chunk's rows
    std::size_t Count = 0;
    std::string Text;     // the result rows, formatted
    std::size_t Failed = 0;
    bool Done = false;
};

// True when reading on may wait for the input: nothing is buffered and the
// source cannot say more is there (a pipe that is empty for now). The rows
// read so far are then handed on, so a slow input's rows come out as they
// arrive, not when a chunk fills.
bool InputMayWait(std::istream& in)
{
    return in.rdbuf()->in_avail() <= 0;
}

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

    const std::size_t workerCount = threads > 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
    // Enough chunks in flight to keep every worker busy while the writer
    // waits for a slow chunk; few enough that memory stays small.
    const std::size_t maxChunks = 4 * workerCount;

    std::mutex mutex;
    std::condition_variable jobsChanged;   // workers wait on it
    std::condition_variable frontChanged;  // the writer waits on it
    std::condition_variable roomChanged;   // the reader waits on it
    std::vector<std::unique_ptr<TChunk>> chunks;  // every chunk made
    std::vector<TChunk*> spare;   // written chunks, ready to be filled again
    std::deque<TChunk*> window;   // chunks read and not yet written, in input order
    std::deque<TChunk*> jobs;     // chunks waiting for a worker
    bool inputEnded = false;
    bool stopped = false;         // the output failed, or a worker did
    std::exception_ptr workerFailure;
    std::size_t failed = 0;

    const auto stop = [&] {
        stopped = true;
        jobsChanged.notify_all();
        frontChanged.notify_all();
        roomChanged.notify_all();
    };
    const auto work = [&] {
        TRowResult result;
        for (;;) {
            TChunk* chunk;
            {
                std::unique_lock lock(mutex);
                jobsChanged.wait(lock, [&] { return !jobs.empty() || inputEnded || stopped; });
                if (jobs.empty() || stopped)
                    return;
                chunk = jobs.front();
                jobs.pop_front();
            }
            try {
                chunk->Text.clear();
                chunk->Failed = 0;
                for (std::size_t i = 0; i < chunk->Count; ++i) {
                    RunRow(result, chunk->Records[i], columns, separator, model);
                    AppendRow(chunk->Text, result, separator, model);
                    if (!result.Error.empty())
                        ++chunk->Failed;
                }
            } catch (...) {
                // Only running out of memory gets here: the run ends with it.
                const std::lock_guard lock(mutex);
                if (!workerFailure)
                    workerFailure = std::current_exception();
                stop();
                return;
            }
            const std::lock_guard lock(mutex);
            chunk->Done = true;
            if (chunk == window.front())
                frontChanged.notify_one();
        }
    };
    // This thread writes each chunk once every chunk before it is written;
    // the calling thread reads, so rows arriving on a pipe come out as they
    // finish, not when the input ends.
    const auto write = [&] {
        std::size_t written = 0;
        for (;;) {
            TChunk* chunk;
            {
                std::unique_lock lock(mutex);
                frontChanged.wait(lock, [&] {
                    return stopped || (!window.empty() && window.front()->Done) || (inputEnded && window.empty());
                });
                if (stopped || window.empty())
                    return;
                chunk = window.front();
            }
            out.write(chunk->Text.data(), static_cast<std::streamsize>(chunk->Text.size()));
            written += chunk->Count;
            failed += chunk->Failed;
            bool moreReady;
            {
                const std::lock_guard lock(mutex);
                window.pop_front();
                chunk->Done = false;
                spare.push_back(chunk);
                roomChanged.notify_one();
                moreReady = !window.empty() && window.front()->Done;
            }
            // Flushed whenever the writer is about to wait, so what is
            // written is out, not held in a buffer.
            if (!moreReady)
                out.flush();
            if (!out) {
                const std::lock_guard lock(mutex);
                stop();
                return;
            }
            if (progress)
                *progress << "\rbatch: " << written << (written == 1 ? " row" : " rows") << std::flush;
        }
    };

    {
        std::vector<std::jthread> workers;
        for (std::size_t t = 0; t < workerCount; ++t)
            workers.emplace_back(work);
        std::jthread writer(write);
        const auto endInput = [&] {
            const std::lock_guard lock(mutex);
            inputEnded = true;
            jobsChanged.notify_all();
            frontChanged.notify_all();
        };
        try {
            for (bool more = true; more;) {
                TChunk* chunk;
                {
                    std::unique_lock lock(mutex);
                    roomChanged.wait(lock, [&] { return !spare.empty() || chunks.size() < maxChunks || stopped; });
                    if (stopped)
                        break;
                    if (spare.empty()) {
                        chunks.push_back(std::make_unique<TChunk>());
                        chunks.back()->Records.resize(ChunkRows);
                        // Room for rows of usual length, so the text does
                        // not grow by copying while the first rows go in.
                        chunks.back()->Text.reserve(ChunkRows * 256);
                        spare.push_back(chunks.back().get());
                    }
                    chunk = spare.back();
                    spare.pop_back();
                }
                chunk->Count = 0;
                while (chunk->Count < ChunkRows && (chunk->Count == 0 || !InputMayWait(in))) {
                    if (!reader.Next(chunk->Records[chunk->Count])) {
                        more = false;
                        break;
                    }
                    ++chunk->Count;
                }
                const std::lock_guard lock(mutex);
                if (chunk->Count == 0) {
                    spare.push_back(chunk);
                    continue;
                }
                window.push_back(chunk);
                jobs.push_back(chunk);
                jobsChanged.notify_one();
            }
        } catch (...) {
            endInput();
            throw;
        }
        endInput();
    }
    if (workerFailure)
        std::rethrow_exception(workerFailure);
    if (progress)
        *progress << '\n';
    out.flush();
    RequireWritten(out);
    return failed;
}
