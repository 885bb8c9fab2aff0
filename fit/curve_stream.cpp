#include "fit/curve_stream.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>

#include "core/module.h"
#include "fit/curve.h"
#include "fit/measured_curve.h"
#include "text/input_file.h"
#include "text/number_text.h"
#include "text/safe_text.h"

namespace {

bool IsColumn(std::string_view field, std::string_view name)
{
    return std::equal(field.begin(), field.end(), name.begin(), name.end(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
}

std::string LineText(std::uint64_t line) { return "line " + std::to_string(line) + ": "; }

}  // namespace

std::optional<TCurveSetColumns> CurveSetColumns(std::span<const std::string> header, int line)
{
    std::optional<std::size_t> curve, V, I, G, Tc;
    const auto place = [&](std::optional<std::size_t>& column, std::size_t k, const char* name) {
        if (column)
            throw EMeasuredFile(TMeasuredProblem::BadHeader, line, header[k],
                                "line " + std::to_string(line) + ": the header names the column " + name + " twice");
        column = k;
    };
    for (std::size_t k = 0; k < header.size(); ++k) {
        if (IsColumn(header[k], "curve"))
            place(curve, k, "curve");
        else if (IsColumn(header[k], "V"))
            place(V, k, "V");
        else if (IsColumn(header[k], "I"))
            place(I, k, "I");
        else if (IsColumn(header[k], "G"))
            place(G, k, "G");
        else if (IsColumn(header[k], "Tc"))
            place(Tc, k, "Tc");
    }
    if (!curve)
        return std::nullopt;
    if (!V || !I)
        throw EMeasuredFile(TMeasuredProblem::BadHeader, line, {},
                            "line " + std::to_string(line) + ": a file of curves needs the columns curve, V and I; " +
                                (V ? "I" : "V") + " is missing");
    return TCurveSetColumns{*curve, *V, *I, G, Tc, header.size()};
}

TCurveGrouper::TCurveGrouper(TCurveSetColumns columns, char decimal) : Columns(columns), Decimal(decimal) {}

void TCurveGrouper::Fail(TMeasuredProblem kind, std::uint64_t line, const std::string& problem)
{
    if (!Current->Problem.empty())
        return;
    Current->Problem = LineText(line) + problem;
    Current->ProblemKind = kind;
    Current->ProblemLine = line;
    Current->Points = {};
    Current->Lines = {};
}

void TCurveGrouper::Finalise(TCurveRecord& curve) const
{
    if (!curve.Problem.empty() || curve.Points.empty())
        return;
    curve.Negated = ToLoadConvention(curve.Points);
}

std::optional<TCurveRecord> TCurveGrouper::Add(std::span<const std::string> fields, std::uint64_t line,
                                               std::string_view problem)
{
    const std::string name =
        Columns.Curve && *Columns.Curve < fields.size() ? fields[*Columns.Curve] : std::string();
    std::optional<TCurveRecord> ended;
    if (Current && Current->Name != name) {
        Finalise(*Current);
        Ended.insert(std::hash<std::string>{}(Current->Name));
        ended = std::move(Current);
        Current.reset();
    }
    if (!Current) {
        Current.emplace();
        Current->Name = name;
        Current->FirstLine = line;
        if (Ended.contains(std::hash<std::string>{}(name)))
            Fail(TMeasuredProblem::BadHeader, line, "the rows of curve '" + ShortenedField(name) +
                 "' do not stand together: it also appears before, with other curves in between");
    }
    Current->LastLine = line;
    if (!Current->Problem.empty())
        return ended;
    if (!problem.empty()) {
        Fail(TMeasuredProblem::MissingField, line, std::string(problem));
        return ended;
    }
    if (Columns.Curve && name.empty()) {
        Fail(TMeasuredProblem::MissingField, line, "the curve column is empty: every row names its curve");
        return ended;
    }
    if (fields.size() < Columns.Count) {
        Fail(TMeasuredProblem::MissingField, line, std::to_string(fields.size()) + " fields where the header names " +
             std::to_string(Columns.Count) + " columns");
        return ended;
    }
    // "0,5" under a header with "," between fields: a spreadsheet's decimal
    // comma read as a delimiter would shift every column, silently wrong.
    if (Decimal == '.' && fields.size() > Columns.Count) {
        Fail(TMeasuredProblem::CommaDecimals, line, std::to_string(fields.size()) + " fields where the header names " +
             std::to_string(Columns.Count) +
             " columns: \",\" is probably the decimal separator, and such a file needs \";\" between its fields");
        return ended;
    }
    const auto number = [&](std::size_t column, const char* what, double& value) {
        try {
            value = ParseNumber(fields[column], Decimal);
            return true;
        } catch (const Exception&) {
            const TMeasuredProblem kind = column == Columns.V   ? TMeasuredProblem::BadVoltage
                                          : column == Columns.I ? TMeasuredProblem::BadCurrent
                                                                : TMeasuredProblem::MissingField;
            Fail(kind, line, "the " + std::string(what) + " '" + ShortenedField(fields[column]) + "' is not a number");
            return false;
        }
    };
    TIVPoint point{};
    if (!number(Columns.V, "voltage", point.V) || !number(Columns.I, "current", point.I))
        return ended;
    const auto condition = [&](const std::optional<std::size_t>& column, const char* what, const char* unit,
                               double& kept) {
        if (!column)
            return true;
        double value = 0;
        if (!number(*column, what, value))
            return false;
        if (Current->Points.empty()) {
            kept = value;
        } else if (value != kept) {
            Fail(TMeasuredProblem::MissingField, line, std::string(what) + " changes within the curve, from " + MessageNumber(kept) + " to " + MessageNumber(value) + " " + unit + ": it is one condition per curve");
            return false;
        }
        return true;
    };
    if (!condition(Columns.G, "G", "W/m²", Current->G) || !condition(Columns.Tc, "Tc", "°C", Current->Tc))
        return ended;
    if (Current->Points.size() >= MaxCurvePoints) {
        Fail(TMeasuredProblem::TooLarge, line, "the curve has more than " + std::to_string(MaxCurvePoints) + " points");
        return ended;
    }
    Current->Points.push_back(point);
    Current->Lines.push_back(line);
    return ended;
}

std::optional<TCurveRecord> TCurveGrouper::Finish()
{
    if (!Current)
        return std::nullopt;
    Finalise(*Current);
    std::optional<TCurveRecord> ended = std::move(Current);
    Current.reset();
    return ended;
}

namespace {

char SeparatorOf(std::string_view line) { return line.find(';') != std::string_view::npos ? ';' : ','; }

}  // namespace

bool IsCurveSetHeader(std::string_view line)
{
    line = WithoutByteOrderMark(line);
    try {
        return CurveSetColumns(CurveFileFields(line, SeparatorOf(line))).has_value();
    } catch (const EMeasuredFile&) {
        return true;  // a curve column with faults: the curve set's reader says what
    }
}

bool TCurveSetReader::ReadLine(std::string& line)
{
    try {
        return ::ReadLine(In, line, ++Line);
    } catch (const EInputError& failure) {
        throw EMeasuredFile(TMeasuredProblem::TooLarge, static_cast<int>(Line), {}, failure.what());
    }
}

TCurveSetReader::TCurveSetReader(std::istream& in, std::optional<std::string> header, TCurveColumn curve) : In(in)
{
    std::string line;
    if (header) {
        line = std::move(*header);
        Line = 1;
    } else {
        while (ReadLine(line))
            if (line.find_first_not_of(" \t\r") != std::string::npos)
                break;
        if (In.bad())
            throw EMeasuredFile(TMeasuredProblem::Unreadable, 0, {}, "cannot read the file of curves");
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            throw EMeasuredFile(TMeasuredProblem::Empty, 0, {}, "the file is empty");
    }
    line = std::string(WithoutByteOrderMark(line));
    Separator = SeparatorOf(line);
    const std::vector<std::string> fields = CurveFileFields(line, Separator);
    std::optional<TCurveSetColumns> columns = CurveSetColumns(fields, static_cast<int>(Line));
    if (!columns && curve == TCurveColumn::Optional) {
        // One curve: V and I named, and G and Tc where the file has them.
        std::vector<std::string> named = fields;
        named.push_back("curve");
        try {
            columns = CurveSetColumns(named, static_cast<int>(Line));
        } catch (const EMeasuredFile&) {
            throw EMeasuredFile(TMeasuredProblem::BadHeader, static_cast<int>(Line), line,
                                "line " + std::to_string(Line) +
                                    ": the header must name the columns V and I (and curve, G, Tc where there are "
                                    "several curves), separated by \"" + Separator + "\"");
        }
        columns->Curve.reset();
        columns->Count = fields.size();
    }
    if (!columns)
        throw EMeasuredFile(TMeasuredProblem::BadHeader, static_cast<int>(Line), line,
                            "line " + std::to_string(Line) +
                                ": a file of curves needs the columns curve, V and I; the header has no curve column");
    Grouper.emplace(*columns, Separator == ';' ? ',' : '.');
}

bool TCurveSetReader::Next(TCurveRecord& curve)
{
    std::string line;
    while (!Ended) {
        if (!ReadLine(line)) {
            if (In.bad())
                throw EMeasuredFile(TMeasuredProblem::Unreadable, 0, {}, "cannot read the file of curves");
            Ended = true;
            if (std::optional<TCurveRecord> last = Grouper->Finish()) {
                curve = std::move(*last);
                return true;
            }
            return false;
        }
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        if (std::optional<TCurveRecord> done = Grouper->Add(CurveFileFields(line, Separator), Line)) {
            curve = std::move(*done);
            return true;
        }
    }
    return false;
}

void ReadCurveStream(std::istream& in, const std::function<void(TCurveRecord&&)>& take)
{
    TCurveSetReader reader(in);
    for (TCurveRecord curve; reader.Next(curve);)
        take(std::move(curve));
}

TCurveSetFit FitCurveRecord(const TCurveRecord& curve, const TCurveSetFitOptions& options)
{
    TCurveSetFit fit;
    fit.Name = curve.Name;
    fit.G = curve.G;
    fit.Tc = std::isnan(curve.Tc) ? options.DefaultTc : curve.Tc;
    fit.FirstLine = curve.FirstLine;
    fit.LastLine = curve.LastLine;
    fit.Points = static_cast<int>(curve.Points.size());
    fit.Negated = curve.Negated;
    const std::string lines = "lines " + std::to_string(curve.FirstLine) + "–" + std::to_string(curve.LastLine) + ": ";
    if (!curve.Problem.empty()) {
        fit.Failure = curve.Problem;
        return fit;
    }
    try {
        if (options.Ns) {
            if (std::isnan(fit.Tc))
                throw EFitError(TFitProblem::BadTemperature, 0,
                                "no cell temperature: the module's fit needs Tc, from a column Tc or as the cell temperature option");
            fit.Module = FitModuleCurve(curve.Points, {*options.Ns, fit.Tc, curve.G}, options.Fit);
        } else {
            const double T = std::isnan(curve.Tc) ? options.T : curve.Tc + ZeroCelsius;
            fit.Cell = FitCurve(curve.Points, {options.S, T}, options.Fit);
        }
    } catch (const EFitError& failure) {
        // A point's fault is said at its own line.
        if (failure.Problem == TFitProblem::NotFinite && failure.Count >= 1 &&
            static_cast<std::size_t>(failure.Count) <= curve.Lines.size())
            fit.Failure = "line " + std::to_string(curve.Lines[static_cast<std::size_t>(failure.Count - 1)]) + ": " + failure.what();
        else
            fit.Failure = lines + failure.what();
    }
    return fit;
}
