#include "fit/curve_set.h"

#include <cmath>
#include <sstream>

#include "fit/curve_stream.h"
#include "text/input_file.h"

TCurveSet ReadCurveSet(std::string_view content)
{
    std::istringstream in{std::string(content)};
    TCurveSetReader reader(in, std::nullopt, TCurveColumn::Optional);
    TCurveSet set;
    for (TCurveRecord record; reader.Next(record);) {
        if (!record.Problem.empty())
            throw EMeasuredFile(record.ProblemKind, static_cast<int>(record.ProblemLine), {}, record.Problem);
        TCurveSetCurve& curve = set.Curves.emplace_back();
        curve.Name = record.Name;
        // The reader gives the load convention; the translation takes the
        // generator's.
        curve.Points.reserve(record.Points.size());
        for (const TIVPoint& p : record.Points)
            curve.Points.push_back({p.V, -p.I});
        curve.Negated = !record.Negated;
        if (!std::isnan(record.G))
            curve.G = record.G;
        if (!std::isnan(record.Tc))
            curve.Tc = record.Tc;
        curve.FirstLine = static_cast<int>(record.FirstLine);
    }
    if (set.Curves.empty())
        throw EMeasuredFile(TMeasuredProblem::NoPoints, 0, {}, "the file holds no data lines");
    set.FieldSeparator = reader.FieldSeparator();
    return set;
}

TCurveSet ReadCurveSetFile(const std::string& path)
{
    std::string content;
    try {
        // A file chosen by name: "-" is no standard input here.
        std::istringstream none;
        TInput input(path == "-" ? "./-" : path, none, "the curves");
        content = input.ReadAll(MaxMeasuredCurveBytes);
    } catch (const EInputError& failure) {
        throw MeasuredInputFailure(failure);
    }
    return ReadCurveSet(content);
}
