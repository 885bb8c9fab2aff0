// array: cells in series and in parallel under uneven sun, with bypass diodes.

#include <string>

#include "cli/output_file.h"
#include "cli/subcommand.h"
#include "core/array.h"
#include "text/array_texts.h"
#include "text/module_file.h"

namespace {

// An array of ten million cells described cell by cell stays well below
// this; anything larger is not a description and is refused unread.
constexpr std::size_t MaxDescriptionBytes = std::size_t{1} << 30;

// Reads and solves the whole description before it writes a byte of output, so a description that
// cannot be read or solved leaves standard output empty. Failures leave as exceptions for RunCli
// to report; a normal return is always 0.
int Run(const TCliOptions& options, const TCliStreams& streams)
{
    std::istream& in = streams.In;
    std::ostream& out = streams.Out;
    TInput input(*options.InputPath, in, "the array description");
    // The limit is 2^30 = 1,073,741,824 bytes, which leaves ten million cells about 107 bytes
    // each.
    const std::string text = input.ReadAll(MaxDescriptionBytes);
    const std::string origin = *options.InputPath == "-" ? "standard input" : input.Name();
    const TArrayDescription description = ReadArrayDescription(text, origin, FolderOf(*options.InputPath));
    const TArrayResult result = SolveArray(description);
    // CurvePath is optional, and an empty optional never equals "-", so a run without --curve
    // takes the else branch and prints the figures.
    if (options.CurvePath == "-") {
        out << ArrayCurveCsv(result);
    } else {
        if (options.CurvePath) {
            // Committed on the spot rather than through streams.Outputs, so the curve file is
            // complete before the figures are printed.
            TOutputFile file(*options.CurvePath, "the curve");
            file.Write(ArrayCurveCsv(result));
            file.Commit();
        }
        out << (options.Json ? ArrayResultJson(description, result) : ArrayResultText(description, result));
    }
    RequireWritten(out);
    return 0;
}

void Declare(CLI::App& table, TCliOptions& options)
{
    AddInputArgument(table, options, "the array's description, a JSON object (\"-\": standard input)");
    AddDecimalOption(table, options);
    AddJsonOption(table, options,
                  "instead, one JSON object, adding every bypass diode and every cell's operating\n"
                  "point at the maximum");
    AddCurveOption(table, options, "the curve as CSV (V,I); with \"-\" on standard output in place of the figures");
}

// Run dereferences InputPath without testing it and relies on this check having passed.
void Check(TCliOptions& options) { RequireInput(options); }

}  // namespace

// A const object at namespace scope has internal linkage by default; extern is what lets other
// source files refer to it.
extern const TSubcommand ArrayCommand{
    "array",
    "cells in series and parallel under uneven sun, with bypass diodes",
    "FILE|- [--json] [--curve FILE|-]",
    "Solves the cells of an array description (module or cell parameters, layout of\n"
    "substrings, modules and strings, breakdown, bypass diodes, each cell's G and Tc; see\n"
    "the README) and writes Isc, Voc, Pmax, Vmp, Imp, the knees, every local maximum, the\n"
    "conducting bypass diodes and the hot spot. An error names the value's JSON path.\n",
    Declare,
    Check,
    Run,
};
