#include "cli/csv.h"

#include <algorithm>

namespace {

constexpr int Eof = std::char_traits<char>::eof();

} // namespace

TCsvReader::TCsvReader(std::istream& in, char delimiter) : In(in), Delimiter(delimiter) {}

bool TCsvReader::NextLine(TLine& line)
{
    if (!PutBack.empty()) {
        line = std::move(PutBack.front());
        PutBack.pop_front();
        return true;
    }
    line.Text.clear();
    line.End.clear();
    // Straight from the stream's buffer: a sentry per character would cost
    // more than the rest of reading the batch.
    if (!In.good())
        return false;
    std::streambuf& buffer = *In.rdbuf();
    int c = buffer.sbumpc();
    if (c == Eof) {
        In.setstate(std::ios::eofbit);
        return false;
    }
    if (AtStart) {
        AtStart = false;
        // A byte order mark is no part of the first header name.
        if (c == 0xEF && buffer.sgetc() == 0xBB) {
            buffer.sbumpc();
            if (buffer.sgetc() == 0xBF) {
                buffer.sbumpc();
                c = buffer.sbumpc();
                if (c == Eof) {
                    In.setstate(std::ios::eofbit);
                    return false;
                }
            } else {
                line.Text += '\xEF';
                c = 0xBB;
            }
        }
    }
    // Characters gather in a small run and go into the line in one append,
    // not one at a time.
    char run[256];
    std::size_t used = 0;
    for (; c != Eof; c = buffer.sbumpc()) {
        if (c == '\n') {
            line.End = "\n";
            break;
        }
        if (c == '\r') {
            line.End = "\r";
            if (buffer.sgetc() == '\n') {
                buffer.sbumpc();
                line.End = "\r\n";
            }
            break;
        }
        run[used++] = static_cast<char>(c);
        if (used == sizeof run) {
            line.Text.append(run, used);
            used = 0;
            // One rule for every reader: an endless line (/dev/zero through
            // a pipe) ends the reading, not the memory.
            if (line.Text.size() > MaxLineBytes)
                throw EInputError(LineTooLongText(LinesRead + 1), "a line is too long");
        }
    }
    line.Text.append(run, used);
    if (c == Eof)
        In.setstate(std::ios::eofbit);
    line.Number = ++LinesRead;
    return true;
}

bool TCsvReader::Next(TCsvRecord& record)
{
    TLine& line = Current;
    for (;;) {
        if (!NextLine(line))
            return false;
        if (!line.Text.empty())
            break;
    }
    record.Fields.assign(1, std::string());
    record.Line = line.Number;
    record.Problem.clear();

    // Lines taken into a quoted field, kept so that they can be given back
    // when the quote turns out never to close.
    std::vector<TLine> continuation;
    std::size_t quotedBytes = 0;
    bool inQuotes = false;
    bool closedQuote = false;  // the current field was quoted and is closed
    std::size_t fieldsBeforeQuote = 0;
    for (;;) {
        const std::string& text = line.Text;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            std::string& field = record.Fields.back();
            if (inQuotes) {
                if (c != '"') {
                    field += c;
                } else if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    inQuotes = false;
                    closedQuote = true;
                }
            } else if (c == Delimiter) {
                record.Fields.emplace_back();
                closedQuote = false;
            } else if (c != '"' && !closedQuote) {
                // A run of plain characters goes in at once.
                std::size_t runEnd = i + 1;
                while (runEnd < text.size() && text[runEnd] != Delimiter && text[runEnd] != '"')
                    ++runEnd;
                field.append(text, i, runEnd - i);
                i = runEnd - 1;
            } else if (c == '"' && field.empty() && !closedQuote) {
                inQuotes = true;
                fieldsBeforeQuote = record.Fields.size();
            } else {
                // A quote inside an unquoted field, or text after a closing
                // quote: kept, but the record is not valid CSV.
                if ((c == '"' || closedQuote) && record.Problem.empty())
                    record.Problem = "a quote out of place in field " + std::to_string(record.Fields.size());
                field += c;
            }
        }
        if (!inQuotes)
            break;
        // The quoted field goes on in the next line, line end included.
        record.Fields.back() += line.End;
        quotedBytes += text.size() + line.End.size();
        TLine next;
        if (quotedBytes > MaxQuotedBytes || !NextLine(next)) {
            // The quote never closes: only the record's first line is
            // spoilt, with the fields before the quote as read; the lines
            // after it are read again as records of their own.
            record.Fields.resize(fieldsBeforeQuote);
            record.Fields.back().clear();
            record.Problem = "a quote in field " + std::to_string(fieldsBeforeQuote) + " is never closed";
            for (auto it = continuation.rbegin(); it != continuation.rend(); ++it)
                PutBack.push_front(std::move(*it));
            return true;
        }
        continuation.push_back(next);
        line = std::move(next);
    }
    if (record.Problem.empty()) {
        for (std::size_t i = 0; i < record.Fields.size(); ++i)
            if (record.Fields[i].find('\0') != std::string::npos) {
                record.Problem = "field " + std::to_string(i + 1) + " holds a NUL byte";
                break;
            }
    }
    return true;
}

std::vector<TCsvRecord> ReadCsv(std::istream& in, char delimiter)
{
    TCsvReader reader(in, delimiter);
    std::vector<TCsvRecord> records;
    for (TCsvRecord record; reader.Next(record);)
        records.push_back(std::move(record));
    return records;
}

std::string CsvField(std::string_view text, char delimiter)
{
    std::string field;
    AppendCsvField(field, text, delimiter);
    return field;
}

void AppendCsvField(std::string& out, std::string_view text, char delimiter)
{
    // One pass over the text, not one search per special character.
    const auto special = [delimiter](char c) { return c == delimiter || c == '"' || c == '\r' || c == '\n'; };
    if (std::none_of(text.begin(), text.end(), special)) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}
