// Many measured curves in one CSV file, in long form: one row per point, a
// column naming the curve, the V and I columns, and optional G (W/m²) and Tc
// (°C) columns, constant within a curve. Plain C++, no Qt.
//
// The file's rules are those of every file of curves (TCurveSetReader in
// fit/curve_stream.h): the columns by name, in any order and any case,
// "curve" (optional here: without it the file holds one curve), "V", "I",
// "G", "Tc"; "," between fields and "." decimals, or ";" and ","; blank
// lines skipped; a curve's rows together. The curves are held whole and in
// the generator convention (positive while delivering), as the translation
// takes them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fit/measured_curve.h"
#include "fit/translation.h"

struct TCurveSetCurve {
    std::string Name;                 // the curve column's text ("" without one)
    std::vector<TCurvePoint> Points;  // generator convention, file order
    std::optional<double> G, Tc;      // from the G and Tc columns, when the file has them
    bool Negated = false;             // the file gave this curve in the load convention
    int FirstLine = 0;                // 1-based line of its first row
};

struct TCurveSet {
    std::vector<TCurveSetCurve> Curves;
    char FieldSeparator = ',';
};

// Reads the file's content. Throws EMeasuredFile naming the line and what
// is wrong (no V or I column, a field that is not a number, G or Tc
// changing within a curve, a curve's rows apart), the first fault in the
// file.
TCurveSet ReadCurveSet(std::string_view content);

// Reads the file at path ("-" is not special here; a directory, FIFO or
// device is refused), at most MaxMeasuredCurveBytes. Throws EMeasuredFile.
TCurveSet ReadCurveSetFile(const std::string& path);
