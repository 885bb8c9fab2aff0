// Just enough CSV for the batch and the curve files: records with quoted
// fields in, escaped fields out, with a chosen field delimiter (";" where
// "," is the decimal separator, as spreadsheets do).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "text/decimal_forms.h"
#include "text/input_file.h"

struct TCsvRecord {
    std::vector<std::string> Fields;  // what could be read, also of a malformed record
    std::uint64_t Line = 0;           // line of the input where the record starts, from 1
    std::string Problem;              // why the record is not valid CSV; empty when it is
};

// Reads records one at a time, so memory does not grow with the input: a
// field in double quotes may hold delimiters, line breaks and doubled
// quotes; a record ends at LF, CR LF or a lone CR; blank lines are skipped; a
// UTF-8 byte order mark at the very start is dropped. A quote that is never
// closed spoils only its own line: that line becomes a malformed record and
// reading goes on with the next one.
class TCsvReader {
public:
    TCsvReader(std::istream& in, char delimiter);

    // Reads the next record; false at the end of the input. Throws
    // EInputError for a line longer than MaxLineBytes, nothing else but
    // std::bad_alloc.
    bool Next(TCsvRecord& record);

    // A quoted field may span lines up to this many bytes; a longer one is
    // taken as a quote that does not close.
    static constexpr std::size_t MaxQuotedBytes = MaxLineBytes;

private:
    // One physical line: its text, its number from 1, and the line end that
    // closed it ("\n", "\r\n", "\r", or none at the end of the input).
    struct TLine {
        std::string Text;
        std::uint64_t Number = 0;
        std::string End;
    };
    bool NextLine(TLine& line);

    std::istream& In;
    char Delimiter;
    TLine Current;  // kept between records, so its text keeps its storage
    std::uint64_t LinesRead = 0;
    bool AtStart = true;
    // Lines read ahead while looking for a closing quote that never came,
    // given back to be read again.
    std::deque<TLine> PutBack;
};

// Returns every record up to the end of the input. Throws nothing but
// std::bad_alloc.
std::vector<TCsvRecord> ReadCsv(std::istream& in, char delimiter = ',');

// Returns the text as one CSV field: unchanged, or in double quotes with
// its quotes doubled when it holds the delimiter, a quote or a line break.
std::string CsvField(std::string_view text, char delimiter = ',');

// Appends CsvField(text, delimiter) to out.
void AppendCsvField(std::string& out, std::string_view text, char delimiter = ',');
