// Many measured curves in one CSV file, read as a stream (one curve in memory at a time): in long form,
// naming each point's curve (any text; the rows of one curve stand
// together), columns "V" and "I", and optionally "G" (irradiance, W/m²) and
// "Tc" (cell temperature, °C), constant within a curve. Columns in any
// order, names compared without regard to case; further columns ignored.
// Each curve's currents follow the single-curve rule: when the current at
// its lowest voltage is positive, the curve is in the generator convention
// and is negated.
//
// The grouping takes records (a row's fields and its line) from any CSV
// reader, one at a time, and hands back each curve once its rows end, so a
// file of any length is read with the memory of one curve.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "fit/fit.h"
#include "fit/measured_curve.h"
#include "fit/module_fit.h"

// Where the header puts each column.
struct TCurveSetColumns {
    std::optional<std::size_t> Curve;  // none: every row is of one curve
    std::size_t V, I;
    std::optional<std::size_t> G, Tc;
    std::size_t Count;  // columns the header names
};

// Returns the columns when the header names a "curve" column, nothing
// otherwise (a file of one curve). Throws EMeasuredFile (BadHeader) when it
// names "curve" but not both V and I, or a column twice.
std::optional<TCurveSetColumns> CurveSetColumns(std::span<const std::string> header, int line = 1);

// Whether a file without a curve column is read as one curve or refused.
enum class TCurveColumn { Required, Optional };

// One curve of the file.
struct TCurveRecord {
    std::string Name;
    std::vector<TIVPoint> Points;  // in file order, load convention
    std::vector<std::uint64_t> Lines;  // the line of each point
    bool Negated = false;              // the curve was in the generator convention
    double G = std::numeric_limits<double>::quiet_NaN();   // W/m², NaN where the file has no G
    double Tc = std::numeric_limits<double>::quiet_NaN();  // °C, NaN where the file has no Tc
    std::uint64_t FirstLine = 0, LastLine = 0;
    // Why the curve cannot be used (with its line), empty when it can; what
    // kind of fault it is, and its line.
    std::string Problem;
    TMeasuredProblem ProblemKind = TMeasuredProblem::MissingField;
    std::uint64_t ProblemLine = 0;
};

// The largest curve kept is MaxCurvePoints (fit/measured_curve.h): beyond
// it a curve is a problem, not a memory hog.

// Groups the data rows into curves, in input order.
class TCurveGrouper {
public:
    TCurveGrouper(TCurveSetColumns columns, char decimal);

    // Takes the next data row; problem is the CSV reader's complaint about
    // it (empty when none). Returns the previous curve when this row starts
    // a new one.
    std::optional<TCurveRecord> Add(std::span<const std::string> fields, std::uint64_t line, std::string_view problem = {});

    // The last curve, at the end of the input; nothing when there was none.
    std::optional<TCurveRecord> Finish();

private:
    void Finalise(TCurveRecord& curve) const;
    void Fail(TMeasuredProblem kind, std::uint64_t line, const std::string& problem);

    TCurveSetColumns Columns;
    char Decimal;
    std::optional<TCurveRecord> Current;
    // Hashes of the names already ended, to tell a curve whose rows are
    // split: eight bytes a curve.
    std::unordered_set<std::size_t> Ended;
};

// Reads a file of curves from a stream line by line (the measured-curve
// file's rules: "," between fields and "." decimals, or ";" and ","), one
// curve at a time in input order, each as soon as its rows end. Every
// program reads a file of curves through it.
class TCurveSetReader {
public:
    // Reads the header, or takes it as already read from in (header, without
    // its line end). Throws EMeasuredFile for an empty input or a header
    // without the curve (unless curve is Optional), V and I columns.
    explicit TCurveSetReader(std::istream& in, std::optional<std::string> header = std::nullopt,
                             TCurveColumn curve = TCurveColumn::Required);

    // The next curve; false at the end. Throws EMeasuredFile (Unreadable,
    // or TooLarge for a line longer than MaxLineBytes) when the input
    // cannot be read; the problems of single curves are in their records.
    bool Next(TCurveRecord& curve);

    // "," or ";", as the header has it.
    char FieldSeparator() const { return Separator; }

private:
    // Reads the next line, at most MaxLineBytes, counting it.
    bool ReadLine(std::string& line);

    std::istream& In;
    std::uint64_t Line = 0;
    char Separator = ',';
    std::optional<TCurveGrouper> Grouper;
    bool Ended = false;
};

// Reads every curve of in, calling take for each in input order as soon as
// its rows end. Throws what TCurveSetReader throws.
void ReadCurveStream(std::istream& in, const std::function<void(TCurveRecord&&)>& take);

// True when this first line of a file is the header of a file of curves.
bool IsCurveSetHeader(std::string_view line);

// One line's fields as the measured-curve files are read: blanks and one
// pair of surrounding quotes removed.
std::vector<std::string> CurveFileFields(std::string_view line, char separator);

// How the curves of a file are fitted.
struct TCurveSetFitOptions {
    // With Ns, the module's form (FitModuleCurve) at each curve's Tc, or at
    // DefaultTc (°C) where the file has none; without, the cell's form
    // (FitCurve) with area S (cm²) at each curve's Tc + 273.15 K, or at T (K).
    std::optional<int> Ns;
    double DefaultTc = std::numeric_limits<double>::quiet_NaN();
    double S = 1, T = 300;
    TFitOptions Fit;
};

// One curve of a file, fitted or not.
struct TCurveSetFit {
    std::string Name;
    double G, Tc;                      // as the file gives them (NaN: not given); Tc is the one used
    std::uint64_t FirstLine, LastLine;
    int Points;                        // points read
    bool Negated;                      // the curve was in the generator convention
    std::optional<TModuleFitResult> Module;  // the module's form, when Ns was given and the fit succeeded
    std::optional<TFitResult> Cell;          // the cell's form, when not
    std::string Failure;               // why the curve has no fit, starting with its lines; empty on success
};

// Fits one curve; never throws but std::bad_alloc and EFitStopped.
TCurveSetFit FitCurveRecord(const TCurveRecord& curve, const TCurveSetFitOptions& options);
