#include "cli/datasheet_run.h"

#include <optional>
#include <string>
#include <vector>

#include "cli/csv.h"
#include "cli/output_file.h"
#include "core/errors.h"
#include "core/ordered_stream.h"
#include "fit/datasheet.h"
#include "fit/datasheet_table.h"
#include "text/cell_texts.h"
#include "text/decimal_forms.h"
#include "text/failure_text.h"
#include "text/safe_text.h"

namespace {

// The input columns echoed, in this order, and where each sits.
constexpr const char* EchoNames[] = {"Name",     "Technology", "Ns",       "Isc",      "Voc",
                                     "Imp",      "Vmp",        "alpha_sc", "beta_voc", "gamma_pmp"};
constexpr const char* FitNames[] = {"IL_ref", "I0_ref", "Rs",    "Rsh_ref", "a_ref", "n",
                                    "Adjust", "alpha_sc_A_per_K", "EgRef", "dEgdT"};
constexpr const char* ResidualNames[] = {"residual_Isc", "residual_Voc",     "residual_Imp",
                                         "residual_Vmp", "residual_Voc_hot", "residual_gamma_pmp"};
// Whether the model meets every condition ("exact") or is the nearest one
// ("nearest"), and the coefficients a nearest model misses.
constexpr const char* MatchNames[] = {"model", "missed"};

std::vector<int> EchoColumns(const TDatasheetColumns& c)
{
    return {c.Name, c.Technology, c.Ns, c.Isc, c.Voc, c.Imp, c.Vmp, c.Alpha, c.Beta, c.Gamma};
}

struct TRowResult {
    bool Skip = false;  // a description row of the library's layout
    std::vector<std::string> Echo;
    std::optional<TDatasheetFit> Fit;
    std::string Warning;
    std::string Error;
};

std::string LineOf(const TCsvRecord& record) { return "line " + std::to_string(record.Line) + ": "; }

TRowResult FitRow(const TCsvRecord& row, const TDatasheetColumns& columns, std::size_t headerFields, char separator,
                  bool descriptionAllowed)
{
    TRowResult result;
    if (descriptionAllowed && IsDatasheetDescriptionRow(row.Fields)) {
        result.Skip = true;
        return result;
    }
    for (int column : EchoColumns(columns))
        result.Echo.push_back(column >= 0 && static_cast<std::size_t>(column) < row.Fields.size()
                                  ? row.Fields[static_cast<std::size_t>(column)]
                                  : std::string());
    if (!row.Problem.empty()) {
        result.Error = FailureText(LineOf(row) + "the row is not valid CSV: " + row.Problem);
        return result;
    }
    // "…,-0,45" under the comma separator: a decimal comma splits a field,
    // and every field after it would be read from the wrong column.
    if (row.Fields.size() > headerFields) {
        result.Error = FailureText(LineOf(row) + "the row has " + std::to_string(row.Fields.size()) +
                                   " fields where the header has " + std::to_string(headerFields) +
                                   (CsvDelimiter(separator) == ','
                                        ? ": \",\" is probably a decimal separator, and such a file needs --decimal , "
                                          "and \";\" between its fields"
                                        : ""));
        return result;
    }
    // One row's failure is that row's result; the other rows go on.
    try {
        std::string note;
        const TDatasheet d = DatasheetOfRow(columns, row.Fields, separator, &note);
        result.Fit = FitDatasheet(d);
        std::vector<std::string> warnings = result.Fit->Warnings;
        if (!note.empty())
            warnings.push_back(note);
        for (const std::string& w : warnings)
            result.Warning += (result.Warning.empty() ? "" : "; ") + w;
    } catch (const std::exception& failure) {
        result.Error = FailureText(LineOf(row) + failure.what());
    }
    return result;
}

void WriteHeader(std::ostream& out, char delimiter)
{
    for (const char* name : EchoNames)
        out << name << delimiter;
    for (const char* name : FitNames)
        out << name << delimiter;
    for (const char* name : ResidualNames)
        out << name << delimiter;
    for (const char* name : MatchNames)
        out << name << delimiter;
    out << "warning" << delimiter << "error\n";
}

bool WriteRow(std::string& text, const TRowResult& row, char separator)
{
    if (row.Skip)
        return false;
    const char delimiter = CsvDelimiter(separator);
    // The echoed texts and the messages come from the input: nothing in
    // them may act on a terminal.
    for (const std::string& echoed : row.Echo)
        (text += CsvField(EscapeControls(echoed), delimiter)) += delimiter;
    auto number = [&](double x) { (text += RoundTripText(x, separator)) += delimiter; };
    if (row.Fit) {
        const TDatasheetFit& f = *row.Fit;
        for (double x : {f.IL_ref, f.I0_ref, f.Rs, f.Rsh_ref, f.a_ref, f.n, f.Adjust, f.AlphaIsc, f.Bandgap.EgRef,
                         f.Bandgap.dEgdT})
            number(x);
        const TDatasheetResiduals& r = f.Residuals;
        for (double x : {r.Isc, r.Voc, r.Imp, r.Vmp, r.VocHot, r.GammaPmp})
            number(x);
        (text += DatasheetMatchText(f.Match)) += delimiter;
        std::string missed;
        for (const std::string& m : f.Missed)
            missed += (missed.empty() ? "" : " ") + m;
        (text += missed) += delimiter;
    } else {
        text.append(std::size(FitNames) + std::size(ResidualNames) + std::size(MatchNames), delimiter);
    }
    (text += CsvField(EscapeControls(row.Warning), delimiter)) += delimiter;
    (text += CsvField(EscapeControls(row.Error), delimiter)) += '\n';
    return !row.Error.empty();
}

}  // namespace

std::size_t RunDatasheets(std::istream& in, std::ostream& out, char separator, std::ostream* progress,
                          unsigned threads)
{
    TCsvReader reader(in, CsvDelimiter(separator));
    TCsvRecord header;
    if (!reader.Next(header))
        throw Exception("the datasheet input has no header line");
    if (!header.Problem.empty())
        throw Exception(LineOf(header) + "the datasheet header is not valid CSV: " + header.Problem);
    TDatasheetColumns columns;
    try {
        columns = DatasheetColumns(header.Fields);
    } catch (const EDatasheetError& e) {
        throw Exception(LineOf(header) + e.what());
    }
    WriteHeader(out, CsvDelimiter(separator));
    out.flush();
    RequireWritten(out);
    // The library's units row and variable-name row follow its header.
    const std::uint64_t descriptionUntil = header.Line + 2;
    const TStreamSettings settings = RecordByRecord(threads, progress, "datasheets");
    const std::size_t failed = StreamInOrder<TCsvRecord>(
        reader, out,
        [&](const TCsvRecord& row, std::string& text) {
            return WriteRow(text, FitRow(row, columns, header.Fields.size(), separator, row.Line <= descriptionUntil),
                            separator);
        },
        settings);
    RequireWritten(out);
    return failed;
}
