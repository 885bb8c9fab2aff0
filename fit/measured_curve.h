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
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "fit/fit.h"
#include "text/input_file.h"

// What is wrong with a measured-curve file; the window words each kind.
enum class TMeasuredProblem {
    Empty,         // no header line
    BadHeader,     // the first two columns are not V and I
    MissingField,  // a data line with fewer than two fields
    BadVoltage,    // the V field is not a number
    BadCurrent,    // the I field is not a number
    NoPoints,      // a header and no data lines
    CommaDecimals, // more fields than the header V,I names: "," is probably the decimal separator
    Unreadable,    // the file cannot be opened or read (Field: the system's reason)
    TooLarge,      // the file is larger than MaxMeasuredCurveBytes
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
    std::string Field; // the offending text as read (messages shorten it with ShortenedField), when there is one
};

struct TMeasuredCurve {
    std::vector<TIVPoint> Points; // in file order, load convention
    bool Negated = false;         // the file was in generator convention
    char FieldSeparator = ',';
};

// The largest measured-curve file read, bytes. A real measurement has a few
// thousand lines; the largest curve oriselle-cli writes (a million points of
// at most 50 bytes) stays below it.
inline constexpr std::size_t MaxMeasuredCurveBytes = std::size_t{64} << 20;

// The most points of one curve, read or written. Each line of a curve file
// the tool writes is at most 50 bytes (two 24-character shortest numbers, a
// delimiter and the line end), so the largest curve it writes stays below
// MaxMeasuredCurveBytes.
inline constexpr std::size_t MaxCurvePoints = 1'000'000;

// Reads the file's content. Throws EMeasuredFile naming the first fault.
TMeasuredCurve ReadMeasuredCurve(std::string_view content);

// The failure of a measured curve's input (it cannot be opened or read, it
// is too large, a line is too long) as EMeasuredFile: Unreadable or TooLarge.
EMeasuredFile MeasuredInputFailure(const EInputError& failure);

// Reads the measured curve at path ("-": standardInput; a path must name a
// regular file), at most MaxMeasuredCurveBytes. Throws EMeasuredFile:
// Unreadable (a directory, FIFO or device, a file that cannot be opened or
// read), TooLarge, or what ReadMeasuredCurve throws.
TMeasuredCurve ReadMeasuredCurveInput(const std::string& path, std::istream& standardInput);

// The same for a file chosen in a window (a file named "-" is that file).
TMeasuredCurve ReadMeasuredCurveFile(const std::string& path);

// The same from a stream already open; name says where it came from in
// messages ("'curves.csv'").
TMeasuredCurve ReadMeasuredCurveStream(std::istream& in, const std::string& name);
