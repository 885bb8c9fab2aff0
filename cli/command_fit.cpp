// fit: the five parameters of the exact model fitted to a measured curve.

#include <array>
#include <cmath>

#include "cli/output_file.h"
#include "cli/subcommand.h"
#include "fit/fit.h"
#include "fit/measured_curve.h"
#include "report/json_report.h"
#include "text/cell_texts.h"
#include "text/decimal_forms.h"
#include "text/number_text.h"
#include "text/safe_text.h"

namespace {

void Fit(const TCliOptions& options, std::istream& in, std::ostream& out)
{
    const TCellParameters given = ParseCellParameters(options.Texts, options.Separator);
    const TMeasuredCurve curve = ReadMeasuredCurveInput(*options.InputPath, in);
    // The file's form follows the same rule as the files this tool writes.
    const char fileSeparator = CsvDecimalSeparator(curve.FieldSeparator);
    if ((options.Separator == ',') != (fileSeparator == ','))
        throw EFileError(std::string("the measured curve's header is ") +
                         (curve.FieldSeparator == ';' ? "V;I" : "V,I") + ", but with --decimal " +
                         options.Separator + " it must be " + (options.Separator == ',' ? "V;I" : "V,I"));
    const TFitResult fit = FitCurve(curve.Points, TFitConditions{given.S, given.T});

    const std::array<TFittedRow, 5> rows = FittedRows(fit, options.Separator);
    const char* convention = curve.Negated ? "generator" : "load";
    if (options.Json) {
        TJson fitted = TJson::object();
        for (const TFittedRow& row : rows)
            fitted[std::string(row.Name)] = TJson{{"value", JsonNumber(row.Value)},
                                                  {"text", row.Text},
                                                  {"standard_error", std::isinf(row.StandardError)
                                                                         ? TJson(UnboundedErrorText)
                                                                         : JsonNumber(row.StandardError)}};
        out << JsonText(TJson{{"parameters", fitted},
                              {"rms", JsonNumber(fit.ResidualRms)},
                              {"points", fit.Points},
                              {"iterations", fit.Iterations},
                              {"convention", convention}});
    } else {
        for (const TFittedRow& row : rows)
            out << row.Name << '\t' << row.Text << '\t' << row.StandardErrorText << '\n';
        out << "RMS\t" << RoundTripText(fit.ResidualRms, options.Separator) << '\n';
        out << "Convention\t" << convention << '\n';
    }
    RequireWritten(out);
}

void RunFit(const TCliOptions& options, std::istream& in, std::ostream& out)
{
    try {
        Fit(options, in, out);
    } catch (const Exception& failure) {
        // One JSON object also when the fit cannot be made; the message
        // still goes to standard error with the exit code.
        if (options.Json) {
            out << JsonText(TJson{{"failure", FailureJson(failure, failure.what())}});
            RequireWritten(out);
        }
        throw;
    }
}

void Declare(CLI::App& table, TCliOptions& options)
{
    AddInputArgument(table, options,
                     "the measured curve (\"-\": standard input): a CSV with the header V,I as\n"
                     "the cell's --curve writes it (V;I with --decimal \",\"); further columns are\n"
                     "ignored. A curve whose current at the lowest voltage is positive is taken\n"
                     "as generator convention (current positive while delivering) and negated");
    AddParameterOptions(table, options.Texts);
    // Of the cell's parameters the fit takes the two it does not fit.
    const TParameterTexts start = StartParameterTexts();
    for (const char* name : {"Jo", "Jph", "Rs", "Rsh", "n"})
        table.remove_option(table.get_option(std::string("--") + name));
    table.get_option("--S")->description("cell area, cm2 [" + start[0] + "]");
    table.get_option("--T")->description("temperature, K [" + start[6] + "]");
    AddDecimalOption(table, options);
    AddJsonOption(table, options,
                  "instead, one JSON object: \"parameters\" (each with \"value\", \"text\",\n"
                  "\"standard_error\"), \"rms\", \"points\", \"iterations\" and \"convention\";\n"
                  "\"failure\" when the fit cannot be made");
}

void Check(TCliOptions& options) { RequireInput(options); }

int Run(const TCliOptions& options, const TCliStreams& streams)
{
    RunFit(options, streams.In, streams.Out);
    return 0;
}

}  // namespace

extern const TSubcommand FitCommand{
    "fit",
    "Jo, Jph, Rs, Rsh and n of the exact model fitted to a measured curve",
    "FILE|- [--S TEXT] [--T TEXT] [--decimal C] [--json]",
    "Fits Jo, Jph, Rs, Rsh and n of the exact model to a measured curve, with S and T from\n"
    "--S and --T. Prints one line per parameter (name, a text the window reads back to the\n"
    "same number, its standard error: \"unbounded\" where the points do not bound it), then\n"
    "RMS (the residual, A) and Convention (load or generator).\n",
    Declare,
    Check,
    Run,
};
