// fit: the parameters of the exact model fitted to a measured curve (a
// cell's, or with --Ns a module's), or to each curve of a file of curves.

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "cli/csv.h"
#include "cli/module_options.h"
#include "cli/output_file.h"
#include "cli/subcommand.h"
#include "core/ordered_stream.h"
#include "fit/curve_stream.h"
#include "fit/fit.h"
#include "fit/measured_curve.h"
#include "fit/module_fit.h"
#include "report/json_report.h"
#include "text/cell_texts.h"
#include "text/decimal_forms.h"
#include "text/input_file.h"
#include "text/number_text.h"
#include "text/safe_text.h"

namespace {

// Reads an option's number and, when that fails, names the option in the message, which
// ParseNumber cannot do as it sees just the text. Whatever kind of Exception it throws comes out
// as an EConvertError.
double OptionNumber(const std::string& text, char separator, const char* what)
{
    try {
        return ParseNumber(text, separator);
    } catch (const Exception&) {
        throw EConvertError(std::string(what) + " must be a number, not \"" + EscapeControls(text) + "\"");
    }
}

// Accepts whole numbers from 1 to 100000: "60" passes, while "60.5" differs from its floor and is
// refused. The test is written as the negation of what is allowed, so a NaN, for which each
// comparison is false, is refused as well.
int CellsInSeries(const std::string& text, char separator)
{
    const double Ns = OptionNumber(text, separator, "--Ns");
    if (!(Ns >= 1 && Ns <= 100000 && Ns == std::floor(Ns)))
        throw EConvertError("--Ns must be a whole number of cells from 1, not \"" + EscapeControls(text) + "\"");
    // The conversion is exact, as the value is whole and well within the range of int.
    return static_cast<int>(Ns);
}

// Joins the messages with "; " to fit one CSV field or JSON string. No warnings give an empty
// string, which becomes an empty field.
std::string WarningsText(const std::vector<TFitWarning>& warnings)
{
    std::string text;
    for (const TFitWarning& warning : warnings)
        text += (text.empty() ? "" : "; ") + warning.Message;
    return text;
}

// ---- one curve ----

void FitOne(const TCliOptions& options, const TMeasuredCurve& curve, std::ostream& out)
{
    // The reader has already negated a generator curve, so the fit sees one sign convention; this
    // tells the user which one the input had.
    const char* convention = curve.Negated ? "generator" : "load";
    // Both kinds of fit are reduced to these plain values, so the output code below need not know
    // whether a cell or a module was fitted.
    std::vector<TFittedRow> rows;
    double rms = 0;
    int points = 0, iterations = 0;
    std::vector<TFitWarning> warnings;
    TJson conditions = TJson::object();
    if (options.FitNsText) {
        const int Ns = CellsInSeries(*options.FitNsText, options.Separator);
        const double Tc = options.CellTemperatureText
                              ? OptionNumber(*options.CellTemperatureText, options.Separator, "--cell-temperature")
                              : 25.0;
        // NaN stands for an irradiance that was not given; it is passed on to the fit and the JSON
        // conditions as such.
        const double G = options.IrradianceText ? OptionNumber(*options.IrradianceText, options.Separator, "--irradiance")
                                                : NAN;
        const TModuleFitResult fit = FitModuleCurve(curve.Points, {Ns, Tc, G});
        for (const TFittedRow& row : FittedRows(fit, options.Separator))
            rows.push_back(row);
        rms = fit.ResidualRms;
        points = fit.Points;
        iterations = fit.Iterations;
        warnings = fit.Warnings;
        conditions = TJson{{"Ns", Ns}, {"Tc", JsonNumber(Tc)}, {"G", JsonNumber(G)}};
    } else {
        // Parses all seven texts although the fit takes just S and T. The other five hold their
        // start texts, because Declare removes their options. The start text of S uses ".", so
        // another decimal separator needs --S as well.
        const TCellParameters given = ParseCellParameters(options.Texts, options.Separator);
        const TFitResult fit = FitCurve(curve.Points, TFitConditions{given.S, given.T});
        for (const TFittedRow& row : FittedRows(fit, options.Separator))
            rows.push_back(row);
        rms = fit.ResidualRms;
        points = fit.Points;
        iterations = fit.Iterations;
        warnings = fit.Warnings;
    }
    if (options.Json) {
        TJson fitted = TJson::object();
        // JSON has no literal for infinity, so an infinite value is written as the string "inf"
        // and an infinite standard error as UnboundedErrorText. Readers must expect a string in
        // both places.
        for (const TFittedRow& row : rows)
            fitted[std::string(row.Name)] = TJson{{"value", std::isinf(row.Value) ? TJson("inf") : JsonNumber(row.Value)},
                                                  {"text", row.Text},
                                                  {"standard_error", std::isinf(row.StandardError)
                                                                         ? TJson(UnboundedErrorText)
                                                                         : JsonNumber(row.StandardError)}};
        TJson document{{"parameters", fitted},
                       {"rms", JsonNumber(rms)},
                       {"points", points},
                       {"iterations", iterations},
                       {"convention", convention}};
        // Stays empty for a cell, so its object has no "conditions" key. "warnings" is likewise
        // left out when there are none.
        if (!conditions.empty())
            document["conditions"] = conditions;
        if (!warnings.empty()) {
            TJson list = TJson::array();
            for (const TFitWarning& warning : warnings)
                list.push_back(warning.Message);
            document["warnings"] = list;
        }
        out << JsonText(document);
    } else {
        // Parameter lines have three tab-separated fields; the RMS, Convention and Warning lines
        // have two.
        for (const TFittedRow& row : rows)
            out << row.Name << '\t' << row.Text << '\t' << row.StandardErrorText << '\n';
        out << "RMS\t" << RoundTripText(rms, options.Separator) << '\n';
        out << "Convention\t" << convention << '\n';
        for (const TFitWarning& warning : warnings)
            out << "Warning\t" << warning.Message << '\n';
    }
    RequireWritten(out);
}

// ---- many curves ----

struct TCurveOutput {
    // One curve's complete output, line end included in the CSV form, as FitMany adds no separator
    // between curves.
    std::string Text;
    // Counted by StreamInOrder; a single failed curve is enough to make the exit code 1.
    bool Failed = false;
};

// Names the CSV columns. CurveOutput fills them by position, so the parameter names must stay in
// the order in which FittedRows returns its rows. A module has 3 + 6 x 2 + 4 = 19 columns, a cell
// 3 + 5 x 2 + 4 = 17.
std::vector<std::string> Columns(bool module)
{
    std::vector<std::string> columns{"curve", "G", "Tc"};
    const std::array<const char*, 6> moduleNames{"IL", "I0", "Rs", "Rsh", "a", "n"};
    const std::array<const char*, 5> cellNames{"Jo", "Jph", "Rs", "Rsh", "n"};
    // Each parameter takes two neighbouring columns, for example Rs and Rs_se.
    const auto add = [&](const char* name) {
        columns.push_back(name);
        columns.push_back(std::string(name) + "_se");
    };
    if (module)
        for (const char* name : moduleNames)
            add(name);
    else
        for (const char* name : cellNames)
            add(name);
    // CurveOutput counts on exactly four columns after the parameters; adding one here means
    // changing its resize too.
    for (const char* name : {"rms", "points", "warnings", "error"})
        columns.push_back(name);
    return columns;
}

// Turns one fit, good or failed, into its line of output. It runs inside the work that
// StreamInOrder hands to several workers, so it just reads its arguments and keeps the rest local.
TCurveOutput CurveOutput(const TCliOptions& options, const TCurveSetFit& fit)
{
    const bool module = options.FitNsText.has_value();
    const std::vector<std::string> columns = Columns(module);
    std::vector<TFittedRow> rows;
    double rms = NAN;
    int points = fit.Points;
    std::string warnings;
    // A fit carries a module's result or a cell's. With neither, rows stays empty and rms NaN, and
    // the code below writes a line without parameters.
    if (fit.Module) {
        for (const TFittedRow& row : FittedRows(*fit.Module, options.Separator))
            rows.push_back(row);
        rms = fit.Module->ResidualRms;
        warnings = WarningsText(fit.Module->Warnings);
    } else if (fit.Cell) {
        for (const TFittedRow& row : FittedRows(*fit.Cell, options.Separator))
            rows.push_back(row);
        rms = fit.Cell->ResidualRms;
        warnings = WarningsText(fit.Cell->Warnings);
    }
    // A missing number becomes an empty field instead of the text "nan"; this covers an absent G
    // or Tc and the rms of a curve without a fit.
    const auto numberText = [&](double x) { return std::isnan(x) ? std::string() : RoundTripText(x, options.Separator); };
    TCurveOutput output;
    output.Failed = !fit.Failure.empty();
    if (options.Json) {
        TJson line{{"curve", fit.Name}, {"G", JsonNumber(fit.G)}, {"Tc", JsonNumber(fit.Tc)}};
        for (const TFittedRow& row : rows) {
            line[std::string(row.Name)] = std::isinf(row.Value) ? TJson("inf") : JsonNumber(row.Value);
            line[std::string(row.Name) + "_se"] =
                std::isinf(row.StandardError) ? TJson(UnboundedErrorText) : JsonNumber(row.StandardError);
        }
        if (output.Failed) {
            line["lines"] = std::to_string(fit.FirstLine) + "-" + std::to_string(fit.LastLine);
            line["error"] = fit.Failure;
        } else {
            line["rms"] = JsonNumber(rms);
            line["points"] = points;
            line["warnings"] = warnings;
        }
        output.Text = JsonText(line);
        return output;
    }
    const char delimiter = CsvDelimiter(options.Separator);
    std::vector<std::string> fields{fit.Name, numberText(fit.G), numberText(fit.Tc)};
    // Without parameters the row is padded with empty fields, so that rms, points, warnings and
    // error keep their columns. For a module 19 - 4 = 15 fields stand before them: curve, G, Tc
    // and 12 empty ones; for a cell 13, of which 10 are empty.
    if (rows.empty())
        fields.resize(columns.size() - 4);
    for (const TFittedRow& row : rows) {
        fields.push_back(row.Text);
        fields.push_back(row.StandardErrorText);
    }
    fields.push_back(numberText(rms));
    fields.push_back(std::to_string(points));
    fields.push_back(warnings);
    fields.push_back(fit.Failure);
    for (std::size_t k = 0; k < fields.size(); ++k) {
        if (k > 0)
            output.Text += delimiter;
        // Names come from the input and failure texts may quote it, so control characters are
        // escaped before the field is written. The delimiter is passed along because it changes
        // with the decimal separator.
        AppendCsvField(output.Text, EscapeControls(fields[k]), delimiter);
    }
    output.Text += '\n';
    return output;
}

// Fits the curves one record at a time and returns how many failed. header is the line Fit has
// already taken from the stream; the reader cannot get it from there again, so it must be handed
// over.
std::size_t FitMany(const TCliOptions& options, std::istream& in, std::optional<std::string> header, std::ostream& out)
{
    TCurveSetFitOptions fitOptions;
    if (options.FitNsText) {
        // The options are parsed before the CSV header is written, so a bad one does not leave a
        // header without rows behind.
        fitOptions.Ns = CellsInSeries(*options.FitNsText, options.Separator);
        // A default: a curve with its own Tc in the file does not need it.
        if (options.CellTemperatureText)
            fitOptions.DefaultTc = OptionNumber(*options.CellTemperatureText, options.Separator, "--cell-temperature");
    } else {
        const TCellParameters given = ParseCellParameters(options.Texts, options.Separator);
        fitOptions.S = given.S;
        fitOptions.T = given.T;
    }
    TCurveSetReader reader(in, std::move(header));
    // JSON lines name their own values and need no header row.
    if (!options.Json) {
        const char delimiter = CsvDelimiter(options.Separator);
        std::string line;
        const std::vector<std::string> columns = Columns(options.FitNsText.has_value());
        for (std::size_t k = 0; k < columns.size(); ++k)
            line += (k ? std::string(1, delimiter) : std::string()) + columns[k];
        out << line << '\n';
    }
    const TStreamSettings settings = RecordByRecord(options.Workers);
    // The function is called for different curves at the same time, so what it captures must not
    // be changed by it. A curve that cannot be fitted returns true and is counted, and the others
    // go on. Text is added to, not assigned, to keep whatever it already holds.
    const std::size_t failed = StreamInOrder<TCurveRecord>(
        reader, out,
        [&](const TCurveRecord& curve, std::string& text) {
            const TCurveOutput output = CurveOutput(options, FitCurveRecord(curve, fitOptions));
            text += output.Text;
            return output.Failed;
        },
        settings);
    RequireWritten(out);
    return failed;
}

// Looks at the first line that is not blank to tell a file of curves from a single curve, without
// going back in the stream, as standard input may not allow that. What was read ahead is therefore
// kept and handed on. Returns the number of curves that failed.
std::size_t Fit(const TCliOptions& options, std::istream& in, std::ostream& out)
{
    // An optional, so that the input can be opened inside the try block, where its failures are
    // translated, and still be there after it.
    std::optional<TInput> input;
    std::string first, skipped;
    try {
        input.emplace(*options.InputPath, in, "the measured curve");
        // The first line that is not blank tells one curve from many.
        std::uint64_t line = 0;
        // A carriage return counts as blank, so an empty line from a file with CRLF line ends is
        // skipped too.
        while (ReadLine(input->Stream(), first, ++line)) {
            if (first.find_first_not_of(" \t\r") != std::string::npos)
                break;
            // Blank lines are kept for the single curve, so that line numbers counted in its text
            // match the file's.
            skipped += first + '\n';
            // Leaves first empty if the input ends after this blank line, so the line is not added
            // to the content twice.
            first.clear();
        }
    } catch (const EInputError& failure) {
        throw MeasuredInputFailure(failure);
    }
    // Many curves are streamed from here on; a single curve is read whole, which is why the size
    // limit below applies to it alone.
    if (IsCurveSetHeader(first))
        return FitMany(options, input->Stream(), first, out);
    std::string content;
    try {
        // Puts the text back together from the lines read ahead and the rest. ReadAll's limit
        // covers just the rest, so the sum is checked again: a header line "V,I" adds 4 bytes with
        // its line end, which puts a rest of exactly the limit 4 bytes over.
        content = skipped + first + '\n' + input->ReadAll(MaxMeasuredCurveBytes);
        if (content.size() > MaxMeasuredCurveBytes)
            throw EInputError("the measured curve " + input->Name() + " is larger than " +
                                  ByteSizeText(MaxMeasuredCurveBytes),
                              "larger than " + ByteSizeText(MaxMeasuredCurveBytes));
    } catch (const EInputError& failure) {
        throw MeasuredInputFailure(failure);
    }
    const TMeasuredCurve curve = ReadMeasuredCurve(content);
    // The file's form follows the same rule as the files this tool writes.
    const char fileSeparator = CsvDecimalSeparator(curve.FieldSeparator);
    // The field separator tells the file's decimal separator: ";" goes with a decimal comma, ","
    // with a point. A mismatch is refused because, with a comma in both roles, "0,5" could be one
    // number or two fields.
    if ((options.Separator == ',') != (fileSeparator == ','))
        throw EFileError(std::string("the measured curve's header is ") +
                         (curve.FieldSeparator == ';' ? "V;I" : "V,I") + ", but with --decimal " +
                         options.Separator + " it must be " + (options.Separator == ',' ? "V;I" : "V,I"));
    // A single curve that cannot be fitted throws, so returning from here means that no curve
    // failed.
    FitOne(options, curve, out);
    return 0;
}

std::size_t RunFit(const TCliOptions& options, std::istream& in, std::ostream& out)
{
    try {
        return Fit(options, in, out);
    } catch (const Exception& failure) {
        // One JSON object also when the fit cannot be made; the message
        // still goes to standard error with the exit code.
        if (options.Json) {
            // If a file of curves fails midway, the lines already written stay and this object
            // follows them.
            out << JsonText(TJson{{"failure", FailureJson(failure, failure.what())}});
            RequireWritten(out);
        }
        // Rethrown so that RunCli still writes the message and returns the exit code for it.
        throw;
    }
}

void Declare(CLI::App& table, TCliOptions& options)
{
    AddInputArgument(table, options,
                     "the measured curve (\"-\": standard input): a CSV with the header V,I as\n"
                     "the cell's --curve writes it (V;I with --decimal \",\"); further columns are\n"
                     "ignored. A curve whose current at the lowest voltage is positive is taken\n"
                     "as generator convention (current positive while delivering) and negated.\n"
                     "A file of many curves has a column curve (the rows of one curve together)\n"
                     "besides V and I, and optionally G and Tc (constant within a curve)");
    // The callback ignores which parameter was given. As the five fitted ones are removed just
    // below, the flag can be set by --S or --T alone, and Check relies on that.
    AddParameterOptions(table, options.Texts, [&options](std::size_t) { options.CellParameterGiven = true; });
    // Of the cell's parameters the fit takes the two it does not fit.
    const TParameterTexts start = StartParameterTexts();
    // The shared helper adds all seven options. Without their removal --Jo would be accepted and
    // then have no effect on the fit.
    for (const char* name : {"Jo", "Jph", "Rs", "Rsh", "n"})
        table.remove_option(table.get_option(std::string("--") + name));
    table.get_option("--S")->description("cell area, cm2 [" + start[0] + "]");
    table.get_option("--T")->description("temperature, K [" + start[6] + "]");
    // Stored as text and parsed at the run, because the decimal separator may be given later on
    // the command line than --Ns.
    AddTextOption(
        table, "Ns", [&options](const std::string& value) { options.FitNsText = value; },
        "a module's curve: the cells in series. Fits IL, I0 (A), Rs, Rsh (ohm), a (V)\n"
        "and n per cell with the exact SI constants")
        ->type_name("N");
    AddCellTemperatureOption(
        table, options,
        "with --Ns: the cell temperature Tc, degrees C [25]; a file of curves may\ngive Tc per curve");
    AddIrradianceOption(table, options, "with --Ns: the irradiance G, W/m2, carried into the output");
    AddDecimalOption(table, options);
    AddJsonOption(table, options,
                  "instead, one JSON object: \"parameters\" (each with \"value\", \"text\",\n"
                  "\"standard_error\"), \"rms\", \"points\", \"iterations\" and \"convention\";\n"
                  "\"failure\" when the fit cannot be made. A file of curves: one JSON object\n"
                  "per curve and line");
}

void Check(TCliOptions& options)
{
    RequireInput(options);
    // The module fit takes its temperature from --cell-temperature and uses no area, so --S or --T
    // would go unused; they are refused instead.
    if (options.FitNsText && options.CellParameterGiven)
        throw EUsageError("--Ns fits a module's curve: --S and --T are a cell's");
    // The reverse case: the cell fit has no use for these two.
    if (!options.FitNsText && (options.CellTemperatureText || options.IrradianceText))
        throw EUsageError("--cell-temperature and --irradiance go with a module's curve, with --Ns");
}

int Run(const TCliOptions& options, const TCliStreams& streams)
{
    const std::size_t failed = RunFit(options, streams.In, streams.Out);
    // Zero covers both a fitted single curve and a file whose curves were all fitted. A single
    // curve that fails does not get here, as its exception passes through.
    if (failed == 0)
        return 0;
    streams.Err << "oriselle-cli: " << failed << (failed == 1 ? " curve" : " curves")
                << " could not be fitted; see the error column\n";
    // Returned rather than thrown, since the results of the other curves are already written and
    // stay valid.
    return 1;
}

}  // namespace

extern const TSubcommand FitCommand{
    "fit",
    "the exact model fitted to a measured curve of a cell or module, or to many",
    "FILE|- [--S TEXT] [--T TEXT] [--Ns N [--cell-temperature TC] [--irradiance G]] [--decimal C] [--json]",
    "Fits Jo, Jph, Rs, Rsh and n of the exact model to a measured curve, with S and T from\n"
    "--S and --T, or with --Ns a module's IL, I0, Rs, Rsh, a and n at --cell-temperature.\n"
    "Prints one line per parameter (name, a text the window reads back to the same number,\n"
    "its standard error: \"unbounded\" where the points do not bound it), then RMS (the\n"
    "residual, A) and Convention (load or generator). A curve that starts above 0 V is\n"
    "fitted where its points determine the parameters, with a Warning line on how far Isc\n"
    "is extrapolated.\n"
    "A file of many curves prints one CSV row per curve in input order: curve, G, Tc, each\n"
    "parameter and its standard error (name_se), rms, points, warnings and error (the\n"
    "reason, with the input's lines, for a curve that cannot be fitted; the exit code is\n"
    "then 1). Curves are fitted on every core and written in input order as they finish.\n",
    Declare,
    Check,
    Run,
};
