// model-fit: a module's reference parameters fitted to all of its measured
// curves at once, each at its own irradiance and cell temperature.

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "cli/module_options.h"
#include "cli/output_file.h"
#include "cli/subcommand.h"
#include "core/shortest_text.h"
#include "fit/model_fit.h"
#include "report/json_report.h"
#include "text/cell_texts.h"
#include "text/module_texts.h"
#include "text/number_text.h"

namespace {

// The error figures: %, three decimals.
constexpr std::string_view ErrorPattern = "#0.###";

// Gathers the whole set in memory, because the fit works on all the curves together and not on one
// at a time. InputPath is dereferenced without a test, so it has to be set before Run is called.
std::vector<TCurveRecord> ReadCurves(const TCliOptions& options, std::istream& in)
{
    TInput input(*options.InputPath, in, "the curves");
    std::vector<TCurveRecord> curves;
    TCurveSetReader reader(input.Stream());
    // One record serves every pass. After the move in the loop it holds a valid but unspecified
    // value, so the loop relies on Next to fill it afresh.
    TCurveRecord curve;
    while (reader.Next(curve))
        curves.push_back(std::move(curve));
    return curves;
}

std::string ErrorText(double value, char separator) { return FormatNumber(value, ErrorPattern, separator); }

// Names a group by its bounds. An infinite High marks the open last group: Low 1000 with no upper
// bound gives "≥ 1000 W/m²", while 800 and 1000 give "800–1000 W/m²". Only High is tested, so Low
// is expected to be finite.
std::string RowLabel(const TModelErrorRow& row, std::string_view unit)
{
    const auto end = [](double x) { return ShortestText(x); };
    if (std::isinf(row.High))
        return "≥ " + end(row.Low) + " " + std::string(unit);
    // No separator is passed in, so the bounds do not follow the decimal separator chosen for the
    // figures.
    return end(row.Low) + "–" + end(row.High) + " " + std::string(unit);
}

// The count goes out with the figures even when it is 0, so a reader of the JSON can tell an empty
// group by "curves"; WriteText prints "-" in that case.
TJson FigureJson(const TFigureError& e)
{
    return TJson{{"curves", e.Curves}, {"rms", JsonNumber(e.Rms)}, {"bias", JsonNumber(e.Bias)}};
}

TJson RowJson(const TModelErrorRow& row)
{
    TJson json = TJson::object();
    // JSON has no number for infinity, so an open side is shown by leaving its key out. A group
    // from 1000 upwards has "from" and no "to", and a row unbounded on both sides has neither.
    if (std::isfinite(row.Low))
        json["from"] = JsonNumber(row.Low);
    if (std::isfinite(row.High))
        json["to"] = JsonNumber(row.High);
    json["Pmax"] = FigureJson(row.Pmax);
    json["Voc"] = FigureJson(row.Voc);
    json["Isc"] = FigureJson(row.Isc);
    return json;
}

// Writes tab-separated lines in a fixed order: the form, one line per parameter, the counts, the
// error table and the curves left out. The figures take the given separator; the counts are plain
// integers.
void WriteText(const TModelFitResult& fit, TModelForm form, char separator, std::ostream& out)
{
    out << "form\t" << ModelFormName(form) << '\n';
    for (const TModelParameter& p : fit.Parameters) {
        out << p.Name << '\t' << RoundTripText(p.Value, separator) << '\t';
        // Held is tested first, so the standard error of a held parameter is not looked at. Such a
        // line has one field more than the others: "held" and then the reason. For a fitted
        // parameter an infinite error means that the curves do not bound it, and a text replaces
        // the number.
        if (p.Held)
            out << "held\t" << p.Why;
        else if (std::isinf(p.StandardError))
            out << UnboundedErrorText;
        else
            out << RoundTripText(p.StandardError, separator);
        out << '\n';
    }
    out << "curves\t" << fit.Curves << '\n';
    out << "points\t" << fit.Points << '\n';
    out << "iterations\t" << fit.Iterations << '\n';
    out << "rms\t" << RoundTripText(fit.ResidualRms, separator) << '\n';
    out << "\nerror\t%, (model − measured)/measured\n";
    out << "group\tcurves\tPmax rms\tPmax bias\tVoc rms\tVoc bias\tIsc rms\tIsc bias\n";
    // The curve count of a row is that of Pmax, while each figure decides by its own count whether
    // it prints numbers or "-". With 0 curves for Pmax and 3 for Voc, the row shows 0, dashes for
    // Pmax and numbers for Voc.
    const auto row = [&](const std::string& label, const TModelErrorRow& r) {
        out << label << '\t' << r.Pmax.Curves;
        for (const TFigureError* e : {&r.Pmax, &r.Voc, &r.Isc})
            out << '\t' << (e->Curves ? ErrorText(e->Rms, separator) : "-") << '\t'
                << (e->Curves ? ErrorText(e->Bias, separator) : "-");
        out << '\n';
    };
    row("all", fit.Errors.Overall);
    for (const TModelErrorRow& r : fit.Errors.ByIrradiance)
        row("G " + RowLabel(r, "W/m²"), r);
    for (const TModelErrorRow& r : fit.Errors.ByTemperature)
        row("Tc " + RowLabel(r, "°C"), r);
    for (const TExcludedCurve& e : fit.Excluded)
        out << "left out\t" << e.Name << '\t' << e.Reason << '\n';
}

// Carries the same results as WriteText as one object. Parameters are keyed by name, so the names
// must differ or a later one replaces an earlier one. No separator is taken, since JSON numbers
// are written with a point.
TJson ResultJson(const TModelFitResult& fit, TModelForm form)
{
    TJson parameters = TJson::object();
    for (const TModelParameter& p : fit.Parameters) {
        TJson json{{"value", JsonNumber(p.Value)}, {"unit", p.Unit}};
        if (p.Held) {
            json["held"] = p.Why;
        } else {
            // The value is a number or, when the error is infinite, a text, so readers of
            // "standard_error" have to accept both. Wrapping the text in TJson gives both branches
            // a common type.
            json["standard_error"] =
                std::isinf(p.StandardError) ? TJson(UnboundedErrorText) : JsonNumber(p.StandardError);
        }
        parameters[std::string(p.Name)] = json;
    }
    TJson byG = TJson::array(), byT = TJson::array(), excluded = TJson::array();
    for (const TModelErrorRow& r : fit.Errors.ByIrradiance)
        byG.push_back(RowJson(r));
    for (const TModelErrorRow& r : fit.Errors.ByTemperature)
        byT.push_back(RowJson(r));
    for (const TExcludedCurve& e : fit.Excluded)
        excluded.push_back(TJson{{"curve", e.Name}, {"reason", e.Reason}});
    return TJson{{"form", ModelFormName(form)},
                 {"parameters", parameters},
                 {"curves", fit.Curves},
                 {"points", fit.Points},
                 {"iterations", fit.Iterations},
                 {"rms", JsonNumber(fit.ResidualRms)},
                 {"errors", TJson{{"unit", "%"}, {"all", RowJson(fit.Errors.Overall)},
                                  {"by_irradiance", byG}, {"by_temperature", byT}}},
                 {"left_out", excluded}};
}

// The callbacks keep a reference to options and run later, during parsing, so options must outlive
// the table.
void Declare(CLI::App& table, TCliOptions& options)
{
    AddInputArgument(table, options,
                     "the measured curves (\"-\": standard input): a CSV with the columns curve,\n"
                     "V, I, G (W/m2) and Tc (cell temperature, C), one row per point, the rows of\n"
                     "a curve together, as fit reads a file of curves");
    AddTextOption(
        table, "Ns",
        [&options](const std::string& value) {
            int cells = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), cells);
            // All three tests are needed. "60x" parses as 60 but stops at the x, an empty text or
            // one too large for an int sets the error, and "0" or "-5" parses in full but is below
            // 1.
            if (error != std::errc() || end != value.data() + value.size() || cells < 1)
                throw EUsageError("--Ns is the module's cells in series, a whole number from 1, not '" + value + "'");
            options.ModelFitNs = cells;
        },
        "cells in series (required)")
        ->type_name("N");
    AddTextOption(
        table, "form",
        [&options](const std::string& value) {
            // Only the two exact spellings pass, which lets Run test for "pvsyst" alone and take
            // anything else as De Soto.
            if (value != "desoto" && value != "pvsyst")
                throw EUsageError("--form is desoto or pvsyst, not '" + value + "'");
            options.ModelFitForm = value;
        },
        "the module's form: desoto (De Soto/CEC) or pvsyst [desoto]")
        ->type_name("F");
    AddFileOption(table, "write-module", options.WriteModulePath,
                  "also writes the fitted module's JSON description, which module,\n"
                  "conditions, array and the lab read");
    AddDecimalOption(table, options);
    AddJsonOption(table, options,
                  "instead, one JSON object: \"form\", \"parameters\" (each with \"value\",\n"
                  "\"unit\" and \"standard_error\", or \"held\" and why), \"curves\", \"points\",\n"
                  "\"iterations\", \"rms\", \"errors\" (\"all\", \"by_irradiance\",\n"
                  "\"by_temperature\": curves, rms and bias of Pmax, Voc and Isc in %) and\n"
                  "\"left_out\" (each curve with its reason)");
}

void Check(TCliOptions& options)
{
    RequireInput(options);
    // The option's callback refuses values below 1, so a smaller one here is what the field held
    // before parsing: --Ns was not given.
    if (options.ModelFitNs < 1)
        throw EUsageError("model-fit needs --Ns, the module's cells in series");
}

// Reads and fits before producing any output, so an exception from either leaves standard output
// untouched. Curves left out do not count as a failure: the result is still 0.
int Run(const TCliOptions& options, const TCliStreams& streams)
{
    const std::vector<TCurveRecord> curves = ReadCurves(options, streams.In);
    TModelFitOptions fitOptions;
    fitOptions.Form = options.ModelFitForm == "pvsyst" ? TModelForm::Pvsyst : TModelForm::DeSoto;
    fitOptions.Ns = options.ModelFitNs;
    const TModelFitResult fit = FitModel(curves, fitOptions);
    if (options.WriteModulePath)
        streams.Outputs.Open(*options.WriteModulePath, "the module file")
            .Write(JsonText(ModuleDescriptionJson({fit.Module, ""})));
    if (options.Json)
        streams.Out << JsonText(ResultJson(fit, fitOptions.Form));
    else
        WriteText(fit, fitOptions.Form, options.Separator, streams.Out);
    RequireWritten(streams.Out);
    // Repeated on standard error for both output forms, so the notice is still seen when standard
    // output goes to a file or another program.
    for (const TExcludedCurve& e : fit.Excluded)
        streams.Err << "oriselle-cli: curve " << e.Name << " left out: " << e.Reason << '\n';
    return 0;
}

}  // namespace

// A const object at namespace scope has internal linkage by default; extern makes this one visible
// to other source files. The functions stay in the unnamed namespace and are reached through the
// pointers stored here.
extern const TSubcommand ModelFitCommand{
    "model-fit",
    "a module's reference parameters fitted to all of its measured curves at once",
    "FILE|- --Ns N [--form desoto|pvsyst] [--write-module FILE] [--decimal C] [--json]",
    "Fits the module's reference parameters (1000 W/m2, 25 C) of the De Soto or the PVsyst\n"
    "form to every point of every curve at once, each curve at its own G and Tc, on the exact\n"
    "model. Prints the parameters (name, value, standard error: \"unbounded\" where the curves\n"
    "do not bound it; \"held\" and why for one the conditions cannot separate), then the\n"
    "model's error over the set: RMS and bias of Pmax, Voc and Isc relative to the measured,\n"
    "in %, overall and by irradiance and temperature, then each curve left out and why\n"
    "(also on standard error). See docs/model-fit.md.\n",
    Declare,
    Check,
    Run,
};
