// Cells and curves shared by the lab tests.
#pragma once

#include <string>
#include <vector>

#include "core/exact.h"
#include "fit/fit.h"
#include "text/cell_texts.h"

namespace lab_test {

// The real cell of the documentation: a 100 cm² wafer whose current is far
// beyond the classic scan's start.
inline TParameterTexts RealCellTexts()
{
    return {"100", "1e-12", "0.035", "0.005", "100", "1.2", "298"};
}

inline constexpr TCellParameters MeasuredCell{4, 1e-10, 0.020, 1, 1000, 1.5, 310};

// The exact curve of a cell at count voltages from 0 to end, load convention.
inline std::vector<TIVPoint> ExactPoints(const TCellParameters& cell, double end, int count)
{
    std::vector<double> V(static_cast<std::size_t>(count)), I(V.size());
    for (std::size_t k = 0; k < V.size(); ++k)
        V[k] = end * static_cast<double>(k) / (count - 1);
    ExactCurve(cell, V, I);
    std::vector<TIVPoint> points;
    for (std::size_t k = 0; k < V.size(); ++k)
        points.push_back({V[k], I[k]});
    return points;
}

// The points as a CSV file's content; generator convention negates them.
inline std::string CsvOf(const std::vector<TIVPoint>& points, bool generator)
{
    std::string csv = "V,I,T\n";
    for (const TIVPoint& point : points)
        csv += RoundTripText(point.V) + "," + RoundTripText(generator ? -point.I : point.I) + ",25\n";
    return csv;
}

}  // namespace lab_test
