#include "cli/datasheet_single.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "cli/module_options.h"
#include "cli/output_file.h"
#include "fit/datasheet.h"
#include "fit/datasheet_table.h"
#include "report/json_report.h"
#include "text/failure_text.h"
#include "text/json_text.h"
#include "text/module_texts.h"
#include "text/number_text.h"
#include "text/safe_text.h"

namespace {

// The fitted values in output order, each with its name and unit.
struct TNamedValue {
    const char* Name;
    double Value;
};

std::vector<TNamedValue> ParameterValues(const TDatasheetFit& f)
{
    return {{"IL_ref", f.IL_ref},   {"I0_ref", f.I0_ref},      {"Rs", f.Rs},
            {"Rsh_ref", f.Rsh_ref}, {"a_ref", f.a_ref},        {"n", f.n},
            {"Adjust", f.Adjust},   {"alpha_sc", f.AlphaIsc},  {"EgRef", f.Bandgap.EgRef},
            {"dEgdT", f.Bandgap.dEgdT}};
}

std::vector<TNamedValue> ResidualValues(const TDatasheetResiduals& r)
{
    return {{"Isc", r.Isc}, {"Voc", r.Voc}, {"Imp", r.Imp}, {"Vmp", r.Vmp}, {"Voc_hot", r.VocHot},
            {"gamma_pmp", r.GammaPmp}};
}

// The datasheet of the options, read by the same rule as a row of a
// datasheet table (units, decimal separator, material).
TDatasheet DatasheetOfOptions(const TCliOptions& options, std::string* note)
{
    std::vector<std::string> header, row;
    for (const TDatasheetOption& option : DatasheetOptions) {
        header.emplace_back(option.Column);
        const auto given = options.DatasheetTexts.find(std::string(option.Column));
        row.push_back(given == options.DatasheetTexts.end() ? std::string() : given->second);
    }
    return DatasheetOfRow(DatasheetColumns(header), row, options.Separator, note);
}

}  // namespace

void RunDatasheetOptions(const TCliOptions& options, std::ostream& out, TRunOutputs& outputs)
{
    TJson document{{"datasheet", TJson::object()}};
    for (const TDatasheetOption& option : DatasheetOptions) {
        const auto given = options.DatasheetTexts.find(std::string(option.Column));
        if (given != options.DatasheetTexts.end())
            document["datasheet"][std::string(option.Column)] = given->second;
    }
    try {
        std::string note;
        const TDatasheet datasheet = DatasheetOfOptions(options, &note);
        const TDatasheetFit fit = FitDatasheet(datasheet);
        std::vector<std::string> warnings = fit.Warnings;
        if (!note.empty())
            warnings.push_back(note);
        if (options.WriteModulePath)
            outputs.Open(*options.WriteModulePath, "the module file")
                .Write(JsonText(ModuleDescriptionJson({DatasheetModule(fit), ""})));
        if (options.Json) {
            TJson parameters = TJson::object(), residuals = TJson::object();
            // No shunt (a nearest model's Rsh → ∞) is written "inf", as the
            // module description writes it: JSON has no infinity.
            for (const TNamedValue& v : ParameterValues(fit))
                parameters[v.Name] = std::isinf(v.Value) && v.Value > 0 ? TJson("inf") : JsonNumber(v.Value);
            parameters["Ns"] = fit.Ns;
            for (const TNamedValue& v : ResidualValues(fit.Residuals))
                residuals[v.Name] = JsonNumber(v.Value);
            document["parameters"] = parameters;
            document["residuals"] = residuals;
            document["model"] = DatasheetMatchText(fit.Match);
            document["missed"] = fit.Missed;
            document["warnings"] = warnings;
            document["iterations"] = fit.Iterations;
            out << JsonText(document);
        } else {
            for (const TNamedValue& v : ParameterValues(fit))
                out << v.Name << '\t' << RoundTripText(v.Value, options.Separator) << '\n';
            for (const TNamedValue& v : ResidualValues(fit.Residuals))
                out << "residual_" << v.Name << '\t' << RoundTripText(v.Value, options.Separator) << '\n';
            out << "model\t" << DatasheetMatchText(fit.Match) << '\n';
            for (const std::string& missed : fit.Missed)
                out << "missed\t" << missed << '\n';
            for (const std::string& warning : warnings)
                out << "warning\t" << EscapeControls(warning) << '\n';
        }
        RequireWritten(out);
    } catch (const Exception& failure) {
        // One JSON object also without a fit; the message still goes to
        // standard error with the exit code.
        if (options.Json) {
            document["failure"] = FailureJson(failure, FailureText(failure.what()));
            if (const auto* datasheetError = dynamic_cast<const EDatasheetError*>(&failure))
                document["failure"]["field"] = datasheetError->Field();
            out << JsonText(document);
            RequireWritten(out);
        }
        throw;
    }
}
