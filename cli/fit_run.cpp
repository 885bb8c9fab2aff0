#include "cli/fit_run.h"

#include <array>
#include <cmath>

#include "cli/output_file.h"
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
    const TMeasuredCurve curve = *options.FitPath == "-" ? ReadMeasuredCurveStream(in, "on standard input")
                                                         : ReadMeasuredCurveFile(*options.FitPath);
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

} // namespace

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
