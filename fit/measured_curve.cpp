#include "fit/measured_curve.h"

#include "fit/curve_stream.h"

#include <algorithm>
#include <sstream>

#include "text/decimal_forms.h"
#include "text/input_file.h"
#include "text/number_text.h"
#include "text/safe_text.h"

namespace {

std::string_view Trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// A field as written, blanks and one pair of surrounding quotes removed.
std::string_view Unquoted(std::string_view field)
{
    field = Trimmed(field);
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
        field = Trimmed(field.substr(1, field.size() - 2));
    return field;
}

std::vector<std::string_view> Fields(std::string_view line, char separator)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const auto end = line.find(separator, start);
        fields.push_back(Unquoted(line.substr(start, end == std::string_view::npos ? end : end - start)));
        if (end == std::string_view::npos)
            return fields;
        start = end + 1;
    }
}

bool IsName(std::string_view field, char name)
{
    return field.size() == 1 && (field[0] == name || field[0] == name + ('a' - 'A'));
}

} // namespace

std::vector<std::string> CurveFileFields(std::string_view line, char separator)
{
    // As Fields, and a field in double quotes may hold the separator and
    // doubled quotes: a curve's name is any text.
    std::vector<std::string> fields;
    std::size_t k = 0;
    for (;;) {
        while (k < line.size() && (line[k] == ' ' || line[k] == '\t'))
            ++k;
        std::string field;
        if (k < line.size() && line[k] == '"') {
            ++k;
            for (; k < line.size(); ++k) {
                if (line[k] == '"') {
                    if (k + 1 < line.size() && line[k + 1] == '"') {
                        field += '"';
                        ++k;
                        continue;
                    }
                    ++k;
                    break;
                }
                field += line[k];
            }
            const auto end = line.find(separator, k);
            fields.push_back(std::string(Trimmed(field)));
            if (end == std::string_view::npos)
                return fields;
            k = end + 1;
            continue;
        }
        const auto end = line.find(separator, k);
        fields.emplace_back(Unquoted(line.substr(k, end == std::string_view::npos ? end : end - k)));
        if (end == std::string_view::npos)
            return fields;
        k = end + 1;
    }
}

TMeasuredCurve ReadMeasuredCurve(std::string_view content)
{
    // A byte-order mark, as some spreadsheets write one.
    content = WithoutByteOrderMark(content);

    TMeasuredCurve curve;
    bool headerSeen = false;
    std::size_t headerColumns = 0;
    char decimal = '.';
    int lineNumber = 0;
    std::size_t start = 0;
    while (start < content.size()) {
        const auto end = std::min(content.find('\n', start), content.size());
        const std::string_view line = content.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (Trimmed(line).empty())
            continue;

        if (!headerSeen) {
            headerSeen = true;
            curve.FieldSeparator = line.find(';') != std::string_view::npos ? ';' : ',';
            decimal = CsvDecimalSeparator(curve.FieldSeparator);
            const auto header = Fields(line, curve.FieldSeparator);
            headerColumns = header.size();
            if (header.size() < 2 || !IsName(header[0], 'V') || !IsName(header[1], 'I'))
                throw EMeasuredFile(TMeasuredProblem::BadHeader, lineNumber, std::string(Trimmed(line)),
                                    "line " + std::to_string(lineNumber) + ": the header must start with V" +
                                        curve.FieldSeparator + "I");
            continue;
        }

        const auto fields = Fields(line, curve.FieldSeparator);
        if (fields.size() < 2)
            throw EMeasuredFile(TMeasuredProblem::MissingField, lineNumber, std::string(Trimmed(line)),
                                "line " + std::to_string(lineNumber) + ": two fields V and I expected");
        // "0,5,-0,001" under "V,I": a spreadsheet's decimal commas read as
        // delimiters would give V = 0 and I = 5, silently wrong.
        if (curve.FieldSeparator == ',' && fields.size() > headerColumns)
            throw EMeasuredFile(TMeasuredProblem::CommaDecimals, lineNumber, std::string(Trimmed(line)),
                                "line " + std::to_string(lineNumber) + ": " + std::to_string(fields.size()) +
                                    " fields where the header V,I names " + std::to_string(headerColumns) +
                                    " columns: \",\" is probably the decimal separator, and such a file needs "
                                    "the header V;I and \";\" between its fields");
        TIVPoint point{};
        try {
            point.V = ParseNumber(fields[0], decimal);
        } catch (const Exception&) {
            throw EMeasuredFile(TMeasuredProblem::BadVoltage, lineNumber, std::string(fields[0]),
                                "line " + std::to_string(lineNumber) + ": the voltage '" + ShortenedField(fields[0]) +
                                    "' is not a number");
        }
        try {
            point.I = ParseNumber(fields[1], decimal);
        } catch (const Exception&) {
            throw EMeasuredFile(TMeasuredProblem::BadCurrent, lineNumber, std::string(fields[1]),
                                "line " + std::to_string(lineNumber) + ": the current '" + ShortenedField(fields[1]) +
                                    "' is not a number");
        }
        curve.Points.push_back(point);
    }

    if (!headerSeen)
        throw EMeasuredFile(TMeasuredProblem::Empty, 0, {}, "the file is empty");
    if (curve.Points.empty())
        throw EMeasuredFile(TMeasuredProblem::NoPoints, 0, {}, "the file holds no data lines");

    curve.Negated = ToLoadConvention(curve.Points);
    return curve;
}

bool ToLoadConvention(std::span<TIVPoint> points)
{
    const auto lowest =
        std::min_element(points.begin(), points.end(), [](const TIVPoint& a, const TIVPoint& b) { return a.V < b.V; });
    if (lowest == points.end() || !(lowest->I > 0))
        return false;
    for (TIVPoint& point : points)
        point.I = -point.I;
    return true;
}

TMeasuredCurve ReadMeasuredCurveInput(const std::string& path, std::istream& standardInput)
{
    std::string content;
    try {
        TInput input(path, standardInput, "the measured curve");
        content = input.ReadAll(MaxMeasuredCurveBytes);
    } catch (const EInputError& failure) {
        throw MeasuredInputFailure(failure);
    }
    return ReadMeasuredCurve(content);
}

TMeasuredCurve ReadMeasuredCurveStream(std::istream& in, const std::string& name)
{
    std::string content;
    char buffer[1 << 16];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        content.append(buffer, static_cast<std::size_t>(in.gcount()));
        // Refused as soon as it is too large, so /dev/zero ends too.
        if (content.size() > MaxMeasuredCurveBytes)
            throw EMeasuredFile(TMeasuredProblem::TooLarge, 0, {},
                                "the measured curve " + name + " is larger than " + ByteSizeText(MaxMeasuredCurveBytes));
    }
    if (in.bad())
        throw EMeasuredFile(TMeasuredProblem::Unreadable, 0, {}, "cannot read the measured curve " + name);
    return ReadMeasuredCurve(content);
}

EMeasuredFile MeasuredInputFailure(const EInputError& failure)
{
    // Refused as soon as it is too large, so /dev/zero through a pipe ends too.
    const bool tooLarge = failure.Reason().starts_with("larger than");
    return EMeasuredFile(tooLarge ? TMeasuredProblem::TooLarge : TMeasuredProblem::Unreadable, 0,
                         tooLarge ? std::string() : failure.Reason(), failure.what());
}

TMeasuredCurve ReadMeasuredCurveFile(const std::string& path)
{
    // A file chosen in a window: "-" is no standard input there.
    std::istringstream none;
    return ReadMeasuredCurveInput(path == "-" ? "./-" : path, none);
}
