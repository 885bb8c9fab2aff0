// Just enough CSV for the batch: records with quoted fields in, escaped
// fields out.
#pragma once

#include <istream>
#include <string>
#include <string_view>
#include <vector>

struct TCsvRecord {
    std::vector<std::string> Fields;
    bool Malformed = false;  // a quote that does not close, or text after a closing quote
};

// Reads the next record into record: comma-separated fields, a field in
// double quotes may hold commas, line breaks and doubled quotes; a record
// ends at LF or CR LF. Blank lines are skipped. Returns false at the end of
// the input. Throws nothing but std::bad_alloc.
bool ReadCsvRecord(std::istream& in, TCsvRecord& record);

// Returns every record up to the end of the input, read as ReadCsvRecord
// reads them. Throws nothing but std::bad_alloc.
std::vector<TCsvRecord> ReadCsv(std::istream& in);

// Returns the text as one CSV field: unchanged, or in double quotes with
// its quotes doubled when it holds a comma, a quote or a line break.
std::string CsvField(std::string_view text);
