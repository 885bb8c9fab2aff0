#include "cli/csv.h"

namespace {

// Reads a quoted field's contents after its opening quote, up to and
// including the closing quote; returns false when the input ends first.
bool ReadQuoted(std::istream& in, std::string& field)
{
    for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
        if (c != '"') {
            field += static_cast<char>(c);
        } else if (in.peek() == '"') {
            in.get();
            field += '"';
        } else {
            return true;
        }
    }
    return false;
}

} // namespace

bool ReadCsvRecord(std::istream& in, TCsvRecord& record)
{
    constexpr int eof = std::char_traits<char>::eof();
    for (;;) {
        record.Fields.assign(1, std::string());
        record.Malformed = false;
        bool any = false;     // something other than the line end was read
        bool quoted = false;  // the current field was a quoted one, now closed
        int c = in.get();
        if (c == eof)
            return false;
        for (; c != eof && c != '\n'; c = in.get()) {
            if (c == '\r' && in.peek() == '\n')
                continue;
            any = true;
            std::string& field = record.Fields.back();
            if (c == ',') {
                record.Fields.emplace_back();
                quoted = false;
            } else if (c == '"' && field.empty() && !quoted) {
                quoted = true;
                if (!ReadQuoted(in, field))
                    record.Malformed = true;
            } else {
                // A quote inside an unquoted field, or text after a closing
                // quote: kept, but the record is not valid CSV.
                if (c == '"' || quoted)
                    record.Malformed = true;
                field += static_cast<char>(c);
            }
        }
        if (any)
            return true;
    }
}

std::vector<TCsvRecord> ReadCsv(std::istream& in)
{
    std::vector<TCsvRecord> records;
    for (TCsvRecord record; ReadCsvRecord(in, record);)
        records.push_back(std::move(record));
    return records;
}

std::string CsvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}
