// Batch runs: one calculation per CSV row, rows in parallel, results in
// input order, streamed: a bounded window of rows is in flight, handed
// between the reader, the workers and the writer in chunks, so memory does
// not grow with the input and each result is written as soon as the rows
// before it are.
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>

#include "cli/options.h"

// Reads the batch CSV from in and writes one result row per input row to
// out, in input order: the seven texts, the nine figures in shortest
// round-trip form (empty without a value) and the failure text of a row
// that failed. With the exact model the figures are the exact ones; with
// both, the exact figures are followed by the scan's (scan_Isc … scan_Rsc)
// and the scan's failure text (scan_error). Fields are separated by ";" when the decimal separator is
// ",", otherwise by ","; numbers use the decimal separator. Reports
// progress to progress when it is not null. Returns the number of rows that
// failed. threads workers calculate, one per core when 0. Throws Exception
// when the header is missing, malformed or names a column twice or one that
// is not a parameter, and EFileError when out cannot be written.
std::size_t RunBatch(std::istream& in, std::ostream& out, char separator, std::ostream* progress,
                     TModelChoice model = TModelChoice::Scan, unsigned threads = 0);
