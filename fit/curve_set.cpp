#include "fit/curve_set.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "text/decimal_forms.h"
#include "text/number_text.h"
#include "text/safe_text.h"

namespace {

std::string_view Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::vector<std::string_view> SplitFields(std::string_view line, char separator)
{
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const auto end = line.find(separator, start);
        std::string_view f = Trim(line.substr(start, end == std::string_view::npos ? end : end - start));
        if (f.size() >= 2 && f.front() == '"' && f.back() == '"')
            f = Trim(f.substr(1, f.size() - 2));
        fields.push_back(f);
        if (end == std::string_view::npos)
            return fields;
        start = end + 1;
    }
}

std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

[[noreturn]] void Fail(TMeasuredProblem problem, int line, std::string_view field, const std::string& message)
{
    throw EMeasuredFile(problem, line, std::string(field), "line " + std::to_string(line) + ": " + message);
}

}  // namespace

TCurveSet ReadCurveSet(std::string_view content)
{
    if (content.starts_with("\xEF\xBB\xBF"))
        content.remove_prefix(3);
    TCurveSet set;
    std::map<std::string, std::size_t> byName;
    int columns[5] = {-1, -1, -1, -1, -1};  // curve, V, I, G, Tc
    enum { Curve, V, I, G, Tc };
    bool headerSeen = false;
    char decimal = '.';
    int lineNumber = 0;
    for (std::size_t start = 0; start < content.size();) {
        const auto end = std::min(content.find('\n', start), content.size());
        const std::string_view line = content.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (Trim(line).empty())
            continue;
        if (!headerSeen) {
            headerSeen = true;
            set.FieldSeparator = line.find(';') != std::string_view::npos ? ';' : ',';
            decimal = CsvDecimalSeparator(set.FieldSeparator);
            const auto header = SplitFields(line, set.FieldSeparator);
            const char* names[] = {"curve", "v", "i", "g", "tc"};
            for (std::size_t k = 0; k < header.size(); ++k)
                for (int c = 0; c < 5; ++c)
                    if (Lower(header[k]) == names[c] && columns[c] < 0)
                        columns[c] = int(k);
            if (columns[V] < 0 || columns[I] < 0)
                Fail(TMeasuredProblem::BadHeader, lineNumber, Trim(line),
                     std::string("the header must name the columns V and I (and curve, G, Tc where there are "
                                 "several curves), separated by \"") +
                         set.FieldSeparator + "\"");
            continue;
        }
        const auto fields = SplitFields(line, set.FieldSeparator);
        auto field = [&](int c) -> std::string_view {
            return columns[c] >= 0 && std::size_t(columns[c]) < fields.size() ? fields[std::size_t(columns[c])]
                                                                              : std::string_view{};
        };
        auto number = [&](int c, TMeasuredProblem problem, const char* what) {
            try {
                return ParseNumber(field(c), decimal);
            } catch (const Exception&) {
                Fail(problem, lineNumber, field(c),
                     std::string("the ") + what + " '" + ShortenedField(field(c)) + "' is not a number");
            }
        };
        const std::string name(field(Curve));
        auto [it, added] = byName.try_emplace(name, set.Curves.size());
        if (added) {
            set.Curves.push_back({});
            set.Curves.back().Name = name;
            set.Curves.back().FirstLine = lineNumber;
        }
        TCurveSetCurve& curve = set.Curves[it->second];
        curve.Points.push_back({number(V, TMeasuredProblem::BadVoltage, "voltage"),
                                number(I, TMeasuredProblem::BadCurrent, "current")});
        const char* conditionNames[] = {"irradiance G", "cell temperature Tc"};
        for (int c : {int(G), int(Tc)}) {
            if (columns[c] < 0)
                continue;
            const double x = number(c, TMeasuredProblem::MissingField, conditionNames[c - G]);
            std::optional<double>& held = c == G ? curve.G : curve.Tc;
            if (held && *held != x)
                Fail(TMeasuredProblem::MissingField, lineNumber, field(c),
                     std::string("the ") + conditionNames[c - G] + " of curve '" + ShortenedField(name) +
                         "' changes within it (" + ShortenedField(field(c)) + ")");
            held = x;
        }
    }
    if (!headerSeen)
        throw EMeasuredFile(TMeasuredProblem::Empty, 0, {}, "the file is empty");
    if (set.Curves.empty())
        throw EMeasuredFile(TMeasuredProblem::NoPoints, 0, {}, "the file holds no data lines");
    for (auto& curve : set.Curves) {
        const auto lowest = std::min_element(curve.Points.begin(), curve.Points.end(),
                                             [](const TCurvePoint& a, const TCurvePoint& b) { return a.V < b.V; });
        if (lowest->I < 0) {
            curve.Negated = true;
            for (auto& p : curve.Points)
                p.I = -p.I;
        }
    }
    return set;
}

TCurveSet ReadCurveSetFile(const std::string& path)
{
    // The single-curve reader's rules for what can be read (size, devices,
    // directories) hold here too: it reads the bytes, this reads the rows.
    std::error_code error;
    std::ifstream file(path, std::ios::binary);
    if (!file || std::filesystem::is_directory(path, error))
        throw EMeasuredFile(TMeasuredProblem::Unreadable, 0, {}, "cannot read the curves '" + path + "'");
    std::ostringstream content;
    content << file.rdbuf();
    if (content.str().size() > MaxMeasuredCurveBytes)
        throw EMeasuredFile(TMeasuredProblem::TooLarge, 0, {}, "the curves '" + path + "' are too large");
    return ReadCurveSet(content.str());
}
