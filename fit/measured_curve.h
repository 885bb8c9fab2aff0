// A measured I-V curve read from a CSV file. Plain C++, no Qt.
//
// The first line is the header; its first two columns are V and I, further
// columns are ignored. A header "V,I" means "," between fields and "." as
// the decimal separator; a header "V;I" means ";" between fields and "," as
// the decimal separator (the spreadsheet form where "," is the decimal
// separator). Blank lines are skipped. Either sign convention: when the
// current at the lowest voltage is positive, the file holds the generator
// convention and every current is negated.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "fit/fit.h"

// What is wrong with a measured-curve file; the window words each kind.
enum class TMeasuredProblem {
    Empty,         // no header line
    BadHeader,     // the first two columns are not V and I
    MissingField,  // a data line with fewer than two fields
    BadVoltage,    // the V field is not a number
    BadCurrent,    // the I field is not a number
    NoPoints,      // a header and no data lines
};

class EMeasuredFile : public Exception {
public:
    ORISELLE_EXCEPTION_NAME(EMeasuredFile)
    EMeasuredFile(TMeasuredProblem problem, int line, std::string field, const std::string& message)
        : Exception(message), Problem(problem), Line(line), Field(std::move(field))
    {
    }
    TMeasuredProblem Problem;
    int Line;          // 1-based line of the file, 0 for the file as a whole
    std::string Field; // the offending text, when there is one
};

struct TMeasuredCurve {
    std::vector<TIVPoint> Points; // in file order, load convention
    bool Negated = false;         // the file was in generator convention
    char FieldSeparator = ',';
};

// Reads the file's content. Throws EMeasuredFile naming the first fault.
TMeasuredCurve ReadMeasuredCurve(std::string_view content);
